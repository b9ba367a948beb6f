/*
 * Builds the assistant's chat screen from an AiScreenState and keeps it in step with that state. A
 * change in the state or in the size leads to rebuild(), which picks the off, desk or phone frame,
 * remakes the frame when the mode changes, and then runs one refresh per region. The side panel,
 * header button, conversation and dock top compare a text key of what they show with the last one,
 * so unchanged parts keep their widgets. Input flows the other way: the field, buttons and cards
 * call the state, whose signal brings the change back here. Draft and price cards hold their own
 * progress, so they are carried from frame to frame instead of being made anew.
 */
#include "screens/ai/ai_screen.h"

#include "core/api.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/ai/ai_draft.h"
#include "screens/ai/ai_price_card.h"
#include "screens/ai/ai_states.h"
#include "screens/ai/ai_side.h"
#include "shell/tour_keys.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/image_cache.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/text_runs.h"
#include "ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace ai_screen;

namespace {

QString aiT(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// For wording kept in the code as an Uzbek and Russian pair instead of under a translation key;
// both are read as UTF-8.
QString aiTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Wrapping text ignores its own width hint and follows the width it is given; the minimum of 0
// lets a row shrink it.
QLabel* aiLabel(const QString& s, qreal size, int weight, const QColor& color, bool wrap = false) {
    QLabel* l = ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}), wrap);
    l->setMinimumWidth(0);
    if (wrap) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// A rounded box with one sharper corner.
QPainterPath aiBubblePath(const QRectF& r, Qt::Corner sharp, qreal radius = 18, qreal small = 6) {
    // The corner named by sharp gets the small radius and the other three the large one, so a
    // bubble points toward its speaker.
    const qreal tl = sharp == Qt::TopLeftCorner ? small : radius, tr = sharp == Qt::TopRightCorner ? small : radius;
    const qreal bl = sharp == Qt::BottomLeftCorner ? small : radius, br = sharp == Qt::BottomRightCorner ? small : radius;
    QPainterPath p;
    // The outline starts after the top left curve and runs clockwise. Each corner is a quadratic
    // curve with the true corner of the box as its control point.
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    p.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    p.lineTo(r.right(), r.bottom() - br);
    p.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    p.lineTo(r.left() + bl, r.bottom());
    p.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    p.lineTo(r.left(), r.top() + tl);
    p.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    p.closeSubpath();
    return p;
}

// Selectable text that never scrolls by itself: the conversation scrolls.
class AiTextEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    // An ignored wheel event goes on to the parent widgets, so turning the wheel over a text still
    // moves the conversation around it.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};

// A text in a bubble: plain text with bold runs as character formats (never markup).
class AiTextBubble : public QWidget {
public:
    AiTextBubble(const QList<MdRun>& runs, const QColor& fg, const QColor& bg, Qt::Corner sharp, QWidget* parent = nullptr)
        : QWidget(parent), bg_(bg), sharp_(sharp) {
        // The bubble paints the background and the text edit lies transparent on top, which brings
        // selection and copying without a frame, scroll bars or editing.
        edit_ = new AiTextEdit(this);
        edit_->setObjectName(QStringLiteral("aiText"));
        edit_->setReadOnly(true);
        edit_->setFrameShape(QFrame::NoFrame);
        edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        edit_->setContextMenuPolicy(Qt::DefaultContextMenu);
        edit_->viewport()->setAutoFillBackground(false);
        edit_->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:none;padding:0;margin:0;}"));
        QTextDocument* doc = edit_->document();
        // With no margin of its own in the document, kPadX and kPadY are the whole padding, and
        // the size sums below depend on that.
        doc->setDocumentMargin(0);
        QTextCursor c(doc);
        QTextCharFormat base;
        base.setFont(DsType::font(15, 400));
        base.setForeground(fg);
        for (const MdRun& r : runs) {
            // A fresh copy of the base format for each run keeps the bold weight from carrying
            // over to the next.
            QTextCharFormat f = base;
            if (r.bold) f.setFontWeight(800);
            c.insertText(r.text, f);
        }
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    QString text() const { return edit_->toPlainText(); }
    QTextEdit* edit() const { return edit_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // The document is laid out at the asked width for measuring and then set back, because the
        // same document is on screen at another width. At w = 300 the text gets 272; a text height
        // of 54.2 becomes 55 + 20 = 75.
        QTextDocument* doc = edit_->document();
        const qreal keep = doc->textWidth();
        doc->setTextWidth(std::max(10, w - 2 * kPadX));
        const int h = int(std::ceil(doc->size().height())) + 2 * kPadY;
        doc->setTextWidth(keep);
        return h;
    }
    QSize sizeHint() const override {
        QTextDocument* doc = edit_->document();
        const qreal keep = doc->textWidth();
        // A width of -1 turns wrapping off, so idealWidth() is that of the longest line. An ideal
        // width of 100.3 gives 101 + 28 + 2 = 131, which leaves 103 for the text, enough for it to
        // stay unwrapped. AiSideRow uses this to keep short bubbles narrow.
        doc->setTextWidth(-1);
        const int natural = int(std::ceil(doc->idealWidth())) + 2 * kPadX + 2;
        doc->setTextWidth(keep);
        return {natural, heightForWidth(natural)};
    }
    QSize minimumSizeHint() const override { return {40, 2 * kPadY + 18}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        edit_->setGeometry(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY));
        // The wrap width has to follow the new viewport, or the text would break at a width other
        // than the one its height was measured for.
        edit_->document()->setTextWidth(edit_->viewport()->width());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(aiBubblePath(QRectF(rect()), sharp_), bg_);
    }

private:
    static constexpr int kPadX = 14, kPadY = 10;
    AiTextEdit* edit_;
    QColor bg_;
    Qt::Corner sharp_;
};

