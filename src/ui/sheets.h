#pragma once
// The shared modal surfaces: the bottom sheet, the yes-or-no confirmation and
// the one-field prompt. Each opens one route on the caller's navigator and
// completes, awaitably, when that route closes; dismissal is never an error.

#include "ui/anim/kf.h"
#include "ui/navigator.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace sheets {

// Builds the sheet's content; it gets the sheet's own panel as its context
// (Navigator::of(panel)->pop(value) closes the sheet with a value).
using ContentBuilder = std::function<QWidget*(QWidget* sheet)>;

struct SheetOpts {
    std::optional<QString> title = std::nullopt;
    std::optional<QString> subtitle = std::nullopt;
    std::optional<KfSpec> handleAnim = std::nullopt;
};

// Opens the sheet and returns its route (null without a navigator).
Route* openSheet(QWidget* context, ContentBuilder content, SheetOpts opts = {});
// Moves the content's action row under the scrolling body, so that it stays in
// sight however short the window; the body scrolls above it.
void pinActions(QWidget* sheet, QWidget* row);
// The value the sheet closed with; null when dismissed.
QCoro::Task<QVariant> showSheetValue(QWidget* context, ContentBuilder content, SheetOpts opts = {});

template <class T = QVariant>
QCoro::Task<std::optional<T>> showSheet(QWidget* context, ContentBuilder content, SheetOpts opts = {}) {
    const QVariant v = co_await showSheetValue(context, std::move(content), std::move(opts));
    co_return Navigator::valueAs<T>(v);
}

struct ConfirmOpts {
    std::optional<QString> message = std::nullopt;
    std::optional<QString> okText = std::nullopt;
    bool danger = false;
    // The declining button's text ("cancel" when none).
    std::optional<QString> cancelText = std::nullopt;
    // The message can be selected and copied (a file path).
    bool selectableMessage = false;
};
Route* openConfirm(QWidget* context, const QString& title, const ConfirmOpts& opts = {});
// True only when the confirming button was pressed.
QCoro::Task<bool> confirmDialog(QWidget* context, QString title, ConfirmOpts opts = {});

enum class KeyboardType { Text, Number, Decimal, Phone, Email, Url };
struct PromptOpts {
    QString initial;
    KeyboardType keyboardType = KeyboardType::Text;
};
Route* openPrompt(QWidget* context, const QString& label, const QString& title, const PromptOpts& opts = {});
// The text exactly as typed when saved (not trimmed); null when cancelled or dismissed.
QCoro::Task<std::optional<QString>> promptDialog(QWidget* context, QString label, QString title, PromptOpts opts = {});

// The sheet's panel height limit for an area (the toolkit's default: 9/16 of it).
int maxSheetHeight(const QSize& area);

} // namespace sheets
