#pragma once
// Labels that show their text as it is: text from the service or a user never
// turns into rich text, whatever it holds.

#include <QString>

class QLabel;
class QWidget;
struct DsTextStyle;

namespace ds {
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// In a text style, wrapping its lines when asked.
QLabel* plainLabel(const QString& text, const DsTextStyle& style, bool wrap = false, QWidget* parent = nullptr);
} // namespace ds
