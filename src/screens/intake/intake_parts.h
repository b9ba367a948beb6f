#pragma once
// Building blocks shared by the intake form's cards and its two layouts.

#include <QColor>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QVBoxLayout;

// A column layout without margins on the widget.
QVBoxLayout* intakeColumn(QWidget* w, int spacing = 12);
// An empty host whose one child is replaced when its signature changes, so
// that an unchanged part keeps its widgets (and their animations).
QWidget* intakeSlot(const char* name);
// An empty signature empties and hides the host.
void intakeFill(QWidget* slot, const QString& sig, const std::function<QWidget*()>& make);

// A rounded box painted in one colour, with an optional outline.
class IntakeSoftBox : public QWidget {
public:
    IntakeSoftBox(const QColor& fill, qreal radius, const QColor& border = Qt::transparent)
        : fill_(fill), border_(border), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_, border_;
    qreal radius_;
};

QWidget* intakeToneBox(const QColor& fill, const char* name);

// The server's own words for a failure when it sent any, else the error's text.
QString intakeErrorMessage(const std::exception& e);
