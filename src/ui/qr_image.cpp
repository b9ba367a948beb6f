/*
 * Turns a text into a QR matrix in setText, which also resizes the widget to fit the result, and
 * leaves paintEvent to draw the stored matrix as black squares on white.
 */
#include "ui/qr_image.h"

#include <QPainter>

void QrPainter_::paint(QPainter& p, double width) const {
    if (!matrix_ || matrix_->empty()) return;
    const int n = int(matrix_->size());
    // Two cells of margin on each side make n + 4: 21 modules at width 210 give 8.4 per cell, with
    // the first at 16.8.
    const double cell = width / (n + 4);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 0, width, width), Qt::white);
    // Neighbouring dark modules overlap by half a pixel, so no seam shows between them.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if ((*matrix_)[r][c]) p.fillRect(QRectF((c + 2) * cell, (r + 2) * cell, cell + 0.5, cell + 0.5), Qt::black);
    p.restore();
}

QrImage::QrImage(const QString& text, int size, QWidget* parent) : QWidget(parent), size_(qMax(0, size)) {
    setText(text);
}

void QrImage::setText(const QString& text) {
    // Equal text is skipped only once a matrix exists, so the constructor's call with an empty
    // text still goes through.
    if (text == text_ && painter_.matrix()) return;
    text_ = text;
    std::optional<qr::Matrix> m = qr::qrMatrix(text);
    const QrPainter_ next(m ? std::make_shared<const qr::Matrix>(std::move(*m)) : nullptr);
    const bool repaint = next.shouldRepaint(painter_);
    painter_ = next;
    setFixedSize(sizeHint());
    updateGeometry();
    if (repaint) update();
}

QSize QrImage::sizeHint() const { return painter_.matrix() ? QSize(size_, size_) : QSize(0, 0); }

void QrImage::paintEvent(QPaintEvent*) {
    if (!painter_.matrix()) return;
    QPainter p(this);
    painter_.paint(p, size_);
}
