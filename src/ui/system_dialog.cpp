/*
 * Takes the application's style sheet away while a toolkit dialog is in use and restores it
 * afterwards. The outermost Scope saves the sheet and the windows it touched; nested ones only
 * raise the shared depth count, so scopes must close in reverse order of opening. Opening any
 * Scope also syncs the single translator held in loaded().
 */
#include "ui/system_dialog.h"

#include "core/i18n.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWindow>

namespace system_dialog {
namespace {

int& depth() {
    static int d = 0;
    return d;
}

struct Loaded {
    QTranslator* translator = nullptr;
    QString lang;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

} // namespace

QString qtTranslationFile(const QString& lang) {
    // Uzbek has no toolkit translation; Russian has.
    if (lang != QLatin1String("ru")) return {};
    const QString name = QStringLiteral("qtbase_ru.qm");
    // Beside the program first (a Windows install carries its own), then the toolkit's folder.
    for (const QString& dir : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

void syncQtTranslation() {
    const QString lang = I18n::lang();
    Loaded& l = loaded();
    const QString file = qtTranslationFile(lang);
    // Empty when no file was found, so a language without a translation compares equal to "nothing
    // loaded" and returns early below.
    const QString want = file.isEmpty() ? QString() : lang;
    if (want == l.lang && (want.isEmpty() || l.translator)) return;
    if (l.translator) {
        QCoreApplication::removeTranslator(l.translator);
        delete l.translator;
        l.translator = nullptr;
    }
    // Cleared before the load, so a failed one leaves no language recorded and the next call tries
    // again.
    l.lang.clear();
    if (file.isEmpty()) return;
    auto* tr = new QTranslator;
    if (!tr->load(file)) {
        delete tr;
        return;
    }
    QCoreApplication::installTranslator(tr);
    l.translator = tr;
    l.lang = lang;
}

QString loadedQtTranslation() { return loaded().lang; }

Scope::Scope() {
    syncQtTranslation();
    // Counted before any early return, because the destructor lowers the count unconditionally.
    if (depth()++ > 0) return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    sheet_ = app->styleSheet();
    if (sheet_.isEmpty()) return;
    // Our windows keep their look from a sheet of their own; the dialog, a window
    // without a parent, gets none.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->parentWidget()) continue;
        windows_.append({QPointer<QWidget>(w), w->styleSheet()});
        // The window's own rules come last, so they still win over application rules of equal
        // specificity.
        w->setStyleSheet(sheet_ + QLatin1Char('\n') + w->styleSheet());
    }
    // Cleared only after the windows carry their copies, so that they are not left unstyled in
    // between.
    app->setStyleSheet(QString());
}

Scope::~Scope() {
    if (--depth() > 0) return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || sheet_.isEmpty()) return;
    app->setStyleSheet(sheet_);
    // A window destroyed while the scope was open has become a null QPointer and is skipped.
    for (const auto& [w, own] : windows_)
        if (w) w->setStyleSheet(own);
}

void Scope::adopt(QDialog* dialog, QWidget* owner) {
    dialog->setWindowModality(Qt::ApplicationModal);
    // Every attribute set, so that the class fonts of our buttons do not reach the dialog's.
    QFont plain = QApplication::font();
    // Setting an attribute to its present value still marks it as set, which stops an inherited
    // font from replacing it.
    plain.setFamilies(plain.families());
    if (plain.pixelSize() > 0) plain.setPixelSize(plain.pixelSize());
    else plain.setPointSizeF(plain.pointSizeF() > 0 ? plain.pointSizeF() : 10);
    plain.setWeight(QFont::Normal);
    plain.setItalic(false);
    dialog->setFont(plain);
    QWidget* window = owner ? owner->window() : nullptr;
    if (!window) return;
    // Forces the native window into being; until then windowHandle() is null and no transient
    // parent could be set.
    dialog->winId();
    if (dialog->windowHandle() && window->windowHandle())
        dialog->windowHandle()->setTransientParent(window->windowHandle());
    // Sized before centring, since the position is worked out from the dialog's frame.
    dialog->adjustSize();
    QRect r = dialog->frameGeometry();
    r.moveCenter(window->frameGeometry().center());
    dialog->move(r.topLeft());
}

bool Scope::active() { return depth() > 0; }

} // namespace system_dialog
