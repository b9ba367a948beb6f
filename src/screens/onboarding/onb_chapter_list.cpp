/*
 * Turns the tour's chapters and the set of completed ids into counts, texts and rows, and shows
 * them as a list with a progress card. The functions of the namespace work on what they are
 * handed, while the widgets below fetch the data from the controller and keep the results.
 * OnbChapterList::rebuild makes a whole new body each time, first from the constructor and then on
 * the controller's changed signal while the chapter list is the current phase. Taps go the other
 * way: buttons and rows call continueTour, startOver or startAt, which pass the request to the
 * controller. Texts are translated while a body is built, so they stay as they are until the next
 * rebuild.
 */
#include "screens/onboarding/onb_chapter_list.h"

#include "core/i18n.h"
#include "screens/onboarding/onb_state.h"

#include <algorithm>

namespace onb_chapter_list {

// Walks the chapters and not the set, so a completed id that matches no chapter counts for
// nothing. With chapters a, b, c and a and c completed, the result is total 3, done 2, remaining 1
// and next 1.
Summary summary(const QList<TourChapter>& chapters, const QSet<QString>& completed) {
    Summary s;
    s.total = int(chapters.size());
    for (int i = 0; i < chapters.size(); ++i) {
        if (completed.contains(chapters[i].id)) {
            ++s.done;
        } else {
            ++s.remaining;
            // Only the first gap is kept: once next holds an index, later open chapters leave it
            // alone.
            if (s.next < 0) s.next = i;
        }
    }
    s.remaining = std::max(0, s.remaining);
    return s;
}

QString progressText(const Summary& s) {
    const QString d = QString::number(s.done);
    const QString t = QString::number(s.total);
    return i18n::tx(d + QStringLiteral(" / ") + t + QStringLiteral(" bo'lim o'tildi"),
                    d + QStringLiteral(" / ") + t + QString::fromUtf8(" разделов пройдено"));
}

QString remainingText(const Summary& s) {
    const QString n = QString::number(s.remaining);
    return i18n::tx(QStringLiteral("~ ") + n + QStringLiteral(" daqiqa qoldi"),
                    QStringLiteral("~ ") + n + QString::fromUtf8(" мин осталось"));
}

// The cast comes before the division, as 3 / 10 in whole numbers would give 0 instead of 0.3. The
// test on total keeps an empty tour from dividing by zero.
double fill(const Summary& s) { return s.total > 0 ? double(s.done) / s.total : 0.0; }

// The summary is taken before the loop because a row's mark depends on which chapter is next in
// the whole list.
QList<Row> rows(const QList<TourChapter>& chapters, const QSet<QString>& completed, bool desk) {
    const Summary s = summary(chapters, completed);
    QList<Row> out;
    for (int i = 0; i < chapters.size(); ++i) {
        const TourChapter& c = chapters[i];
        Row r;
        // The index counts from 0 and is what startAt receives later; only the title shows it from
        // 1, so index 2 reads "3. ".
        r.index = i;
        r.glyph = c.glyph;
        r.title = QString::number(i + 1) + QStringLiteral(". ") + onb_chapters::tourText(c.title());
        const bool done = completed.contains(c.id);
        // Completion is tested first. At most one row becomes Next, since s.next is a single
        // index, and no row does when it is -1.
        r.mark = done ? RowMark::Done : i == s.next ? RowMark::Next : RowMark::Plain;
        // A completed row leaves steps empty, and OnbChapterRow then adds no second line of text.
        if (!done) {
            const QString n = QString::number(c.visibleSteps(desk).size());
            r.steps = i18n::tx(n + QStringLiteral(" qadam"), n + QString::fromUtf8(" шагов"));
        }
        out << r;
    }
    return out;
}

QString pillText(RowMark mark) {
    switch (mark) {
    case RowMark::Done: return i18n::tx(QString::fromUtf8("✓ O'tildi"), QString::fromUtf8("✓ Пройдено"));
    case RowMark::Next: return i18n::t(QStringLiteral("tourNext"));
    // A plain row falls through to the empty string, which OnbChapterRow takes as the sign to add
    // no pill.
    case RowMark::Plain: break;
    }
    return {};
}

void continueTour() { Onb::resumeTour(); }

void startOver() {
    // The marks go before the tour starts, so the new run begins with an empty set and not with
    // the chapters of the last one.
    Onb::instance().completed.clear();
    Onb::startTour(0);
}

void startAt(int index) { Onb::startTour(index); }

} // namespace onb_chapter_list

// ---- the views ------------------------------------------------------------------------

