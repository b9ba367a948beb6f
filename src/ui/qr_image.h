#pragma once
// A QR code of a text as a white square with a two-module quiet zone; no
// square at all (zero size) when the text gives no symbol.

#include "core/qr.h"

#include <QWidget>

#include <memory>

class QPainter;

// Paints one matrix into a square of the given width.
class QrPainter_ {
public:
    explicit QrPainter_(std::shared_ptr<const qr::Matrix> matrix) : matrix_(std::move(matrix)) {}
    void paint(QPainter& p, double width) const;
    // Only another matrix needs painting again.
    bool shouldRepaint(const QrPainter_& previous) const { return matrix_ != previous.matrix_; }
    const std::shared_ptr<const qr::Matrix>& matrix() const { return matrix_; }

private:
    std::shared_ptr<const qr::Matrix> matrix_;
};

class QrImage : public QWidget {
    Q_OBJECT
public:
    QrImage(const QString& text, int size, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    int side() const { return size_; }
    // None when the text gives no symbol.
    const std::shared_ptr<const qr::Matrix>& matrix() const { return painter_.matrix(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    int size_;
    QrPainter_ painter_{nullptr};
};
