/*
 * Builds the onboarding checklist and the small widgets in onb_parts: a spinner, a glyph tile, a
 * width-limited column and scrollers. The OnbChecklist constructor turns each item into a row with
 * an OnbCheck mark, a title, an optional subtitle and, outside the compact style, a status pill.
 * At most one row is current, as picked by onb_intro::currentIndex, and done takes precedence over
 * current in both mark and pill. Each row also carries a property through which accessibility
 * tools see it as a check box.
 */
#include "screens/onboarding/onb_checklist.h"

#include "core/i18n.h"
#include "screens/onboarding/onb_kit.h"
#include "ui/anim/anim.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf_decor.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The property does two jobs: its presence marks a widget as a checklist row, and its value says
// whether the step is done.
const char* const kCheckRow = "onbCheckRow";

// A checklist row reads as a check box, checked when its step is done.
class CheckRowAccessible : public QAccessibleWidget {
public:
    explicit CheckRowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::CheckBox, w->accessibleName()) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Read from the property on each query, so a later change of the property is announced
        // without a new interface.
        s.checked = widget()->property(kCheckRow).toBool();
        return s;
    }
};

QAccessibleInterface* checkRowFactory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    // isValid tells a row that is not done (property false) from a widget that has no such
    // property. Returning null leaves other widgets to Qt's remaining factories and its default.
    if (!w || !w->property(kCheckRow).isValid()) return nullptr;
    return new CheckRowAccessible(w);
}

// The property is set before the name because naming a widget raises an accessibility event, and
// Qt caches the interface it creates. One created before the mark existed would stay a plain
// widget's.
void markCheckRow(QWidget* w, const QString& name, bool checked) {
    // The static initialiser registers the factory once, when the first row is marked.
    static const bool installed = [] {
        QAccessible::installFactory(checkRowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    w->setProperty(kCheckRow, checked);
    w->setAccessibleName(name);
}

// The row's background: a bordered box in the compact style, a plain row otherwise.
class RowBox : public QWidget {
public:
    RowBox(bool boxed, bool current, QWidget* parent = nullptr) : QWidget(parent), boxed_(boxed), current_(current) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!boxed_) return;
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(current_ ? t.accent : t.line, 1));
        p.setBrush(current_ ? t.accentSoft : t.surface);
        // The half-pixel inset puts the 1 px border on pixel centres, so it stays crisp and is not
        // clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    }

private:
    bool boxed_, current_;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tk(this).line); }
};

// The mark's disc: filled, bordered in the accent or in the line colour.
class CheckDisc : public QWidget {
public:
    CheckDisc(bool done, bool active, int size, QWidget* parent = nullptr)
        : QWidget(parent), done_(done), active_(active) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of the 2 px pen falls outside the ellipse, so a 1 px inset keeps it whole: at size
        // 28 the ellipse is 26 wide and its ring reaches exactly 28.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (done_) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.ok);
        } else {
            p.setPen(QPen(active_ ? t.accent : t.line, 2));
            p.setBrush(Qt::NoBrush);
        }
        p.drawEllipse(r);
    }

private:
    bool done_, active_;
};

} // namespace

// ---- OnbCheck ------------------------------------------------------------------------

OnbCheck::OnbCheck(bool done, bool active, int size, QWidget* parent)
    : QWidget(parent), done_(done), active_(active), size_(size) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* disc = new CheckDisc(done, active && !done, size);
    if (done) {
        auto* holder = new QHBoxLayout(disc);
        holder->setContentsMargins(0, 0, 0, 0);
        const double mark = size * 0.5;
        // The tick takes half the disc and its stroke grows with it, but never below 1.6: size 22
        // gives 2.0, while 11 would give 1.0 and is raised to 1.6.
        auto* check = DrawLoop::check(Qt::white, mark, std::max(1.6, size / 11.0), DrawLoop::obCheck());
        holder->addWidget(check, 0, Qt::AlignCenter);
    }
    // A ping surrounds only a mark that is active and not done, and it then stands in the layout
    // in place of the bare disc it wraps.
    if (active && !done) {
        auto* ping = new Ping(disc, {.radius = size / 2.0, .spec = Glows::a2Ping()});
        ping_ = ping;
        lay->addWidget(ping, 0, Qt::AlignCenter);
    } else {
        lay->addWidget(disc, 0, Qt::AlignCenter);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Nothing is painted here; the disc, the tick and the ping are child widgets that draw themselves.
void OnbCheck::paintEvent(QPaintEvent*) {}

// ---- OnbChecklist -----------------------------------------------------------------------

QString OnbChecklist::pillFor(const OnbCheckItem& item, bool current) {
    if (item.done) return i18n::tx(QStringLiteral("Bajarildi"), QString::fromUtf8("Готово"));
    if (current) return i18n::t(QStringLiteral("tourNext"));
    return i18n::tx(QStringLiteral("Ixtiyoriy"), QString::fromUtf8("По желанию"));
}

// Asks the accessibility layer instead of reading the property, so the answer also covers the
// factory and the role. A row without an interface counts as not checked.
bool OnbChecklist::announcedChecked(const QWidget* row) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(row));
    return a && a->role() == QAccessible::CheckBox && a->state().checkable && a->state().checked;
}