#include "screens/onboarding/onb_checklist.h"
#include "screens/onboarding/onb_kit.h"
#include "ui/anim/decor.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The progress bar: the track, the filled part in the success colour.
class ProgressBar : public QWidget {
public:
    // The clamp keeps the filled part from being drawn wider than the track, whatever fraction is
    // passed.
    explicit ProgressBar(double fraction, QWidget* parent = nullptr) : QWidget(parent), f_(std::clamp(fraction, 0.0, 1.0)) {
        setFixedHeight(8);
    }
    double fraction() const { return f_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r(rect());
        p.setBrush(t.surface2);
        p.drawRoundedRect(r, theme::radius::xs, theme::radius::xs);
        // At 0 only the track shows. A small fraction is widened to 8 pixels, the bar's height, so
        // that it stays visible: 0.02 of a 200 pixel bar would be 4 pixels and is drawn as 8.
        if (f_ > 0) {
            p.setBrush(t.ok);
            p.drawRoundedRect(QRectF(0, 0, std::max(8.0, r.width() * f_), r.height()), theme::radius::xs, theme::radius::xs);
        }
    }

private:
    double f_;
};

} // namespace

// ---- OnbChapterRow --------------------------------------------------------------------

OnbChapterRow::OnbChapterRow(const onb_chapter_list::Row& row, QWidget* parent)
    : QWidget(parent), row_(row), pill_(onb_chapter_list::pillText(row.mark)) {
    setObjectName(QStringLiteral("onbChapterRow%1").arg(row.index));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    onb_kit::markButton(this, row.title);
    const AppTokens& t = tk(this);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(theme::space::md, theme::space::sm, theme::space::md, theme::space::sm);
    h->setSpacing(theme::space::base);
    // The ink has to go with the fill that tileFill() picks for the same mark: white is meant for
    // the accent fill of the next chapter, so change the two together.
    QColor ink = t.muted;
    if (row.mark == onb_chapter_list::RowMark::Done) ink = t.okStrong;
    else if (row.mark == onb_chapter_list::RowMark::Next) ink = Qt::white;
    auto* tile = new onb_parts::GlyphTile(row.glyph, 38, tileFill(), ink);
    // The tile lets the mouse through, as do the texts and the pill below, so a click anywhere on
    // the row arrives at the row's own mouseReleaseEvent.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* title = new DsElidedText(row.title, DsType::text(15, {.color = t.text, .weight = 600}));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    if (!row.steps.isEmpty()) {
        auto* steps = new DsElidedText(row.steps, DsType::text(12, {.color = t.muted}));
        steps->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(steps);
    }
    // The texts take all the spare width, which pushes the pill to the right edge and leaves long
    // titles to be elided.
    h->addLayout(texts, 1);
    if (!pill_.isEmpty()) {
        const bool done = row.mark == onb_chapter_list::RowMark::Done;
        auto* pill = new OnbPill(pill_, done ? t.okSoft : t.accent, done ? t.okStrong : QColor(Qt::white));
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(pill, 0, Qt::AlignVCenter);
    }
}

QColor OnbChapterRow::tileFill() const {
    const AppTokens& t = tk(this);
    switch (row_.mark) {
    case onb_chapter_list::RowMark::Done: return t.okSoft;
    case onb_chapter_list::RowMark::Next: return t.accent;
    case onb_chapter_list::RowMark::Plain: break;
    }
    return t.surface2;
}

// Only the next chapter has a fill. The transparent colour has alpha 0, which paintEvent uses to
// tell that there is nothing to fill.
QColor OnbChapterRow::background() const {
    return row_.mark == onb_chapter_list::RowMark::Next ? tk(this).accentSoft : QColor(Qt::transparent);
}

void OnbChapterRow::paintEvent(QPaintEvent*) {
    const QColor bg = background();
    // A row without fill and without focus has nothing of its own to draw; its children paint
    // themselves.
    if (bg.alpha() == 0 && !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(hasFocus() ? QPen(tk(this).accent, 1.5) : Qt::NoPen);
    p.setBrush(bg);
    // The inset of one pixel leaves room for the outer half of the 1.5 pixel focus line, which
    // would otherwise be cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), theme::radius::xxl, theme::radius::xxl);
}

// The chapter starts on release and only inside the row, so dragging off the row before letting go
// cancels the click.
void OnbChapterRow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onb_chapter_list::startAt(row_.index);
}

void OnbChapterRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        onb_chapter_list::startAt(row_.index);
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- OnbChapterList ---------------------------------------------------------------------

OnbChapterList::OnbChapterList(bool modal, QWidget* parent) : QWidget(parent), modal_(modal) {
    setObjectName(QStringLiteral("onbChapters"));
    setProperty("onbModal", modal);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    // Marks change only while the tour runs, but the list follows the controller as its screen does.
    connect(&Onb::instance(), &Onb::changed, this, [this] {
        // The signal also arrives in other phases, where building the list again would be wasted
        // work.
        if (Onb::instance().phase == OnbPhase::Chapters) rebuild();
    });
    rebuild();
}

