#pragma once
// The small views of the sale screen: the bottom bar's squares and total
// button, the empty-cart card's scanner tile and the day's goal line.

#include "ui/anim/kf.h"
#include "ui/ds_controls.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class DsCard;
class PopOnChange;
class Sweep;
class Laser;

namespace sale_views {
// The red scanner line over the scanner icons.
const KfSpec& nkLaser();
// The white sheen across the total button.
const KfSpec& nkSheen();
// The red line laid over a square of the given size (transparent for the mouse).
Laser* scanLine(QWidget* over);
// The font made smaller (not below 8 px) so that the text fits the room on one line.
QFont fitFont(QFont font, const QString& text, qreal room);
// The note of a search that found nothing offline (both layouts).
DsCard* offlineNote(const QWidget* context);
// The empty-cart card (also the wide grid's empty view); its button opens the code dialog.
QWidget* emptyCart(const QWidget* context, std::function<void()> onScan);
// The card of a search that matched nothing, naming the typed text (both layouts).
QWidget* noMatchCard(const QWidget* context, const QString& query);
} // namespace sale_views

// A text on one line that shrinks to fit its width rather than being cut.
class FittedText : public QWidget {
public:
    FittedText(DsTextStyle style, QWidget* parent = nullptr);
    void setText(const QString& t);
    QString text() const { return text_; }
    void setStyle(const DsTextStyle& style);
    // Left (the default) or right within its width.
    void setHorizontalAlignment(Qt::Alignment a) { align_ = a; update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {24, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DsTextStyle style_;
    QString text_;
    Qt::Alignment align_ = Qt::AlignLeft;
};

// A 52-px square with one icon: the accent style (with the scanner line) or the neutral one.
class SquareButton : public DsTappable {
    Q_OBJECT
public:
    // Accent: soft fill with the scanner line; Neutral: surface; Filled: accent fill, white icon.
    enum class Style { Accent, Neutral, Filled };
    SquareButton(const QString& icon, Style style, DsTap tap, QWidget* parent = nullptr);
    Style style() const { return style_; }
    Laser* laser() const { return laser_; }
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString icon_;
    Style style_;
    Laser* laser_ = nullptr;
};

// The total of the active cart; inert and dimmed while the cart is empty.
class TotalButton : public DsTappable {
    Q_OBJECT
public:
    explicit TotalButton(QWidget* parent = nullptr);
    void setTotal(int64_t total, bool hasLines);
    int64_t total() const { return total_; }
    bool live() const { return live_; }
    QString amountText() const;
    // 1 while live, 0.55 while the cart is empty.
    qreal opacity() const { return live_ ? 1.0 : 0.55; }
    bool hasSheen() const;
    PopOnChange* pop() const { return pop_; }

    bool tapEnabled() const override { return hasTap() && live_; }
    DsShadows shadows() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void sync();
    int64_t total_ = -1;
    bool live_ = false;
    FittedText* amount_ = nullptr;
    PopOnChange* pop_ = nullptr;
    QWidget* face_ = nullptr;
    Sweep* sheen_ = nullptr;
};

// The 64-px tile of the empty-cart card with its scanner line.
class ScanTile : public QWidget {
    Q_OBJECT
public:
    explicit ScanTile(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// How far today's sales reached the daily goal; takes no room without a goal.
class GoalLine : public QWidget {
    Q_OBJECT
public:
    GoalLine(double sales, double goal, QWidget* parent = nullptr);
    bool empty() const { return goal_ <= 0; }
    int percent() const { return percent_; }
    bool reached() const { return percent_ >= 100; }

private:
    double sales_, goal_;
    int percent_ = 0;
};

namespace sale_views {
// The amber sweep across the code chips.
const KfSpec& aScan();
} // namespace sale_views

// A code in a chip that can be selected, with the amber sweep across it.
class CodeChip : public QWidget {
    Q_OBJECT
public:
    CodeChip(const QString& code, qreal size, bool onSurface2, QWidget* parent = nullptr);
    QString code() const { return code_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString code_;
    bool surface2_;
};

// The banner of a code waiting to be tied to the product picked next.
class AttachBanner : public QWidget {
    Q_OBJECT
public:
    AttachBanner(const QString& code, std::function<void()> onClose, QWidget* parent = nullptr);
    QWidget* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* close_ = nullptr;
};
