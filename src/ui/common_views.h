#pragma once
// Common views shared by screens: the large amount entry, the full-width
// primary button, the pill selector, the chip with a count, tinted panels,
// the thin progress bar and the product image with its letter fallback.

#include "ui/anim/glow.h"
#include "ui/ds_controls.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QImage;
class QLabel;
class QLineEdit;
class QNetworkReply;

// Frames itself with its glow, so the glow stands in the parent beside the card.
class BigAmountInput : public GlowPulse {
    Q_OBJECT
public:
    struct Params {
        QString caption;
        bool autofocus = false;
        qreal fontSize = 32;
        QString hint = QStringLiteral("0");
        // A given glow frames the card; otherwise breathing gives the field's breath.
        std::optional<GlowSpec> glow = std::nullopt;
        bool breathing = false;
    };
    explicit BigAmountInput(Params p, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QString text() const;
    // The card itself, and the glow around it (none without glow or breathing).
    QWidget* card() const { return child(); }
    const GlowPulse* frame() const { return framed_ ? this : nullptr; }

signals:
    void changed(const QString& text);
    void submitted(const QString& text);

private:
    bool framed_;
    QLineEdit* edit_;
    QLabel* caption_;
    QLabel* currency_;
};

// The full-width filled button of a page's main action.
class PrimaryButton : public DsTappable {
    Q_OBJECT
public:
    PrimaryButton(const QString& label, DsTap pressed = {}, const QString& icon = {}, bool loading = false,
                  QWidget* parent = nullptr);
    void setLoading(bool on);
    bool loading() const { return loading_; }
    bool tapEnabled() const override { return hasTap() && !loading_; }
    // Fill opacity: 1 enabled, 0.85 loading, 0.35 disabled.
    qreal fillOpacity() const { return tapEnabled() ? 1.0 : (loading_ ? 0.85 : 0.35); }
    bool hasShadow() const { return !loading_; }
    bool hasSheen() const { return !loading_; }
    class Sheen* sheen() const { return sheen_; }
    QSize sizeHint() const override;

protected:
    DsShadows shadows() const override { return hasShadow() ? tk(this).accentShadow() : DsShadows{}; }
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString label_, icon_;
    bool loading_;
    anim::Loop* spin_;
    double spinT_ = 0;
    class Sheen* sheen_ = nullptr;
};

// Pills over a scrolling stadium track; the values are held apart from the labels.
class SegmentedBase : public QWidget {
    Q_OBJECT
public:
    int selectedIndex() const { return selected_; }
    QStringList labels() const { return labels_; }
    QList<QRectF> pillRects() const;
    QSize sizeHint() const override;
    // A tap on pill i (tests, keyboard).
    void tapIndex(int i);

protected:
    SegmentedBase(QStringList labels, int selected, QWidget* parent);
    virtual void changedIndex(int i) = 0;
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // The room around the track for its card shadow.
    static QMargins room();
    QStringList labels_;
    int selected_;
};

template <class T>
class Segmented : public SegmentedBase {
public:
    using Items = QList<QPair<T, QString>>;
    Segmented(const T& selected, Items items, std::function<void(const T&)> changed, QWidget* parent = nullptr)
        : SegmentedBase(labelsOf(items), indexOf(items, selected), parent), items_(std::move(items)),
          changed_(std::move(changed)) {}

protected:
    void changedIndex(int i) override {
        if (changed_) changed_(items_[i].first);
    }

private:
    static QStringList labelsOf(const Items& items) {
        QStringList l;
        for (const auto& it : items) l << it.second;
        return l;
    }
    static int indexOf(const Items& items, const T& v) {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].first == v) return i;
        return -1;
    }
    Items items_;
    std::function<void(const T&)> changed_;
};

class CountChip : public DsTappable {
    Q_OBJECT
public:
    CountChip(const QString& label, int count, bool selected, DsTap onTap, int height = 40, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString label() const { return label_; }
    // Negative: no badge.
    int count() const { return count_; }
    void setCount(int count);
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    int count_;
    bool selected_;
    int height_;
};

class WarnBox : public QWidget {
    Q_OBJECT
public:
    WarnBox(const QColor& color, const QString& title, const QString& text, bool swing = false, QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    QLabel* text_ = nullptr;
};

class ToneCard : public QWidget {
    Q_OBJECT
public:
    ToneCard(const QString& tone, const QString& title, const QString& text = {}, const QString& icon = {},
             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString tone_;
};

class StatTile : public DsCard {
    Q_OBJECT
public:
    StatTile(const QString& icon, const QString& tone, const QString& label, const QString& value,
             const QString& note, QWidget* parent = nullptr);
};

class CardBox : public DsCard {
    Q_OBJECT
public:
    explicit CardBox(QWidget* child, QWidget* parent = nullptr);
};

class ThinBar : public QWidget {
    Q_OBJECT
public:
    ThinBar(double fraction, const QColor& color, bool animated = false, QWidget* parent = nullptr);
    // The clamped fraction: 0..1, not-a-number as 0.
    static double clampFraction(double f);
    double fraction() const { return fraction_; }
    QSize sizeHint() const override { return QSize(120, 8); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fraction_;
    QColor color_;
    anim::Loop* loop_ = nullptr;
    double scaleX_ = 1;
};

// A product's image, or its first letter on an accent tile.
class ProductThumb : public QWidget {
    Q_OBJECT
public:
    ProductThumb(const std::optional<QString>& image, const QString& name, qreal size, QWidget* parent = nullptr);
    // The first grapheme cluster of the trimmed name, upper-cased; "?" when blank.
    static QString initial(const QString& name);
    // Its look in a square: the picture covering it, else the initial on the
    // accent tile (painted lists draw their thumbnails with it).
    static void paintSquare(QPainter& p, const QRectF& box, const QPixmap* image, const QString& initial,
                            const AppTokens& t);
    bool showsFallback() const { return state_ == State::Fallback; }
    bool loadingImage() const { return state_ == State::Loading; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    enum class State { Fallback, Loading, Image };
    void fetch(const QString& url);
    QString initial_;
    qreal size_;
    State state_ = State::Fallback;
    QPixmap pixmap_;
};