OnbChecklist::OnbChecklist(QList<OnbCheckItem> items, bool compact, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), compact_(compact) {
    setObjectName(QStringLiteral("onbChecklist"));
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(compact ? theme::space::sm : 0);
    // Uses items_, because the parameter items was moved from in the initialiser list.
    const int current = onb_intro::currentIndex(items_);
    for (int i = 0; i < items_.size(); ++i) {
        const OnbCheckItem& it = items_[i];
        const bool cur = i == current;
        // Dividers go between rows only, so three rows get two; the compact style separates its
        // boxes by spacing instead.
        if (!compact && i > 0) col->addWidget(new Divider);
        auto* row = new RowBox(compact, cur);
        row->setObjectName(QStringLiteral("onbCheckRow%1").arg(i));
        markCheckRow(row, it.title, it.done);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(compact ? theme::space::base : theme::space::hair, compact ? theme::space::md : theme::space::base, compact ? theme::space::base : theme::space::hair, compact ? theme::space::md : theme::space::base);
        h->setSpacing(theme::space::base);
        auto* check = new OnbCheck(it.done, cur, compact ? 22 : 28);
        h->addWidget(check);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(theme::space::hair);
        auto* title = new DsElidedText(it.title, DsType::text(compact ? 14 : 15, {.color = t.text, .weight = 600}));
        texts->addWidget(title);
        if (!it.subtitle.isEmpty()) {
            auto* sub = new DsElidedText(it.subtitle, DsType::text(compact ? 12 : 13, {.color = t.muted}));
            // Numbered by row, not by subtitle: if row 0 has none, the first subtitle is still
            // onbCheckSub1.
            sub->setObjectName(QStringLiteral("onbCheckSub%1").arg(i));
            texts->addWidget(sub);
        }
        h->addLayout(texts, 1);
        QString pill;
        if (!compact) {
            pill = pillFor(it, cur);
            QColor bg = t.surface2, fg = t.muted;
            if (it.done) {
                bg = t.okSoft;
                fg = t.okStrong;
            } else if (cur) {
                bg = t.accent;
                fg = Qt::white;
            }
            h->addWidget(new OnbPill(pill, bg, fg), 0, Qt::AlignVCenter);
        }
        col->addWidget(row);
        // The three lists grow together, so one index reaches a row, its mark and its pill text.
        // In the compact style the pill text is empty but still added to keep them aligned.
        rows_ << row;
        checks_ << check;
        pills_ << pill;
    }
}

// ---- shared pieces --------------------------------------------------------------------

namespace onb_parts {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("onbSpinner"));
    setFixedSize(size, size);
    loop_ = new anim::Loop(this, 900ms, [this](double t) {
        t_ = t;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tk(this).accent, 2.6, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign turns
    // the 270-degree arc clockwise. At t_ = 0.25 the start is -1440, or -90 degrees.
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), int(-t_ * 360 * 16), 270 * 16);
}

GlyphTile::GlyphTile(const QString& glyph, int size, const QColor& fill, const QColor& ink, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), fill_(fill), ink_(ink) {
    setFixedSize(size, size);
}

void GlyphTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), size_ * 0.3, size_ * 0.3);
    glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(glyph_), size_ * 0.5, ink_);
}

// There is no layout here: the child is reparented, and so owned, by the column, and resizeEvent
// alone places it. The child must not be null.
Column::Column(QWidget* child, int maxWidth, const QMargins& margins, QWidget* parent)
    : QWidget(parent), child_(child), max_(maxWidth), m_(margins) {
    child_->setParent(this);
}

QSize Column::sizeHint() const {
    const QSize c = child_->sizeHint();
    // The limit applies to the child, with the margins added outside it: a 500 px child with a
    // limit of 400 and side margins of 16 asks for 432.
    return {std::min(c.width(), max_) + m_.left() + m_.right(), c.height() + m_.top() + m_.bottom()};
}

QSize Column::minimumSizeHint() const {
    const QSize c = child_->minimumSizeHint();
    return {std::min(c.width(), max_) + m_.left() + m_.right(), c.height() + m_.top() + m_.bottom()};
}

void Column::resizeEvent(QResizeEvent*) {
    const QRect inner = rect().marginsRemoved(m_);
    const int w = std::min(inner.width(), max_);
    // Centres the child in the space inside the margins. At width 600 with side margins of 16 and
    // a limit of 400, inner is 568 wide and the child starts at 16 + 84 = 100.
    child_->setGeometry(inner.x() + (inner.width() - w) / 2, inner.y(), w, inner.height());
}

QLabel* label(const QString& text, const DsTextStyle& style, bool wrap, QWidget* parent) {
    return ds::plainLabel(text, style, wrap, parent);
}

QScrollArea* scroller(QWidget* content, QWidget* parent) { return verticalScroller(parent, content); }

namespace {
class FitScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Asks for the content's full height, where QScrollArea would cap its own hint. Wrapped text
    // changes height with width, so the viewport's width is used when there is one.
    QSize sizeHint() const override {
        const QWidget* w = widget();
        if (!w) return QScrollArea::sizeHint();
        const int width = viewport()->width() > 0 ? viewport()->width() : w->sizeHint().width();
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        return {w->sizeHint().width(), h};
    }
    // The low minimum lets a layout squeeze the area below its content's height, at which point it
    // scrolls.
    QSize minimumSizeHint() const override { return {0, 80}; }
};
} // namespace

QScrollArea* fittedScroller(QWidget* content, QWidget* parent) {
    auto* s = new FitScroll(parent);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setWidgetResizable(true);
    s->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    s->viewport()->setAutoFillBackground(false);
    s->setWidget(content);
    // This has to follow setWidget, which turns the content's background fill on; set earlier, it
    // would be undone and the area would not be transparent.
    content->setAutoFillBackground(false);
    return s;
}

} // namespace onb_parts