// Lays one child at a side, at most a share of the width (and a cap), as wide as it asks.
class AiSideRow : public QWidget {
public:
    AiSideRow(QWidget* child, bool right, double share, int cap = 0, bool fill = false, QWidget* parent = nullptr)
        : QWidget(parent), child_(child), right_(right), share_(share), cap_(cap), fill_(fill) {
        // The row places its child by hand instead of through a layout, so it takes over the
        // parenting, the height question and the child's layout requests itself.
        child_->setParent(this);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        child_->installEventFilter(this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int cw = childWidth(w);
        return child_->hasHeightForWidth() ? child_->heightForWidth(cw) : child_->sizeHint().height();
    }
    // Before the first layout the row's own width says little, so the height is worked out for at
    // least 100.
    QSize sizeHint() const override { return {child_->sizeHint().width(), heightForWidth(std::max(100, width()))}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // When the child's content changes size, the row tells its own parent layout and places
        // the child again. The event then goes on to the child, which still needs it.
        if (o == child_ && e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::eventFilter(o, e);
    }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    int childWidth(int w) const {
        // The share is applied first and the cap second. A phone bubble with share 0.8 in a row of
        // 400 may take 320; if its text asks for 150 it gets 150. A cap of 0 means no cap.
        int maxW = int(std::floor(w * share_));
        if (cap_ > 0) maxW = std::min(maxW, cap_);
        // Wrapping text asks for little width: a filling child takes all it may.
        if (fill_) return std::max(0, maxW);
        return std::max(0, std::min(child_->sizeHint().width(), maxW));
    }
    void place() {
        const int cw = childWidth(width());
        // A right-hand child starts where the remaining space ends: in a row of 400, a child of
        // 320 sits at x = 80.
        const int x = right_ ? width() - cw : 0;
        child_->setGeometry(x, 0, cw, height());
    }
    QWidget* child_;
    bool right_;
    double share_;
    int cap_;
    bool fill_;
};

// One picture of the conversation: a data URL through the module's cache, or a
// file of the service; the broken box when there is none.
class AiImage : public QWidget {
public:
    enum class Fit { Cover, Contain };
    AiImage(const QString& ref, Fit fit, int w, int h, QWidget* parent = nullptr) : QWidget(parent), fit_(fit), boxW_(w), boxH_(h) {
        setObjectName(QStringLiteral("aiImage"));
        setFixedSize(w, h);
        setCursor(Qt::PointingHandCursor);
        // A data URL is decoded here and now, while a service file arrives later through the
        // cache. In both cases the picture is set only if it is readable; otherwise the box keeps
        // its broken look.
        if (ref.startsWith(QLatin1String("data:"))) {
            const QByteArray bytes = dataBytes(ref);
            if (!bytes.isEmpty()) {
                QImage img;
                if (img.loadFromData(bytes)) setPicture(QPixmap::fromImage(img));
            }
        } else if (const std::optional<QString> url = Api::imageUrl(ref)) {
            // The answer can come after the picture was removed from the conversation, so the
            // callback goes through a guarded pointer.
            QPointer<AiImage> self(this);
            // The size passed is twice the longer side of the box: 208 for a thumbnail of 84 by
            // 104.
            ImageCache::instance().fetch(*url, std::max(w, h) * 2, this, [self](const QPixmap& px) {
                if (self && !px.isNull()) self->setPicture(px);
            });
        }
    }
    // Also true while a fetch has not answered yet, since it tests for a missing pixmap and not
    // for a failure.
    bool broken() const { return pix_.isNull(); }
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press that slides off the picture before the release does not count as a tap.
        if (rect().contains(e->pos()) && onTap) onTap();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
        // The clip rounds the corners and also cuts what Cover draws beyond the box.
        p.setClipPath(clip);
        const AppTokens& t = tk(this);
        if (pix_.isNull()) {
            p.fillRect(rect(), t.bg);
            ds::paintIcon(p, QRectF(rect()), QStringLiteral("broken_image"), t.muted, std::min(28, std::min(width(), height()) / 2));
            return;
        }
        const QSizeF ps = pix_.deviceIndependentSize();
        // Cover takes the larger ratio and fills the box; Contain takes the smaller and fits
        // inside it. A 200 by 100 picture in an 84 by 104 box has ratios 0.42 and 1.04, so Cover
        // draws it 208 by 104.
        const qreal s = fit_ == Fit::Cover ? std::max(width() / ps.width(), height() / ps.height())
                                           : std::min(width() / ps.width(), height() / ps.height());
        const QSizeF d = ps * s;
        // Centred, so an oversized picture starts at a negative offset: (84 - 208) / 2 = -62. The
        // source rectangle uses the pixmap's real pixels, while the scale above uses its
        // device-independent size.
        p.drawPixmap(QRectF((width() - d.width()) / 2, (height() - d.height()) / 2, d.width(), d.height()), pix_, QRectF(QPointF(), pix_.size()));
    }

private:
    void setPicture(const QPixmap& px) {
        pix_ = px;
        if (fit_ == Fit::Contain && px.width() > 0 && px.height() > 0) {
            // One picture takes its own shape within the box.
            const qreal s = std::min({qreal(boxW_) / px.width(), qreal(boxH_) / px.height(), 1.0});
            // The factor has 1.0 among its limits, so a small picture is not enlarged: 1040 by 520
            // in a 260 box becomes 260 by 130, while 100 by 50 stays as it is. The floor of 1
            // keeps a very thin picture from ending with a side of 0.
            setFixedSize(std::max(1, int(px.width() * s)), std::max(1, int(px.height() * s)));
        }
        update();
    }
    Fit fit_;
    int boxW_, boxH_;
    QPixmap pix_;
};

// The full-screen photo: fitted, zoomed by the wheel up to six times, closed by a tap.
class AiZoomPage : public QWidget {
public:
    AiZoomPage(const QString& ref, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("aiZoom"));
        if (ref.startsWith(QLatin1String("data:"))) {
            QImage img;
            if (img.loadFromData(dataBytes(ref))) pix_ = QPixmap::fromImage(img);
        } else if (const std::optional<QString> url = Api::imageUrl(ref)) {
            QPointer<AiZoomPage> self(this);
            ImageCache::instance().fetch(*url, 1600, this, [self](const QPixmap& px) {
                if (self) {
                    // An empty pixmap is stored as well; paintEvent() then leaves the page black,
                    // as it does before the picture arrives.
                    self->pix_ = px;
                    self->update();
                }
            });
        }
    }
    qreal zoom() const { return zoom_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (pix_.isNull()) return;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF ps = pix_.deviceIndependentSize();
        // Zoom multiplies the scale that fits the page, so 1 means the whole photo is visible,
        // even when that enlarges a small one.
        const qreal s = std::min(width() / ps.width(), height() / ps.height()) * zoom_;
        const QSizeF d = ps * s;
        p.drawPixmap(QRectF((width() - d.width()) / 2, (height() - d.height()) / 2, d.width(), d.height()), pix_, QRectF(QPointF(), pix_.size()));
    }
    void wheelEvent(QWheelEvent* e) override {
        // One wheel event is one step of a factor 1.15, however large its angle. Twelve steps up
        // from 1 give about 5.35, and the thirteenth stops at 6.
        const qreal step = e->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        zoom_ = std::clamp(zoom_ * step, 1.0, 6.0);
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // The page asks the navigator to close its own route instead of deleting itself, so the
        // barrier behind it goes too.
        if (auto* nav = Navigator::of(this)) nav->close(nav->routeOf(this));
    }

private:
    QPixmap pix_;
    qreal zoom_ = 1;
};

// The assistant's round mark.
class AiAvatar : public QWidget {
public:
    explicit AiAvatar(int size = 34, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = tk(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, t.accent);
        g.setColorAt(1, t.accentEnd);
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(rect()));
        // The mark takes half the avatar's width, 17 in the default size of 34, so both sizes used
        // here keep the same proportions.
        glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(QStringLiteral("sparkle")), width() * 0.5, Qt::white);
    }
};

// The phone's send arrow nudges sideways now and then: 3 px at 78 %, -1 px at 86 % of 4 s.
const KfSpec& aiNudge() {
    // Built on first use and shared, since the loop's callback reads it on each tick. The track
    // holds 0 up to 0.7, so the arrow rests for the first 2.8 of the 4 seconds.
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("axNudge");
        k.period = std::chrono::milliseconds(4000);
        k.curve = anim::Curve::easeInOut();
        k.tx = anim::Track{{0, 0}, {0.7, 0}, {0.78, 3}, {0.86, -1}, {1, 0}};
        return k;
    }();
    return s;
}

