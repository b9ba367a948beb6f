/*
 * Builds the page that lists recent shifts, working from the copy of the list given at
 * construction. The chosen filter lives in ShiftHistoryState: a chip calls setFilter(), the state
 * emits changed(), and the page answers with rebuild(), which throws the scroller away and makes a
 * new one from list_ and the filter. The totals strip is computed from the whole list, while the
 * rows come from the filtered one. Rows are laid out by historyList(), a free function that needs
 * no page, with wording, tones and amounts taken from shift_rules.
 */
#include "screens/shift/shift_history.h"

#include "core/i18n.h"
#include "screens/shift/shift_state.h"
#include "screens/shift/shift_views.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace shift_views;

namespace {

QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// Still for the first 82% of the 4 s cycle (3280 ms), then a hop of 3 and a smaller one of 1. The
// track starts and ends at 0, so the loop restarts without a jump. Built once, on first use.
const KfSpec& hop() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("a2Bounce");
        k.period = 4000ms;
        k.ty = anim::Track{{0, 0}, {0.82, 0}, {0.86, -3}, {0.9, 0}, {0.95, -1}, {1, 0}};
        return k;
    }();
    return s;
}

// At rest until 84% of the 6 s cycle (5040 ms), then swings -8, 6 and -3 degrees and settles at 0,
// where the next cycle begins.
const KfSpec& wiggle() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("shiftWiggle");
        k.period = 6000ms;
        k.rotate = anim::Track{{0, 0}, {0.84, 0}, {0.88, -8}, {0.92, 6}, {0.96, -3}, {1, 0}};
        return k;
    }();
    return s;
}

// A figure of the strip: a muted caption over a bold value shrunk to fit.
class StripFigure : public QWidget {
public:
    // The width policy is Ignored, so a long amount can't claim more room than its neighbours: the
    // strip shares the width by stretch and the text shrinks instead.
    StripFigure(QString caption, QString value, QColor color, bool line)
        : caption_(std::move(caption)), value_(std::move(value)), color_(std::move(color)), line_(line) {
        setAttribute(Qt::WA_TranslucentBackground);
        setMinimumHeight(52);
        // Reads the member, because the parameter has already been moved from. The text is painted
        // and not held in a label, so the value is given to screen readers here.
        setAccessibleName(value_);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    const QString& value() const { return value_; }

protected:
    // Two fixed bands inside the minimum height of 52: the caption in 2 to 20, the value in 22 to
    // 50. With a separator on the left edge the text starts 10 pixels in, otherwise at 0.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = tk(this);
        if (line_) p.fillRect(QRectF(0, 6, 1, height() - 12), t.line);
        const QRectF inner = QRectF(rect()).adjusted(line_ ? 10 : 0, 0, -2, 0);
        const text_fit::Fit cap = text_fit::fit(caption_, inner.width(), 12, 500, 10, 1);
        p.setPen(t.muted);
        text_fit::draw(p, QRectF(inner.left(), 2, inner.width(), 18), cap, Qt::AlignLeft | Qt::AlignVCenter);
        const text_fit::Fit val = text_fit::fit(value_, inner.width(), DsType::font(20, 700, true), 12, 1);
        p.setPen(color_);
        text_fit::draw(p, QRectF(inner.left(), 22, inner.width(), 28), val, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    QString caption_, value_;
    QColor color_;
    bool line_;
};

// One shift: the tone tile, the closing time over the detail, the counted cash over the difference.
QWidget* historyRow(const Shift& s, bool wiggles, bool divider) {
    // A shift without a recorded difference is treated as 0, so it gets the check icon and the
    // look of an exact count.
    const double d = s.difference().value_or(0);
    const shift_rules::DiffLook look = shift_rules::diffLook(d);
    const ToneColors c = tone(look.tone);
    // The line belongs to the lower row and is drawn along its top edge, leaving the first 62
    // pixels blank. The colour is looked up at paint time.
    auto* row = new PaintedBox([divider](QPainter& p, const QRectF& r) {
        if (divider) p.fillRect(QRectF(62, 0, r.width() - 62, 1), tk().line);
    });
    row->setObjectName(QStringLiteral("shiftHistoryRow"));
    row->setMinimumHeight(66);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::md);
    lay->setSpacing(theme::space::base);
    QWidget* tile = shift_views::toneTile(d != 0 ? QStringLiteral("warning") : QStringLiteral("check"), look.tone, 36);
    // The same frame for every row; only the first rows run its loop.
    tile = new Kf(wiggle(), tile, {.enabled = wiggles});
    tile->setObjectName(wiggles ? QStringLiteral("shiftRowTileWiggle") : QStringLiteral("shiftRowTile"));
    lay->addWidget(tile, 0, Qt::AlignVCenter);
    auto* mid = new QVBoxLayout;
    mid->setSpacing(theme::space::hair);
    mid->addWidget(text(shift_rules::rowTitle(s), 15, 600, tk().text));
    auto* detail = new DsElidedText(shift_rules::rowDetail(s), DsType::text(12.5, {.color = tk().muted}));
    detail->setMaxLines(2);
    detail->setObjectName(QStringLiteral("shiftRowDetail"));
    mid->addWidget(detail);
    lay->addLayout(mid, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(theme::space::hair);
    QLabel* counted = figure(shift_rules::rowCounted(s), 15, 600, tk().text);
    counted->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QLabel* diff = figure(shift_rules::rowDiff(s), 13, 700, c.strong);
    diff->setObjectName(QStringLiteral("shiftRowDiff"));
    diff->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(counted);
    right->addWidget(diff);
    lay->addLayout(right);
    return row;
}

} // namespace

// Choosing the current filter again emits nothing, so a tap on the lit chip doesn't rebuild the
// page.
void ShiftHistoryState::setFilter(const QString& f) {
    if (f == filter_) return;
    filter_ = f;
    emit changed();
}

// Rows 0 to 4 wiggle, and all but row 0 carry a divider. The card has no padding because the rows
// bring their own margins and their dividers run to its right edge.
QWidget* shift_screen::historyList(const QList<Shift>& list) {
    auto* col = new QWidget;
    auto* lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
    lay->setSpacing(0);
    for (int i = 0; i < list.size(); ++i) lay->addWidget(historyRow(list[i], i < ShiftHistoryPage::kWiggling, i > 0));
    auto* card = new DsCard(col);
    card->setObjectName(QStringLiteral("shiftHistoryList"));
    card->setPadding(0);
    return card;
}

// The host layout has to exist before the first rebuild(), which adds the scroller to it. The
// state is a child of the page and goes with it.
ShiftHistoryPage::ShiftHistoryPage(QList<Shift> list, QWidget* parent)
    : SubPage({.title = tr_("shiftHistory"), .body = new QWidget}, parent), list_(std::move(list)),
      state_(new ShiftHistoryState(this)) {
    setObjectName(QStringLiteral("shiftHistoryPage"));
    hostLay_ = new QVBoxLayout(body());
    hostLay_->setContentsMargins(0, 0, 0, 0);
    connect(state_, &ShiftHistoryState::changed, this, [this] { rebuild(); });
    rebuild();
}

// Escape is consumed even when no navigator is found, so it doesn't travel on to the base class.
void ShiftHistoryPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        if (Navigator* nav = Navigator::of(this)) nav->maybePop();
        return;
    }
    SubPage::keyPressEvent(e);
}

