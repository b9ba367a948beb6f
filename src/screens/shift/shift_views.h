#pragma once
// Small views the shift screen and its history share: texts in a style, a
// tile in a tone's soft colour with an icon in its strong colour, the tone's
// colours, and a rounded painted box.

#include "ui/theme.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace shift_views {

ToneColors tone(const QString& name);
QLabel* text(const QString& s, qreal size, int weight, const QColor& color, bool wrap = false);
// Tabular figures, for amounts and times.
QLabel* figure(const QString& s, qreal size, int weight, const QColor& color);
QWidget* toneTile(const QString& icon, const QString& toneName, int size, qreal iconSize = 20);
// A filled, rounded box holding `child` with the given padding.
QWidget* box(QWidget* child, const QColor& fill, qreal radius, int padding, const QColor& border = QColor());

} // namespace shift_views