// The send button: a rounded square (desk) or a circle (phone) in the accent colour.
class AiSendButton : public DsTappable {
public:
    AiSendButton(bool wide, QWidget* parent = nullptr) : DsTappable(parent), wide_(wide) {
        // The nudging loop is created for the phone's circle alone; on the desk nudge_ stays null,
        // and other methods must check it.
        setObjectName(QStringLiteral("ai-send"));
        setFixedSize(44, 44);
        setToolTip(aiT("send"));
        setCursor(Qt::PointingHandCursor);
        // The nudge rests while the button is off.
        if (!wide_)
            nudge_ = new anim::Loop(this, aiNudge().period, [this](double t) {
                // Most of the period the arrow rests: no repaint then.
                const double dx = std::round(aiNudge().at(t).tx * 4) / 4;
                // The offset is rounded to quarter pixels, so 1.1 becomes 1.0. Ticks that land on
                // the same quarter end here without a repaint.
                if (dx == dx_) return;
                dx_ = dx;
                update();
            }, false);
    }
    void setOn(bool on) {
        on_ = on;
        if (nudge_) nudge_->setEnabled(on);
        // A loop stopped in mid-nudge would leave the arrow off centre, so the offset is put back
        // to 0.
        if (!on) dx_ = 0;
        update();
    }
    bool on() const { return on_; }
    // A tap needs both a handler and the on state, so a dimmed button can keep its handler and
    // still do nothing.
    bool tapEnabled() const override { return hasTap() && on_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = tk(this);
        p.setOpacity(on_ ? 1.0 : 0.45);
        QPainterPath path;
        if (wide_) path.addRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
        else path.addEllipse(QRectF(rect()));
        p.fillPath(path, t.accent);
        if (wide_) glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(QStringLiteral("send")), 20, Qt::white);
        else ds::paintIcon(p, QRectF(rect()).translated(dx_, 0), QStringLiteral("arrow_upward"), Qt::white, 22);
    }

private:
    bool wide_;
    bool on_ = false;
    anim::Loop* nudge_ = nullptr;
    double dx_ = 0;
};

// The question field: one to four lines, then it scrolls; Enter sends, Shift+Enter breaks the line.
class AiInput : public QPlainTextEdit {
public:
    explicit AiInput(QWidget* parent = nullptr) : QPlainTextEdit(parent) {
        setObjectName(QStringLiteral("aiInput"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tab leaves the field instead of typing a tab character, which keeps keyboard movement
        // through the screen working.
        setTabChangesFocus(true);
        setFont(DsType::font(15, 400));
        setPlaceholderText(aiT("aiPlaceholder"));
        document()->setDocumentMargin(6);
        setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;border:none;padding:0;margin:0;}"));
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
        // Sets the height for an empty field at once; textChanged has not fired yet.
        fit();
    }
    std::function<void()> onSubmit;
    int lineCount() const {
        int lines = 0;
        // Counts lines as they appear, so one long paragraph wrapped over three lines counts as 3.
        // A block that has no layout yet or no laid-out lines counts as 1.
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
        return std::max(1, lines);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Both Enter keys submit and return before the base class sees them, so no line break is
        // added. With Shift the event falls through and breaks the line.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit) onSubmit();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QPlainTextEdit::resizeEvent(e);
        // A narrower field wraps the same text into more lines, so the height has to be worked out
        // again after a change of width.
        fit();
    }

private:
    void fit() {
        const int lineH = QFontMetrics(font()).lineSpacing();
        const int lines = std::clamp(lineCount(), 1, 4);
        // The text lines, the document margin of 6 above and below, and 6 more. With a line height
        // of 20, three lines give 60 + 12 + 6 = 78; from the fourth line on it stays at 98.
        const int h = lines * lineH + 2 * 6 + 6;
        // Setting the height causes a resize, which calls fit() again. The comparison ends that
        // round as soon as the height is right.
        if (height() != h) setFixedHeight(h);
    }
};

// The phone's bubble row: avatar and bubble side by side.
QWidget* aiWithAvatar(QWidget* content, bool twinkle) {
    auto* box = new QWidget;
    auto* row = ds::rowOf(box, 10);
    auto* av = new AiAvatar(34);
    // Twinkle wraps the avatar, so either the wrapper or the bare avatar goes into the row, not
    // both.
    QWidget* mark = twinkle ? static_cast<QWidget*>(new Twinkle(av)) : av;
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(content, 1);
    return box;
}

} // namespace

// ---- the screen ----------------------------------------------------------------------------------

AiScreen::AiScreen(bool load, QWidget* parent) : QWidget(parent), state_(new AiScreenState(false, this)) {
    // The state gets its context and scroll hooks before the first rebuild, because the state has
    // no access to the widgets and reaches the conversation through these functions.
    setObjectName(QStringLiteral("aiScreen"));
    host_ = new QVBoxLayout(this);
    host_->setContentsMargins(0, 0, 0, 0);
    host_->setSpacing(0);
    state_->context = this;
    state_->scroll.position = [this]() -> std::optional<std::pair<int, int>> {
        // No position is reported while there is no visible conversation, so the state can tell
        // that apart from being at the top.
        if (!scroll_ || !scroll_->isVisible()) return std::nullopt;
        QScrollBar* b = scroll_->verticalScrollBar();
        return std::pair<int, int>{b->value(), b->maximum()};
    };
    state_->scroll.toEnd = [this](bool jump) {
        if (!scroll_) return;
        // The new content's size first: its layout requests may still wait in the queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar* b = scroll_->verticalScrollBar();
        // A jump lands at once and then lets followEnd_ hold the end while late content still
        // grows. Reduced motion takes this path too.
        if (jump || anim::reduceMotion(this)) {
            setScroll(b->maximum());
            followEnd_ = true;
            return;
        }
        // Off during the glide: otherwise a change of the scroll range would jump to the end and
        // fight the animation.
        followEnd_ = false;
        // A child of the scroll bar, so the animation ends together with the frame it moves.
        auto* a = new QVariantAnimation(b);
        a->setDuration(250);
        a->setEasingCurve(QEasingCurve::OutCubic);
        a->setStartValue(b->value());
        a->setEndValue(b->maximum());
        connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setScroll(v.toInt()); });
        connect(a, &QVariantAnimation::finished, this, [this] {
            if (!scroll_) return;
            // The target was fixed when the glide began, and content may have grown during the 250
            // ms. The last step goes to the maximum as it is now, and following begins from there.
            setScroll(scroll_->verticalScrollBar()->maximum());
            followEnd_ = true;
        });
        a->start(QAbstractAnimation::DeleteWhenStopped);
    };
    // Connected ahead of the first build, so a change reported from then on is drawn.
    connect(state_, &AiScreenState::changed, this, &AiScreen::rebuild);
    rebuild();
    // Comes last, when the hooks, the signal and the first frame are in place for whatever the
    // state reports. Without load the screen shows the state as it stands.
    if (load) state_->_init();
}

