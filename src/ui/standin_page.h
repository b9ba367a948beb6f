#pragma once
// The labelled placeholder of a screen that is not built yet: what it is and
// what it was handed, so that a caller's wiring can be seen and tested.

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

class StandInBody : public QWidget {
    Q_OBJECT
public:
    StandInBody(const QString& name, const QStringList& facts = {}, QWidget* parent = nullptr);
    // Adds or replaces the line shown for a fact (the last with this prefix).
    void setFact(const QString& prefix, const QString& value);
    QStringList facts() const;

private:
    QList<QLabel*> lines_;
    QWidget* box_;
};

// A whole page: the standard sub-page around the placeholder.
QWidget* standInPage(const QString& objectName, const QString& title, const QStringList& facts = {});
