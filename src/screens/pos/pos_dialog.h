#pragma once
// The modal frame of every POS desk dialog: a centred card over the scrim of
// the root navigator. A tap on the scrim (or Escape) closes it with no value;
// the content closes it with a value through the navigator.

#include "ui/navigator.h"

#include <qcoro/qcorotask.h>

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace pos_dialog {

// Builds the dialog's content; it gets the dialog's box as its context
// (Navigator::of(box)->pop(value) closes the dialog with the value).
using Builder = std::function<QWidget*(QWidget* box)>;

inline constexpr int kTransitionMs = 180;
inline constexpr qreal kScaleFrom = 0.97;
// Room kept around the box inside the window (the height; the width too on a narrow one).
inline constexpr int kRoom = 32;
inline constexpr int kInner = 24;
inline constexpr qreal kRadius = 28;

// Opens the dialog and returns its route (null without a navigator).
Route* openPosDialog(QWidget* context, const Builder& content, int width);
// The value the dialog was closed with; invalid when dismissed.
QCoro::Task<QVariant> showPosDialogValue(QWidget* context, Builder content, int width);

template <class T = QVariant>
QCoro::Task<std::optional<T>> showPosDialog(QWidget* context, Builder content, int width) {
    QCoro::Task<QVariant> shown = showPosDialogValue(context, std::move(content), width);
    const QVariant v = co_await std::move(shown);
    co_return Navigator::valueAs<T>(v);
}

// The geometry of a box of the given width and wanted height inside an area.
QRect posDialogRect(const QSize& area, int width, int wantedHeight);

} // namespace pos_dialog