AiScreen::~AiScreen() {
    // The state is closed before the widgets go away, since its hooks point into this screen.
    state_->close();
    // Stashed cards were taken off their parent, so the widget tree does not delete them; this is
    // their last owner.
    for (auto it = cardStash_.begin(); it != cardStash_.end(); ++it) delete it.value().data();
}

void AiScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Width decides between desk and phone, so a resize goes through the full path. The keys in
    // the refresh methods keep this cheap when the mode stays the same.
    rebuild();
}

QStringList AiScreen::itemKeys() const {
    QStringList out;
    // Leaves just the part before the first bar: a key such as "m0|p|a|..." gives "m0", and card
    // keys, which have no bar, come out whole.
    for (const auto& [k, w] : items_) out << k.section(QLatin1Char('|'), 0, 0);
    return out;
}

void AiScreen::rebuild() {
    const AiScreenState& s = *state_;
    Mode mode = Mode::Phone;
    // A service that is switched off wins over the width. An unknown status does not count as off,
    // so the chat appears while the status is still missing.
    if (s._status && !s._status->enabled()) mode = Mode::Off;
    else if (width() >= kDeskWidth) mode = Mode::Desk;
    state_->_wide = mode == Mode::Desk;
    // The frame comes first because the refresh methods below fill hosts that it creates.
    if (mode != mode_) buildFrame(mode);
    if (page_ && page_->header()) page_->header()->setSubtitle(mode == Mode::Off ? QString() : quotaSubtitle(s._status));
    // The off frame has no conversation, dock or side panels, so there is nothing further to
    // refresh.
    if (mode == Mode::Off) return;
    refreshSide();
    refreshHeaderTelegram();
    refreshConversation();
    refreshDockTop();
    refreshSend();
    // Equal values mean the field is in the wrong state, as it should be enabled exactly when
    // nothing streams. Touching it only then avoids needless enable changes.
    if (input_ && input_->isEnabled() == s._streaming) input_->setEnabled(!s._streaming);
    // Replacing the text resets the cursor, so it is done only when the field and the state
    // differ. The flag keeps the resulting textChanged from sending the same text back to the
    // state.
    if (input_ && input_->toPlainText() != s._input) {
        syncingInput_ = true;
        input_->setPlainText(s._input);
        syncingInput_ = false;
    }
}

void AiScreen::buildFrame(Mode mode) {
    mode_ = mode;
    // The cards keep their own state (an applied draft stays applied): they move to the new frame.
    for (auto& [k, w] : items_)
        if (w && (k.startsWith(QLatin1String("draft-")) || k.startsWith(QLatin1String("price-")))) {
            // Hidden first and then detached, so a card without a parent does not show up as a
            // window of its own. refreshConversation() takes it out of the stash by the same key.
            w->hide();
            w->setParent(nullptr);
            cardStash_.insert(k, w);
        }
    // The other items are still children of the old page and go with it.
    items_.clear();
    // The new frame starts with empty hosts. A key left from the old one would make the refresh
    // methods believe their content is already there.
    dockTopKey_.clear();
    headerKey_.clear();
    sideKey_.clear();
    if (page_) {
        page_->hide();
        // Deleted later, because the rebuild may have been started by an event or signal from
        // inside this page.
        page_->deleteLater();
    }
    QWidget* body = nullptr;
    QList<QWidget*> actions;
    if (mode == Mode::Off) {
        body = new AiOffState;
    } else if (mode == Mode::Desk) {
        auto* row = new QWidget;
        auto* lay = ds::rowOf(row, 16);
        lay->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::xl);
        auto* side = new QWidget;
        side->setObjectName(QStringLiteral("ai-chats"));
        side->setFixedWidth(260);
        TourTarget::attach(side, QStringLiteral("ai-chats"));
        side_ = side;
        // The two side columns have fixed widths of 260 and 290, and the chat between them takes
        // the rest. Both sides are empty hosts that refreshSide() fills.
        lay->addWidget(side);
        lay->addWidget(chatPanel(), 1);
        auto* quota = new QWidget;
        quota->setObjectName(QStringLiteral("ai-quota"));
        quota->setFixedWidth(290);
        TourTarget::attach(quota, QStringLiteral("ai-quota"));
        quota_ = quota;
        lay->addWidget(quota);
        body = row;
    } else {
        auto* chats = new DsIconButton(QStringLiteral("chat_bubble_outline"), [this] { openChats(); });
        chats->setObjectName(QStringLiteral("ai-chats"));
        chats->setTip(aiT("aiChats"));
        // The tour key is the same one the desk gives its side column, so a tour step finds the
        // chats in both modes; here it can also open them.
        TourTarget::attach(chats, QStringLiteral("ai-chats"), {.onTap = [this] { openChats(); }});
        actions << chats;
        auto* box = new QWidget;
        auto* col = ds::column(box, 0);
        col->addWidget(conversationView(), 1);
        // The phone frame also serves windows just below the desk width, so the dock is held to
        // 860, the same limit as the conversation above it.
        auto* d = new Constrained(dock(false), 860);
        col->addWidget(d);
        body = box;
    }
    page_ = new SubPage({.title = aiT("aiTitle"), .subtitle = mode == Mode::Off ? QString() : quotaSubtitle(state_->_status),
                         .actions = actions, .body = body});
    host_->addWidget(page_);
    page_->show();
}

QWidget* AiScreen::chatPanel() {
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0);
    col->addWidget(chatHeader());
    auto* line = new PaintedBox([](QPainter& p, const QRectF& r) { p.fillRect(r, tk().line); });
    line->setFixedHeight(1);
    col->addWidget(line);
    col->addWidget(conversationView(), 1);
    col->addWidget(dock(true));
    auto* card = new DsCard(inner);
    card->setObjectName(QStringLiteral("aiChatCard"));
    // Without padding the dividing line reaches both edges of the card; the header, conversation
    // and dock bring their own margins.
    card->setPadding(0);
    return card;
}

QWidget* AiScreen::chatHeader() {
    auto* head = new QWidget;
    auto* row = ds::rowOf(head, 12);
    row->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::base);
    row->addWidget(new AiAvatar(40), 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    auto* tc = ds::column(texts, 2);
    tc->addWidget(aiLabel(aiTx("Zelmora yordamchisi", "Помощник Zelmora"), 16, 700, tk().text));
    // One line, cut with an ellipsis.
    tc->addWidget(new TextRuns({{aiTx("Savdo, foyda, qarzlar, ombor", "Продажи, прибыль, долги, склад"), DsType::font(13, 400), tk().muted}}));
    row->addWidget(texts, 1);
    auto* tg = new QWidget;
    tg->setObjectName(QStringLiteral("aiHeaderTgSlot"));
    // The slot gets its layout now because refreshHeaderTelegram() uses it without making one.
    auto* tl = ds::rowOf(tg, 0);
    Q_UNUSED(tl);
    headerTg_ = tg;
    row->addWidget(tg, 0, Qt::AlignVCenter);
    return head;
}

