#pragma once
// The labelled placeholder of a screen that is not built yet. A user sees its
// title and that it is being prepared; what it was handed is kept as facts, not
// drawn, so that a caller's wiring can still be tested.

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

class StandInBody : public QWidget {
    Q_OBJECT
public:
    StandInBody(const QString& name, const QStringList& facts = {}, QWidget* parent = nullptr);
    // Adds or replaces the fact with this prefix (never shown).
    void setFact(const QString& prefix, const QString& value);
    QStringList facts() const;

private:
    QList<QPair<QString, QString>> facts_;
};

// A whole page: the standard sub-page around the placeholder.
QWidget* standInPage(const QString& objectName, const QString& title, const QStringList& facts = {});
