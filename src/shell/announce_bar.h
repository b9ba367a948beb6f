#pragma once
// One announcement of the service as a thin coloured strip under the top bar:
// its text runs from right to left like a news ticker, one pass per "speed"
// seconds; in lite mode it stands still at the left. It only shows: no tap, no
// close, no link.

#include "core/models/notifications.h"

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

namespace anim {
class Loop;
}

class AnnounceBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kPadY = 5;
    // Where the still text starts in lite mode.
    static constexpr int kStillX = 12;

    // What the bar draws, read from the announcement once.
    struct Look {
        QString text;
        QColor color, bg1, bg2;
        qreal size = 14;
        int weight = 400;
        std::chrono::milliseconds period{20000};
    };
    static Look lookOf(const Announce& a, bool dark);
    // One pass in whole milliseconds; anything unusable is 20 s.
    static std::chrono::milliseconds periodOf(double speedSeconds);
    // The left edge of the text at the controller's value v in a bar W wide.
    static qreal textX(qreal width, double v) { return width - 2.0 * width * v; }

    explicit AnnounceBar(const Announce& a, QWidget* parent = nullptr);
    ~AnnounceBar() override;

    const Look& look() const { return look_; }
    QString text() const { return look_.text; }
    // The controller's value in [0, 1).
    double value() const;
    // Whether the marquee wants frames now: while it is shown, lite mode off.
    bool running() const;
    // Puts the pass at v from now on (still pictures of the gallery).
    void seek(double v);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QFont font_() const;
    // The text's box at the left edge x, and the x shown now.
    QRectF textBox(qreal x) const;
    qreal shownX() const;
    // Asks to repaint the part of the strip the text moved over.
    void repaintText();

    Look look_;
    anim::Loop* loop_ = nullptr;
    bool started_ = false;
    std::optional<QRectF> painted_;  // the text's box when last painted
    // The text laid out once: the pass moves it on every frame, and shaping
    // it anew each time was most of an idle window's work.
    struct Shaped {
        QFont font;
        qreal width = 0;
        QStaticText text;
    };
    const Shaped& shaped() const;
    mutable std::optional<Shaped> shaped_;
    int64_t startMs_ = 0;
};