void AiScreen::refreshHeaderTelegram() {
    if (!headerTg_) return;
    const AiScreenState& s = *state_;
    const int last = s._lastAnswer();
    // The first test matters when there is no answer: an unset index of -1 on both sides would
    // otherwise compare as sent.
    const bool sent = last != -1 && last == s._sentIndex;
    // The answer's text is not part of the key. While it streams the button has no handler, and
    // the end of streaming changes the key, so the button that can be tapped is made with the
    // finished text.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(last).arg(sent).arg(s._streaming).arg(I18n::lang());
    if (key == headerKey_) return;
    headerKey_ = key;
    auto* lay = headerTg_->layout();
    while (QLayoutItem* it = lay->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    if (last == -1) return;
    const QString text = shownMessages(s._messages).value(last).text();
    auto* b = new DsButton(sent ? aiT("aiTgDone") : aiTx("Telegramga yubor", "В Telegram"), {}, DsButtonKind::outline);
    b->setObjectName(QStringLiteral("aiHeaderTelegram"));
    b->setButtonHeight(40);
    b->setIcon(sent ? QStringLiteral("check") : QStringLiteral("send"));
    if (!s._streaming) {
        // The handler holds the state through a guarded pointer and has its own copy of the text,
        // so it does not depend on the message list at the time of the tap.
        QPointer<AiScreenState> st(state_);
        b->setOnTap([st, text, last] {
            if (st) async::detach(st->_sendToTelegram(text, last), QStringLiteral("ai telegram"));
        });
    }
    lay->addWidget(b);
    b->show();
}

QWidget* AiScreen::conversationView() {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("aiColumn"));
    auto* lay = ds::column(column, 12, QMargins(16, 16, 16, 16));
    // The stretch stays the last entry, since items are inserted before it. It takes up spare
    // height, so a short conversation sits at the top.
    lay->addStretch(1);
    column_ = column;
    columnLay_ = lay;
    QWidget* inner = column;
    if (mode_ == Mode::Phone) inner = new Constrained(column, 860);
    auto* scroll = verticalScroller(nullptr, inner);
    scroll->setObjectName(QStringLiteral("aiConversation"));
    scroll_ = scroll;
    // A new frame starts without following the end until toEnd asks for it.
    followEnd_ = false;
    // A jump to the end holds while the content settles its height, until the user scrolls away.
    QScrollBar* bar = scroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        // While following, growth of the content moves the view along. The bar is compared because
        // the scroller of an earlier frame may live a little longer and must not move the new one.
        if (followEnd_ && scroll_ && scroll_->verticalScrollBar() == bar) setScroll(max);
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) {
        // Moves made by setScroll() are skipped, so what remains counts as the user scrolling.
        // Within one pixel of the end still counts as being at the end.
        if (!settingScroll_ && v < bar->maximum() - 1) followEnd_ = false;
    });
    return scroll;
}

QWidget* AiScreen::makeItem(const QString& key) {
    const AiScreenState& s = *state_;
    // The kind of item is read from the part before the first bar; the rest of the key exists to
    // notice changes and is not parsed.
    const QString head = key.section(QLatin1Char('|'), 0, 0);
    if (head == QLatin1String("intro")) {
        auto* content = new QWidget;
        auto* col = ds::column(content, 4, QMargins(14, 10, 14, 10));
        col->addWidget(aiLabel(aiT("aiHello"), 16, 700, tk().text, true));
        col->addWidget(aiLabel(aiT("aiHint"), 14, 400, tk().muted, true));
        QWidget* w = assistantWrap(content, true);
        w->setObjectName(QStringLiteral("ai-intro"));
        TourTarget::attach(w, QStringLiteral("ai-intro"));
        return w;
    }
    if (head == QLatin1String("typing")) return typing();
    if (head.startsWith(QLatin1String("draft-"))) {
        // "draft-" is six characters long, so "draft-12" leaves the id 12; "price-" has the same
        // length and is cut the same way.
        const int64_t id = head.mid(6).toLongLong();
        for (const DraftCard& c : s._drafts)
            if (c.draftId == id) {
                QPointer<AiScreenState> st(state_);
                auto* w = new AiDraftCard(c.draftId, c.items, [st](const QString& text) {
                    if (st) st->_draftDone(text);
                });
                w->setObjectName(head);
                return w;
            }
        // An id no longer in the state still yields an empty widget, because refreshConversation()
        // inserts and shows the result without checking it.
        return new QWidget;
    }
    if (head.startsWith(QLatin1String("price-"))) {
        const int64_t id = head.mid(6).toLongLong();
        for (const PriceCard& c : s._prices)
            if (c.draftId == id) {
                QPointer<AiScreenState> st(state_);
                auto* w = new AiPriceCard(
                    c.draftId, c.note, c.count, c.items,
                    [st, id] {
                        // The card goes through the state to be closed: it reports its id, and the
                        // guarded pointer covers a reply that arrives after the state is gone.
                        if (st) st->priceClosed(id);
                    },
                    [st](int64_t applied) {
                        if (st) st->priceApplied(applied);
                    });
                w->setObjectName(head);
                return w;
            }
        return new QWidget;
    }
    // "m<position>"
    const int pos = head.mid(1).toInt();
    const QList<AiMessage> shown = shownMessages(s._messages);
    return bubble(shown.value(pos), pos);
}

QWidget* AiScreen::assistantWrap(QWidget* content, bool first) {
    const bool desk = mode_ == Mode::Desk;
    // The frame paints the bubble for assistant content. On the desk the small corner is at the
    // bottom left; on the phone it is at the top left, beside the avatar.
    auto* frame = new PaintedBox([desk](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(aiBubblePath(r, desk ? Qt::BottomLeftCorner : Qt::TopLeftCorner), desk ? tk().surface2 : tk().surface);
    });
    auto* fl = ds::column(frame, 0);
    fl->addWidget(content);
    // The greeting's wrapping lines take the frame's whole width.
    if (desk) return new AiSideRow(frame, false, 0.78, 0, first);
    // The cap of 664 is 620 for the bubble plus 44 for the avatar: 34 wide with a gap of 10. The
    // greeting fills that width and has the twinkling avatar.
    return new AiSideRow(aiWithAvatar(frame, first), false, 1.0, 620 + 44, first);
}

QWidget* AiScreen::imagesView(const QStringList& images, bool user) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("aiImages"));
    // Makes one tap handler per picture, with its own copy of the reference, so the handler does
    // not rely on the list passed in.
    auto open = [this](const QString& ref) { return [this, ref] { openZoom(ref); }; };
    if (images.size() == 1) {
        // A single picture keeps its shape: AiImage shrinks its own box from 260 by 260 once the
        // size is known. The stretch on the other side holds it at the speaker's side.
        auto* img = new AiImage(images.first(), AiImage::Fit::Contain, 260, 260);
        img->onTap = open(images.first());
        auto* row = ds::rowOf(box, 0);
        if (user) row->addStretch(1);
        row->addWidget(img);
        if (!user) row->addStretch(1);
        return box;
    }
    auto* row = ds::rowOf(box, 0);
    auto* wrap = new QWidget;
    auto* flow = new FlowLayout(wrap, 8);
    for (const QString& ref : images) {
        auto* img = new AiImage(ref, AiImage::Fit::Cover, 84, 104);
        img->onTap = open(ref);
        flow->addWidget(img);
    }
    // As wide as its thumbnails (three a line on the phone, four on the desk), at its side.
    const int perLine = std::min(int(images.size()), mode_ == Mode::Desk ? 4 : 3);
    // Thumbnails are 84 wide with gaps of 8, so two need 176, three 268 and four 360. The fixed
    // width makes the flow break after perLine pictures and lets the stretch push the block to its
    // side.
    wrap->setFixedWidth(perLine * 84 + (perLine - 1) * 8);
    if (user) row->addStretch(1);
    row->addWidget(wrap, 0);
    if (!user) row->addStretch(1);
    return box;
}

