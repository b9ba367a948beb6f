#pragma once
// The toolkit's own dialogs (printing, opening a file) keep the platform's look:
// the application's style sheet and class fonts are sized for our own controls
// and cut the labels of those dialogs. While a scope lives, the style sheet sits
// on our own windows instead of the application, and the toolkit's translation
// of the interface language (where one exists) is loaded.

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

namespace system_dialog {

// The toolkit's translation file for an interface language ("ru" -> ".../qtbase_ru.qm");
// empty when the toolkit has none for it.
QString qtTranslationFile(const QString& lang);
// Loads the toolkit's translation for the current interface language, dropping another one.
void syncQtTranslation();
// The language of the toolkit translation loaded now ("" for none).
QString loadedQtTranslation();

class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // Readies a dialog made without a parent: shown over the owner's window, in the plain font.
    void adopt(QDialog* dialog, QWidget* owner);
    // Whether a scope is open (a theme applied meanwhile keeps the sheet off the application).
    static bool active();

private:
    QString sheet_;
    QList<QPair<QPointer<QWidget>, QString>> windows_;
};

} // namespace system_dialog
