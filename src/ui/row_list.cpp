/*
 * Turns PaintedListView's options into Qt settings and leaves Qt's own default in place wherever
 * an option does not ask for something else.
 */
#include "ui/row_list.h"

PaintedListView::PaintedListView(const Options& options, QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (options.verticalBar != Qt::ScrollBarAsNeeded) setVerticalScrollBarPolicy(options.verticalBar);
    if (options.pixelScroll) setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Qt then takes the first row's height for all rows, so a list of mixed heights must switch
    // this off.
    setUniformItemSizes(options.uniformRows);
    if (!options.focusable) setFocusPolicy(Qt::NoFocus);
    if (options.hover) setMouseTracking(true);
    if (!options.editTriggers) setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
}