QWidget* AiScreen::bubble(const AiMessage& m, int position) {
    const AiScreenState& s = *state_;
    const bool desk = mode_ == Mode::Desk;
    const bool user = m.role() == QLatin1String("user");
    const QStringList images = imagesOf(m);
    // User messages leave early with pictures above a coloured bubble on the right. Assistant
    // messages gather pictures, text and button in one content widget, which assistantWrap()
    // frames.
    auto* box = new QWidget;
    auto* col = ds::column(box, 6);
    if (user) {
        if (!images.isEmpty()) col->addWidget(imagesView(images, true));
        if (!m.text().isEmpty()) {
            auto* text = new AiTextBubble({{m.text(), false}}, Qt::white, tk().accent, Qt::BottomRightCorner);
            col->addWidget(new AiSideRow(text, true, desk ? 0.7 : 0.8));
        }
        return box;
    }
    auto* content = new QWidget;
    auto* cc = ds::column(content, 8);
    if (!images.isEmpty()) cc->addWidget(imagesView(images, false));
    if (!m.text().isEmpty()) {
        // Transparent, since the frame from assistantWrap() already paints the bubble behind it.
        // The text goes through _md() to get its bold runs, while a user's text is shown as typed.
        auto* text = new AiTextBubble(_md(m.text()), tk().text, Qt::transparent, Qt::BottomLeftCorner);
        cc->addWidget(text);
    }
    // On the desk the header holds this button for the last answer, so it is drawn under answers
    // on the phone alone. The condition has to match tgShown in refreshConversation(), or the
    // button would not be redrawn after sending.
    if (!desk && m.text().size() > 40) {
        const bool sent = position == s._sentIndex;
        auto* b = new DsButton(sent ? aiT("aiTgDone") : aiT("aiToTelegram"), {}, DsButtonKind::outline);
        b->setObjectName(QStringLiteral("aiTelegram"));
        b->setButtonHeight(36);
        b->setIcon(sent ? QStringLiteral("check") : QStringLiteral("send"));
        const QString text = m.text();
        QPointer<AiScreenState> st(state_);
        b->setOnTap([st, text, position] {
            if (st) async::detach(st->_sendToTelegram(text, position), QStringLiteral("ai telegram"));
        });
        auto* br = new QWidget;
        auto* brl = ds::rowOf(br, 0);
        brl->setContentsMargins(theme::space::md, 0, theme::space::md, theme::space::md);
        brl->addWidget(b);
        brl->addStretch(1);
        cc->addWidget(br);
    }
    col->addWidget(assistantWrap(content, false));
    return box;
}

QWidget* AiScreen::typing() {
    auto* content = new QWidget;
    auto* row = ds::rowOf(content, 10);
    row->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
    auto* dots = new TypeDots(tk().accent);
    dots->setObjectName(QStringLiteral("pcType"));
    row->addWidget(dots, 0, Qt::AlignVCenter);
    if (!state_->_tool.isEmpty()) {
        const QString key = QStringLiteral("tool_") + state_->_tool;
        QString text = i18n::t(key);
        // The lookup returning the key itself is taken to mean that there is no wording for the
        // tool.
        if (text == key) text = aiT("aiToolWorking");  // a tool this build has no words for
        auto* tool = aiLabel(text, 13, 500, tk().muted);
        tool->setObjectName(QStringLiteral("aiTool"));
        row->addWidget(tool, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    QWidget* w = assistantWrap(content, false);
    w->setObjectName(QStringLiteral("aiTyping"));
    return w;
}

void AiScreen::refreshConversation() {
    // Without a conversation in the frame there is no column to fill.
    if (!columnLay_) return;
    const AiScreenState& s = *state_;
    const QList<AiMessage> shown = shownMessages(s._messages);
    const Placement pl = place(int(shown.size()), s._drafts, s._prices);
    QStringList keys;
    const QString mode = mode_ == Mode::Desk ? QStringLiteral("d") : QStringLiteral("p");
    // The greeting stands for an empty conversation. Its key holds mode and language, so a change
    // of either remakes it.
    if (s._messages.isEmpty()) keys << QStringLiteral("intro|") + mode + I18n::lang();
    auto cardKeys = [&](const QList<int>& drafts, const QList<int>& prices) {
        // A card's key is just its kind and id. Nothing else that changes may enter it, or the
        // card would be remade and lose its page, its busy state and its decision.
        for (int i : drafts) keys << QStringLiteral("draft-%1").arg(s._drafts[i].draftId);
        for (int i : prices) keys << QStringLiteral("price-%1").arg(s._prices[i].draftId);
    };
    cardKeys(pl.headDrafts, pl.headPrices);
    for (int i = 0; i < shown.size(); ++i) {
        const AiMessage& m = shown[i];
        const bool tgShown = mode_ == Mode::Phone && m.role() != QLatin1String("user") && m.text().size() > 40;
        // Whatever changes a message's look goes into its key: mode, side, sent mark, pictures and
        // text. The strings are filled in by a single arg call, so a "%1" inside a message is not
        // taken for a placeholder. The sent mark is "-" where no button is drawn, so sending does
        // not remake the other messages.
        keys << QStringLiteral("m%1|%2|%3|%4|%5|%6")
                    .arg(i)
                    .arg(mode, m.role() == QLatin1String("user") ? QStringLiteral("u") : QStringLiteral("a"),
                         tgShown ? QString::number(i == s._sentIndex) : QStringLiteral("-"), imagesOf(m).join(QLatin1Char(' ')), m.text());
        cardKeys(pl.drafts[i], pl.prices[i]);
    }
    cardKeys(pl.tailDrafts, pl.tailPrices);
    // The running tool is part of the key, so the typing row is remade when the assistant moves on
    // to another one.
    if (s._streaming) keys << QStringLiteral("typing|") + mode + s._tool;

    // Items whose key is unchanged are kept: a streamed piece remakes only the answer.
    QHash<QString, QPointer<QWidget>> old;
    for (auto& [k, w] : items_) old.insert(k, w);
    QList<std::pair<QString, QPointer<QWidget>>> next;
    for (const QString& k : keys) {
        // Taking the widget out of old marks it as used; what is left afterwards is no longer
        // wanted. A kept widget is tried first, then a card stashed by buildFrame(), and only then
        // is a new one made.
        QPointer<QWidget> w = old.take(k);
        if (!w) w = cardStash_.take(k);
        if (!w) w = makeItem(k);
        next.append({k, w});
    }
    for (auto it = old.begin(); it != old.end(); ++it)
        if (it.value()) {
            // Hidden at once so that it stops taking space in the column, although its deletion
            // waits for the event loop.
            it.value()->hide();
            it.value()->deleteLater();
        }
    for (auto it = cardStash_.begin(); it != cardStash_.end(); ++it)
        if (it.value()) it.value()->deleteLater();
    // A card still in the stash has no key in the current state, for example after a switch to
    // another chat, so it is not kept for later.
    cardStash_.clear();
    // Kept widgets leave the layout first; inserting at position i then gives the order of the
    // keys even if items moved.
    for (auto& [k, w] : next) columnLay_->removeWidget(w);
    for (int i = 0; i < next.size(); ++i) {
        // Inserting from the front leaves the closing stretch behind the items.
        columnLay_->insertWidget(i, next[i].second);
        next[i].second->show();  // at once, not on the next turn: the scroll extent follows now
    }
    items_ = next;
}

QWidget* AiScreen::dock(bool wide) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("aiDock"));
    auto* col = ds::column(box, 8, wide ? QMargins(16, 8, 16, 16) : QMargins(12, 6, 12, 12));
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("aiDockTop"));
    // The empty layout is made here because refreshDockTop() expects to find one and fills it with
    // chips, the warning and photos.
    ds::column(top, 8);
    dockTop_ = top;
    col->addWidget(top);
    col->addWidget(inputBar(wide));
    return box;
}

