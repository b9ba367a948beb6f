#pragma once
// A customer's payment record as a card and a warning, and the small views
// that show a customer (or a supplier) in lists and sheets: the initials
// avatar, the information stripe and the copyable link box. All of them only
// read what they are given.

#include "core/models/customers.h"
#include "core/trust.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class KfStagger;

namespace customer_motion {
// Scale 1 -> 0.85 -> 1 and opacity 1 -> 0.6 -> 1 (2 s).
const KfSpec& a2Pulse();
// Still until 0.7, then a small pop: 1.06, 0.99, 1 (6 s).
const KfSpec& a2Pop();
// A 3-pixel hop once per 4.4 s.
const KfSpec& aPaid();
// A status pill fading to 0.72 and back (4 s).
const KfSpec& aPill();
} // namespace customer_motion

namespace trust {
// A filled circle of that colour and diameter.
QWidget* _dot(const QColor& color, int size, QWidget* parent = nullptr);
} // namespace trust

// A paragraph of plain text with a line height of its own, wrapped to the width.
class LineText : public QWidget {
    Q_OBJECT
public:
    LineText(const QString& text, qreal size, qreal lineHeight, QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setColor(const QColor& c);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    qreal lineHeight_;
    std::optional<QColor> color_;
};

class InfoStripe : public QWidget {
    Q_OBJECT
public:
    InfoStripe(const QString& title, const QString& text, const QString& tone, const QList<QColor>& dots,
               QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString text() const { return text_; }
    QString tone() const { return tone_; }
    QList<QColor> dots() const { return dots_; }
    // The popping row of dots (null without dots).
    KfStagger* dotRow() const { return dotRow_; }
    Kf* pulse() const { return pulse_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_, text_, tone_;
    QList<QColor> dots_;
    KfStagger* dotRow_ = nullptr;
    Kf* pulse_ = nullptr;
};

// Without a trust object it takes no space.
class TrustCard : public QWidget {
    Q_OBJECT
public:
    explicit TrustCard(const std::optional<Trust>& trust, QWidget* parent = nullptr);
    InfoStripe* stripe() const { return stripe_; }

private:
    InfoStripe* stripe_ = nullptr;
};

// Nothing for no trust object, "good" or "new".
class TrustWarning : public QWidget {
    Q_OBJECT
public:
    TrustWarning(const std::optional<Trust>& trust, const std::optional<QString>& name, bool swing,
                 QWidget* parent = nullptr);
    bool shown() const { return shown_; }
    QColor color() const { return color_; }
    QString title() const { return title_; }
    QString text() const { return text_; }
    bool swing() const { return swing_; }

private:
    bool shown_ = false;
    QColor color_;
    QString title_, text_;
    bool swing_;
};

class InitialsAvatar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString name;
        qreal size = 44;
        std::optional<QColor> dotColor = std::nullopt;
        bool rounded = false;
        std::optional<QString> tone = std::nullopt;
        bool pulse = false;
    };
    explicit InitialsAvatar(Params p, QWidget* parent = nullptr);
    QString initials() const { return initials_; }
    // 16 from size 56 on, else 14; 0 without a dot.
    int dotSize() const;
    static int dotSizeFor(qreal size) { return size >= 56 ? 16 : 14; }
    qreal radius() const { return p_.rounded ? 0.32 * p_.size : p_.size; }
    // The avatar's square and the dot's circle in the widget.
    QRectF bodyRect() const { return QRectF(0, 0, p_.size, p_.size); }
    QRectF dotRect() const;
    QColor background() const;
    QColor ink() const;
    anim::Loop* dotLoop() const { return loop_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Params p_;
    QString initials_;
    anim::Loop* loop_ = nullptr;
    KfFrame frame_;
};

class LinkBox : public QWidget {
    Q_OBJECT
public:
    LinkBox(const QString& link, const QString& label, std::function<void()> onCopy, QWidget* parent = nullptr);
    QPlainTextEdit* linkText() const { return link_; }
    DsTappable* copyButton() const { return copy_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QPlainTextEdit* link_;
    DsTappable* copy_;
};