// Totals are taken from list_ and not from the filtered rows, so the figures stay the same
// whichever chip is chosen.
QWidget* ShiftHistoryPage::strip() {
    const shift_rules::Totals t = shift_rules::totals(list_);
    const AppTokens& k = tk();
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    const QList<std::tuple<QString, QString, QColor>> figures{
        {tr_("navShift"), QString::number(t.count), k.text},
        {tr_("shiftShort"), shift_rules::shortText(t.shortTotal), k.badStrong},
        {tr_("shiftOver"), shift_rules::overText(t.overTotal), k.warnStrong},
    };
    for (int i = 0; i < figures.size(); ++i) {
        auto* f = new StripFigure(std::get<0>(figures[i]), std::get<1>(figures[i]), std::get<2>(figures[i]), i > 0);
        f->setObjectName(QStringLiteral("shiftStripValue"));
        // Delays of 0, 200 and 400 ms make the hop run across the strip from left to right.
        auto* kf = new Kf(hop(), f, {.delay = std::chrono::milliseconds(200 * i)});
        kf->setObjectName(QStringLiteral("shiftStripHop"));
        row->addWidget(kf, 1);
    }
    auto* card = new DsCard(inner);
    card->setObjectName(QStringLiteral("shiftHistoryStrip"));
    card->setPadding(QMargins(16, 12, 16, 12));
    return card;
}

// The empty value means no filter; since it can't name a widget, that chip is called
// shiftFilter-all. Which chip is lit is decided here, so a new choice shows through the rebuild.
QWidget* ShiftHistoryPage::chips() {
    QList<QWidget*> out;
    const QList<std::pair<QString, QString>> chips{{QString(), tr_("filterAll")},
                                                   {QStringLiteral("short"), tr_("shiftShort")},
                                                   {QStringLiteral("over"), tr_("shiftOver")}};
    QPointer<ShiftHistoryState> st(state_);
    for (const auto& [value, label] : chips) {
        auto* chip = new DsChip(label, state_->filter() == value, [st, value] {
            if (st) st->setFilter(value);
        });
        chip->setObjectName(QStringLiteral("shiftFilter-") + (value.isEmpty() ? QStringLiteral("all") : value));
        out << chip;
    }
    return new DsChipRow(out);
}

void ShiftHistoryPage::rebuild() {
    // A chip's tap reaches this point while the chip is still running its handler inside the old
    // content. Deleting at once would destroy it under that handler, so the old tree is hidden now
    // and deleted from the event loop.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    auto* col = new QWidget;
    auto* lay = new QVBoxLayout(col);
    lay->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::page);
    lay->setSpacing(theme::space::base);
    // With no shifts at all, the strip and chips are left out. When just the filter matches
    // nothing they stay, so another chip can still be chosen.
    if (list_.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("clock"), tr_("shiftEmpty"));
        empty->setObjectName(QStringLiteral("shiftHistoryEmpty"));
        lay->addWidget(empty);
    } else {
        lay->addWidget(strip());
        lay->addWidget(chips());
        const QList<Shift> shown = shift_rules::filtered(list_, state_->filter());
        if (shown.isEmpty()) {
            auto* none = new EmptyState(QStringLiteral("check"), tr_("shiftEmpty"));
            none->setObjectName(QStringLiteral("shiftFilterEmpty"));
            lay->addWidget(none);
        } else {
            lay->addWidget(shift_screen::historyList(shown));
        }
    }
    lay->addStretch(1);
    QScrollArea* scroll = verticalScroller(nullptr, new Constrained(col, kMaxWidth));
    scroll->setObjectName(QStringLiteral("shiftHistoryScroll"));
    content_ = scroll;
    hostLay_->addWidget(scroll);
    scroll->show();
}