QWidget* AiScreen::inputBar(bool wide) {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("ai-bar"));
    auto* row = ds::rowOf(bar, 8);
    auto* photo = new DsIconButton(QStringLiteral("camera"), [this] { async::detach(state_->_pickPhotos(), QStringLiteral("ai photos")); });
    photo->setObjectName(QStringLiteral("ai-photo"));
    photo->setTip(aiT("aiPhoto"));
    TourTarget::attach(photo, QStringLiteral("ai-photo"));
    photoBtn_ = photo;
    auto* input = new AiInput;
    input_ = input;
    input->onSubmit = [this] {
        // The text is read from the field at the moment of sending. The state decides whether it
        // may be sent, since Enter does not look at the send button.
        if (input_) async::detach(state_->_send(input_->toPlainText()), QStringLiteral("ai send"));
    };
    connect(input, &QPlainTextEdit::textChanged, this, [this] {
        // Skipped while rebuild() writes the state's text into the field. The user's typing is
        // passed to the state, and the send button follows on the same keystroke.
        if (syncingInput_ || !input_) return;
        state_->setInput(input_->toPlainText());
        refreshSend();
    });
    auto* send = new AiSendButton(wide);
    send_ = send;
    send->setOnTap([this] {
        if (input_) async::detach(state_->_send(input_->toPlainText()), QStringLiteral("ai send"));
    });
    // Made inactive; refreshSend() switches it on when there is something to send. The phone's
    // radius of 22 is half the button's 44, matching its circle.
    auto* glow = new Ping(send, {.radius = wide ? 14.0 : 22.0, .active = false, .spec = wide ? Glows::pcPing() : Glows::a2Ping()});
    sendGlow_ = glow;
    TourTarget::attach(send, QStringLiteral("ai-send"));
    QWidget* field = input;
    if (wide) {
        auto* fieldBox = new PaintedBox([](QPainter& p, const QRectF& r) {
            ds::paintOutlinedBox(p, r.toRect(), tk().surface, tk().line, 14);
        });
        auto* fl = ds::column(fieldBox, 0, QMargins(6, 2, 6, 2));
        fl->addWidget(input);
        field = fieldBox;
        // Aligned to the bottom, so the buttons stay beside the last line while the field grows
        // upward to four lines.
        row->addWidget(photo, 0, Qt::AlignBottom);
        row->addWidget(field, 1, Qt::AlignBottom);
        row->addWidget(glow, 0, Qt::AlignBottom);
    } else {
        auto* glass = new PaintedBox([](QPainter& p, const QRectF& r) {
            ds::paintOutlinedBox(p, r.toRect(), tk().glassFill, tk().hairline, 24);
        });
        auto* gl = ds::rowOf(glass, 6);
        gl->setContentsMargins(theme::space::xs, theme::space::xs, theme::space::xs, theme::space::xs);
        gl->addWidget(photo, 0, Qt::AlignBottom);
        gl->addWidget(input, 1, Qt::AlignBottom);
        gl->addWidget(glow, 0, Qt::AlignBottom);
        row->addWidget(glass, 1);
    }
    TourTarget::attach(bar, QStringLiteral("ai-bar"),
                       {.read = [this] { return input_ ? input_->toPlainText() : QString(); },
                        .write = [this](const QString& v) {
                            // Writing through the field fires textChanged, so the state and the
                            // send button learn about it as they do with typing.
                            if (input_) input_->setPlainText(v);
                        }});
    return bar;
}

void AiScreen::refreshSend() {
    const AiScreenState& s = *state_;
    // A plain cast, as the class has no Q_OBJECT for qobject_cast to use. It holds because
    // inputBar() is what sets send_, and it puts an AiSendButton there.
    if (auto* b = static_cast<AiSendButton*>(send_.data())) b->setOn(s.canSend());
    if (auto* g = qobject_cast<GlowPulse*>(sendGlow_.data())) g->setLoopEnabled(s.canSend());
    // The camera button is filled while photos are waiting to be sent with the question.
    if (auto* p = qobject_cast<DsIconButton*>(photoBtn_.data())) p->setFilled(!s._photos.isEmpty());
}