// Replaces the body and everything in it. Pointers got earlier from rows(), continueButton(),
// bar() and the like belong to the old body and must not be kept across this call.
void OnbChapterList::rebuild() {
    if (body_) {
        root_->removeWidget(body_);
        // Deletion waits for the event loop, so a handler still running in a widget of the old
        // body does not lose its object. Hiding at once keeps the old body from showing beside the
        // new one until then.
        body_->hide();
        body_->deleteLater();
    }
    rows_.clear();
    const AppTokens& t = tk(this);
    const Onb& o = Onb::instance();
    const onb_chapter_list::Summary s = onb_chapter_list::summary(o.chapters, o.completed);
    progress_ = onb_chapter_list::progressText(s);
    remaining_ = onb_chapter_list::remainingText(s);

    auto* body = new QWidget;
    body_ = body;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(modal_ ? theme::space::xxl : theme::space::xl, modal_ ? theme::space::xl : theme::space::md, modal_ ? theme::space::xxl : theme::space::xl, modal_ ? theme::space::xxl : theme::space::xl);
    col->setSpacing(theme::space::lg);

    auto* head = new QHBoxLayout;
    auto* title = onb_parts::label(i18n::tx(QStringLiteral("O'qitish"), QString::fromUtf8("Обучение")),
                                   DsType::title(t.text, 22), false);
    head->addWidget(title, 1);
    close_ = new OnbClose([] { Onb::finish(false); });
    close_->setObjectName(QStringLiteral("onbChaptersClose"));
    head->addWidget(close_);
    col->addLayout(head);

    // The progress card.
    auto* card = new QWidget;
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(theme::space::md);
    auto* line = new QHBoxLayout;
    line->setSpacing(theme::space::sm);
    auto* cap = new DsIcon(QStringLiteral("school"), 20);
    cap->setColor(t.accent);
    line->addWidget(cap);
    auto* progress = new DsElidedText(progress_, DsType::text(14, {.color = t.text, .weight = 700}));
    progress->setObjectName(QStringLiteral("onbChaptersProgress"));
    line->addWidget(progress, 1);
    auto* remaining = onb_parts::label(remaining_, DsType::text(13, {.color = t.muted, .weight = 600}), false);
    remaining->setObjectName(QStringLiteral("onbChaptersRemaining"));
    line->addWidget(remaining);
    cv->addLayout(line);
    auto* bar = new ProgressBar(onb_chapter_list::fill(s));
    // bar_ is the bar itself, while the object name below goes to the highlight band wrapped
    // around it.
    bar_ = bar;
    auto* band = new RunHighlight(bar, 4);
    band->setObjectName(QStringLiteral("onbChaptersBar"));
    cv->addWidget(band);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::md);
    continue_ = new OnbButton({.label = i18n::tx(QStringLiteral("Davom etish"), QString::fromUtf8("Продолжить")),
                               .onTap = [] { onb_chapter_list::continueTour(); },
                               .primary = true,
                               .icon = QStringLiteral("play_arrow"),
                               .height = 48,
                               .radius = theme::radius::xxl});
    continue_->setObjectName(QStringLiteral("onbChaptersContinue"));
    restart_ = new OnbButton({.label = i18n::tx(QStringLiteral("Boshidan ko'rish"), QString::fromUtf8("Смотреть с начала")),
                              .onTap = [] { onb_chapter_list::startOver(); },
                              .primary = false,
                              .height = 48,
                              .radius = theme::radius::xxl});
    restart_->setObjectName(QStringLiteral("onbChaptersRestart"));
    buttons->addWidget(continue_, 1);
    buttons->addWidget(restart_, 1);
    cv->addLayout(buttons);
    auto* dcard = new DsCard(card);
    dcard->setPadding(QMargins(16, 14, 16, 8));
    dcard->setRadius(20);
    col->addWidget(dcard);

    auto* section = new QHBoxLayout;
    section->addWidget(onb_parts::label(i18n::tx(QStringLiteral("BO'LIMLAR"), QString::fromUtf8("РАЗДЕЛЫ")),
                                        DsType::text(11, {.color = t.muted, .spacing = 0.8, .weight = 700}), false));
    section->addStretch(1);
    section->addWidget(onb_parts::label(i18n::tx(QStringLiteral("Namunalar saqlanmaydi"), QString::fromUtf8("Примеры не сохраняются")),
                                        DsType::text(11, {.color = t.muted}), false));
    col->addLayout(section);

    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(theme::space::xxs);
    for (const onb_chapter_list::Row& r : onb_chapter_list::rows(o.chapters, o.completed, o.desk)) {
        auto* row = new OnbChapterRow(r);
        // rows_ only refers to the rows; the widget tree owns them, and rebuild empties the list
        // when it drops their body.
        rows_ << row;
        lv->addWidget(row);
    }
    // In the modal card the scroller is fitted to the list. On the full screen the stretch after
    // the last row keeps the rows together at the top when they are shorter than the view.
    if (modal_) {
        col->addWidget(onb_parts::fittedScroller(list), 1);
    } else {
        lv->addStretch(1);
        col->addWidget(onb_parts::scroller(list), 1);
    }
    root_->addWidget(body);
}