void AiScreen::refreshDockTop() {
    if (!dockTop_) return;
    const AiScreenState& s = *state_;
    const QString level = s._quotaLevel();
    // A warning needs a known status, a level other than "ok", and that the user has not closed
    // it. Later code reads s._status on the strength of this.
    const bool warn = s._status && level != QLatin1String("ok") && !s._warnClosed;
    const QString type = session::shopType.value_or(QStringLiteral("oziq"));
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(s._streaming)
                            .arg(warn ? level + QString::number(s._status->askedToday()) + QLatin1Char('/') + QString::number(s._status->leftToday().value_or(0)) : QString())
                            .arg(type, I18n::lang(), s._photos.join(QLatin1Char(' ')))
                            .arg(mode_ == Mode::Desk);
    // Streaming calls this for each change of the state. Leaving early keeps the same chips,
    // banner and photo strip, including how far they were scrolled.
    if (key == dockTopKey_) return;
    dockTopKey_ = key;
    auto* lay = static_cast<QVBoxLayout*>(dockTop_->layout());
    while (QLayoutItem* it = lay->takeAt(0)) {
        if (it->widget()) {
            // Hidden now and deleted later, because the close button or chip whose tap led here
            // may be among these widgets.
            it->widget()->hide();
            it->widget()->deleteLater();
        }
        delete it;
    }
    // Suggestions would send a new question, so they are left out while an answer is still
    // arriving.
    if (!s._streaming) {
        auto* row = new DsChipRow;
        row->setObjectName(QStringLiteral("ai-sugg"));
        for (const auto& [labelKey, question] : chips(type)) {
            QPointer<AiScreenState> st(state_);
            // A copy of its own for the handler, which runs after the list of chips is gone.
            const QString q = question;
            auto* chip = new DsChip(i18n::t(labelKey), false, [st, q] {
                if (st) async::detach(st->_send(q), QStringLiteral("ai chip"));
            });
            chip->setObjectName(QStringLiteral("aiChip-") + labelKey);
            chip->setChipHeight(36);
            row->addChild(chip);
        }
        TourTarget::attach(row, QStringLiteral("ai-sugg"));
        lay->addWidget(row);
        row->show();
    }
    // A used-up quota gets the stronger tone and a fixed sentence; a low one names the percentage
    // and the questions left.
    if (warn) {
        const bool out = level == QLatin1String("out");
        const QString text = out ? aiT("aiWarnOut")
                                 : i18n::t(QStringLiteral("aiWarnLow"), {{QStringLiteral("p"), QString::number(warnPercent(*s._status))},
                                                                        {QStringLiteral("n"), QString::number(s._status->leftToday().value_or(0))}});
        QPointer<AiScreenState> st(state_);
        auto* banner = new DsBanner(text, {.tone = out ? QStringLiteral("bad") : QStringLiteral("warn"), .onClose = [st] {
                                               if (st) st->closeWarning();
                                           }});
        banner->setObjectName(QStringLiteral("aiWarn"));
        lay->addWidget(banner);
        banner->show();
    }
    if (!s._photos.isEmpty()) {
        auto* strip = new PaintedBox([](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(r, theme::radius::xxl, theme::radius::xxl);
            p.fillPath(path, tk().surface2);
        });
        strip->setObjectName(QStringLiteral("aiPhotoStrip"));
        auto* sl = ds::rowOf(strip, 10);
        sl->setContentsMargins(theme::space::sm, theme::space::sm, theme::space::sm, theme::space::sm);
        auto* thumbs = new QWidget;
        auto* tl = ds::rowOf(thumbs, 8);
        for (int i = 0; i < s._photos.size(); ++i) {
            auto* holder = new QWidget;
            // The holder is 4 larger than the 52 picture. With the picture at (0, 4) and the
            // remove button of 22 at x = 34, the button ends at 56 and stands out 4 beyond the
            // picture's top right corner.
            holder->setFixedSize(56, 56);
            auto* img = new AiImage(s._photos[i], AiImage::Fit::Cover, 52, 52, holder);
            img->move(0, 4);
            const QString ref = s._photos[i];
            img->onTap = [this, ref] { openZoom(ref); };
            auto* rm = new DsIconButton(QStringLiteral("close"), {}, holder);
            rm->setObjectName(QStringLiteral("aiPhotoRemove"));
            rm->setFixedSize(22, 22);
            rm->move(34, 0);
            QPointer<AiScreenState> st(state_);
            // The handler keeps a position, not a reference. That works because the photos are
            // part of dockTopKey_: a changed list remakes the strip with new positions.
            rm->setOnTap([st, i] {
                if (st) st->removePhoto(i);
            });
            tl->addWidget(holder);
        }
        auto* scroller = new QScrollArea;
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidget(thumbs);
        // The row of thumbnails keeps its natural width, so many photos scroll sideways instead of
        // being squeezed.
        scroller->setWidgetResizable(false);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setFixedHeight(60);
        // Not wider than the thumbnails, so with few photos the hint stands next to them instead
        // of after an empty gap.
        scroller->setMaximumWidth(thumbs->sizeHint().width() + 4);
        scroller->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
        sl->addWidget(scroller, 1);
        auto* hint = aiLabel(photoHint(int(s._photos.size())), 13, 500, tk().muted, true);
        hint->setObjectName(QStringLiteral("aiPhotoHint"));
        sl->addWidget(hint, 1);
        QPointer<AiScreenState> st(state_);
        auto* clear = new DsIconButton(QStringLiteral("close"), [st] {
            if (st) st->clearPhotos();
        });
        clear->setObjectName(QStringLiteral("aiPhotoClear"));
        clear->setTip(aiT("cancel"));
        sl->addWidget(clear, 0, Qt::AlignVCenter);
        lay->addWidget(strip);
        strip->show();
    }
}

void AiScreen::refreshSide() {
    const AiScreenState& s = *state_;
    // Without a known daily limit there is nothing to measure against, so the quota column is
    // hidden and the chat takes its room.
    const bool quotaOn = s._status && s._status->dailyLimit() > 0;
    if (quota_) quota_->setVisible(quotaOn);
    QStringList parts;
    // The list is compared by id, title and time of change, so a renamed or newly used chat
    // refreshes the panel. The open chat, the language and the whole status join the key below.
    for (const AiChatRow& c : s._chats) parts << QString::number(c.i("id")) + c.s("title") + c.s("updated_at");
    parts << QString::number(s._chatId.value_or(-1)) << I18n::lang();
    if (s._status) parts << QString::fromStdString(s._status->map().dump());
    const QString key = parts.join(QLatin1Char('\n'));
    if (key == sideKey_) return;
    sideKey_ = key;
    auto refill = [](QWidget* host, QWidget* content) {
        // A widget holds one layout at a time, so the old one must go before ds::column() installs
        // the next. Deleting it leaves its widgets in place, which is why they are removed
        // separately.
        delete host->layout();
        for (QWidget* c : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden at once, so the old content does not show through beside the new until it is
            // deleted.
            c->hide();
            c->deleteLater();
        }
        auto* l = ds::column(host, 0);
        l->addWidget(content, 1);
        content->show();
    };
    if (side_) refill(side_, sidePanelContent());
    // A hidden quota column is not filled. When a limit appears the status text changes, and with
    // it the key, so the column is filled then.
    if (quota_ && quotaOn) refill(quota_, quotaAsideContent());
}

void AiScreen::openZoom(const QString& ref) {
    Navigator* nav = Navigator::of(this);
    // Without a navigator above this screen there is nowhere to show the page, so the tap does
    // nothing.
    if (!nav) return;
    auto* page = new AiZoomPage(ref);
    // The photo covers the whole area. Its page closes itself on a mouse release, so it needs no
    // close button.
    nav->openModal(page, {.name = QStringLiteral("aiZoom"), .barrier = Qt::black, .dismissible = true,
                          .place = [](const QSize& area, QWidget*) { return QRect(QPoint(0, 0), area); }});
}

bool AiScreen::eventFilter(QObject* o, QEvent* e) { return QWidget::eventFilter(o, e); }

void AiScreen::setScroll(int value) {
    if (!scroll_) return;
    // The bar emits valueChanged inside setValue(), so the flag around the call is enough to tell
    // the screen's own moves from the user's. Code here that moves the conversation should come
    // through this method, or followEnd_ would be dropped.
    settingScroll_ = true;
    scroll_->verticalScrollBar()->setValue(value);
    settingScroll_ = false;
}
