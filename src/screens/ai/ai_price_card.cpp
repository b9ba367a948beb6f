/*
 * Draws a draft of price changes as a chat card and sends the user's decision on it to the
 * service. One rebuild() turns the stored fields into widgets; the setters and the three
 * coroutines change a field and call it again. The decision area follows batchId_ and undone_: no
 * batch means undecided, a batch means applied, a batch with undone_ means taken back. busy_ goes
 * up before a request and down after the reply, and the three decisions refuse to start while it
 * is up. A coroutine can outlive the card, so after its wait it checks for that before touching a
 * member.
 */
#include "screens/ai/ai_price_card.h"

#include "screens/ai/ai_side.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/perms.h"
#include "ui/anim/kf.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace ai_price {

// Rounds up by adding one less than a page before dividing: 20 items give 29 / 10 = 2 pages, 21
// give 30 / 10 = 3. The result is at least 1, which clampPage relies on.
int pages(int items) { return items <= 0 ? 1 : (items + kPageRows - 1) / kPageRows; }

// With 25 items a stored page 7 becomes 2, the last of three pages. For no items the range is 0 to
// 0, so the bounds handed to clamp are never reversed.
int clampPage(int page, int items) { return std::clamp(page, 0, pages(items) - 1); }

// The answer colours the pill and the new price of each row alike, so a draft that mixes rises and
// falls takes the colour of its first item throughout.
bool rise(const QList<AiPriceItem>& items) {
    if (items.isEmpty()) return true;
    return items.first().yangi() - items.first().eski() >= 0;
}

QString priceText(double value) { return i18n::group(value) + QLatin1Char(' ') + i18n::t(QStringLiteral("currency")); }

} // namespace ai_price

namespace {

QString pcT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// A minimum width of 0 lets a row squeeze the label below its text. A wrapping label also ignores
// its own width hint, so it takes the width the layout gives it and grows in height instead.
QLabel* pcLabel(const QString& s, qreal size, int weight, const QColor& color, bool wrap = false) {
    QLabel* l = ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}), wrap);
    l->setMinimumWidth(0);
    if (wrap) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// Asked while drawing and again when _confirm and _undo start, so a permission lost between the
// drawing and the tap still stops the request.
bool pcMayEdit() { return Perms::can(QStringLiteral("price_edit")); }

// A name in at most two lines, the second cut with an ellipsis.
class PcTwoLines : public QWidget {
public:
    // The size policy declares that height depends on width, so a layout asks heightForWidth() for
    // the width it really gives and the row becomes one or two lines high.
    PcTwoLines(QString text, QFont font, QColor color) : text_(std::move(text)), font_(std::move(font)), color_(color) {
        setObjectName(QStringLiteral("aiPriceName"));
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    QString text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(lines(w).size()) * QFontMetrics(font_).lineSpacing(); }
    // 120 is a starting width for layouts that ask before a real width is known; the height is
    // worked out for that same width, so the pair agrees.
    QSize sizeHint() const override { return {120, heightForWidth(120)}; }
    QSize minimumSizeHint() const override { return {40, QFontMetrics(font_).lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(color_);
        const int lh = QFontMetrics(font_).lineSpacing();
        const QStringList ls = lines(width());
        for (int i = 0; i < ls.size(); ++i) p.drawText(QRect(0, i * lh, width(), lh), Qt::AlignLeft | Qt::AlignVCenter, ls[i]);
    }

private:
    // Measuring and painting both take their lines from here, so the height reserved matches what
    // is drawn. The first line is wrapped by the text layout; the remaining text is then elided
    // into the second, so the list holds one or two entries. Widths below 10 are treated as 10.
    QStringList lines(int w) const {
        w = std::max(10, w);
        QTextLayout layout(text_, font_);
        layout.beginLayout();
        QStringList out;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(w);
            if (out.size() == 1) {
                // The rest goes on the second line, cut at its end.
                out << QFontMetrics(font_).elidedText(text_.mid(line.textStart()), Qt::ElideRight, w);
                break;
            }
            out << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // One empty line stands in when the layout yields none, which keeps the widget one line
        // high.
        if (out.isEmpty()) out << QString();
        return out;
    }
    QString text_;
    QFont font_;
    QColor color_;
};

} // namespace

AiPriceCard::AiPriceCard(int64_t draftId, QString note, int64_t count, QList<AiPriceItem> items, std::function<void()> onClose,
                         std::function<void(int64_t)> onApplied, QWidget* parent)
    : DsCard(nullptr, parent), draftId_(draftId), note_(std::move(note)), count_(count), items_(std::move(items)),
      onClose_(std::move(onClose)), onApplied_(std::move(onApplied)) {
    // The frame and inner_ are made once. rebuild() empties and refills lay_, so inner_ stays the
    // card's child for its whole life.
    setBorder(tk().accentSoft, 1.5);
    setShadow(true);
    inner_ = new QWidget;
    lay_ = ds::column(inner_, 10);
    setChild(inner_);
    rebuild();
}

// The number is stored as given and clamped where it is read, so page() may return a value beyond
// the last page while the card shows the last one.
void AiPriceCard::setPage(int page) {
    page_ = page;
    rebuild();
}

// batchId_ is filled whatever the text is, and its presence alone moves the card out of the
// undecided state. undone_ then picks between the applied and the taken-back look.
void AiPriceCard::setDecided(QString batchId, bool undone) {
    batchId_ = std::move(batchId);
    undone_ = undone;
    rebuild();
}

void AiPriceCard::setBusy(bool on) {
    busy_ = on;
    rebuild();
}

// Positions count from 1 and the total is the number of items held, not count_. With 25 items on
// page 2, first is 20 and shown is 5, which gives "21–25 / 25".
QString AiPriceCard::pagerCaption() const {
    const int n = int(items_.size());
    if (ai_price::pages(n) < 2) return {};
    const int p = ai_price::clampPage(page_, n);
    const int first = p * ai_price::kPageRows;
    const int shown = std::min(n, first + ai_price::kPageRows) - first;
    return QStringLiteral("%1–%2 / %3").arg(first + 1).arg(first + shown).arg(n);
}

// Uses the same clamped window as the row loop in rebuild(); the two must change together or the
// names will not match the rows drawn.
QStringList AiPriceCard::shownNames() const {
    const int n = int(items_.size());
    const int p = ai_price::clampPage(page_, n);
    QStringList out;
    for (int i = p * ai_price::kPageRows; i < std::min(n, p * ai_price::kPageRows + ai_price::kPageRows); ++i) out << items_[i].nom();
    return out;
}

void AiPriceCard::rebuild() {
    // Deleting a layout item leaves its widget alive, so the two are dropped separately. The
    // widget is deleted later because rebuild() can run inside the tap handler of a button it is
    // removing; hiding it takes it off the screen at once.
    while (QLayoutItem* it = lay_->takeAt(0)) {
        if (it->widget()) {
            it->widget()->hide();
            it->widget()->deleteLater();
        }
        delete it;
    }
    const AppTokens& t = tk();
    const bool up = ai_price::rise(items_);
    const QColor strong = up ? t.okStrong : t.badStrong, soft = up ? t.okSoft : t.badSoft;

    auto* head = new QWidget;
    auto* hl = ds::rowOf(head, 8);
    auto* tag = new DsIcon(QStringLiteral("sell"), 18);
    tag->setColor(t.accentStrong);
    hl->addWidget(tag);
    hl->addWidget(pcLabel(pcT("aiPriceTitle").toUpper(), 12, 800, t.accentStrong));
    hl->addStretch(1);
    lay_->addWidget(head);
    if (!note_.isEmpty()) {
        auto* note = pcLabel(note_, 15, 600, t.text, true);
        note->setObjectName(QStringLiteral("aiPriceNote"));
        lay_->addWidget(note);
    }
    // The colour is captured by value because the box paints long after this method has returned.
    // A corner radius of half the height gives round ends at whatever height the text needs.
    auto* pill = new PaintedBox([soft](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, soft);
    });
    pill->setObjectName(QStringLiteral("aiPricePill"));
    auto* pl = ds::rowOf(pill, 4);
    pl->setContentsMargins(theme::space::md, theme::space::xxs, theme::space::base, theme::space::xxs);
    auto* pillText = pcLabel(i18n::tn(QStringLiteral("aiPriceItems"), count_), 13, 700, strong);
    pillText->setObjectName(QStringLiteral("aiPricePillText"));
    // The number pops now and then; the words stay still.
    auto* pillNumber = pcLabel(QString::number(count_), 13, 800, strong);
    pillNumber->setObjectName(QStringLiteral("aiPricePillNumber"));
    auto* pop = new Kf(motions::axPop(), pillNumber, {.period = std::chrono::milliseconds(5000)});
    pop->setObjectName(QStringLiteral("aiPricePillPop"));
    // The animation wraps the number, so the wrapper goes into the row in its place.
    pl->addWidget(pop);
    pl->addWidget(pillText);
    auto* pillRow = new QWidget;
    auto* prl = ds::rowOf(pillRow, 0);
    prl->addWidget(pill);
    prl->addStretch(1);
    lay_->addWidget(pillRow);

    // The page's rows.
    auto* rows = new PaintedBox([](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(r, theme::radius::xl, theme::radius::xl);
        p.fillPath(path, tk().surface2);
    });
    rows->setObjectName(QStringLiteral("aiPriceRows"));
    auto* rl = ds::column(rows, 0, QMargins(12, 4, 12, 4));
    const int n = int(items_.size());
    const int p = ai_price::clampPage(page_, n);
    // With 25 items and page 2 the loop covers 20 to 24. The lower of the two bounds ends it, so a
    // short last page does not read past the list.
    for (int i = p * ai_price::kPageRows; i < std::min(n, p * ai_price::kPageRows + ai_price::kPageRows); ++i) {
        const AiPriceItem& it = items_[i];
        // A divider goes above each row except the first of the page, so none touches the top or
        // bottom of the box.
        if (i > p * ai_price::kPageRows) {
            auto* line = new PaintedBox([](QPainter& q, const QRectF& r) { q.fillRect(r, tk().line); });
            line->setFixedHeight(1);
            rl->addWidget(line);
        }
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("aiPriceRow"));
        auto* r = ds::rowOf(row, 10);
        r->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
        r->addWidget(new PcTwoLines(it.nom(), DsType::font(14, 500), t.text), 1);
        auto* old = pcLabel(ai_price::priceText(it.eski()), 13, 400, t.muted);
        QFont f = old->font();
        f.setStrikeOut(true);
        old->setFont(f);
        old->setObjectName(QStringLiteral("aiPriceOld"));
        r->addWidget(old, 0, Qt::AlignVCenter);
        auto* fresh = pcLabel(ai_price::priceText(it.yangi()), 14, 800, strong);
        fresh->setObjectName(QStringLiteral("aiPriceNew"));
        // The minimum width and the right alignment line up the ends of short prices from row to
        // row.
        fresh->setMinimumWidth(58);
        fresh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(fresh, 0, Qt::AlignVCenter);
        rl->addWidget(row);
    }
    lay_->addWidget(rows);

    if (ai_price::pages(n) > 1) {
        auto* pager = new QWidget;
        auto* pg = ds::rowOf(pager, 8);
        QPointer<AiPriceCard> self(this);
        auto* prev = new DsIconButton(QStringLiteral("chevron_left"));
        prev->setObjectName(QStringLiteral("aiPricePrev"));
        // The handler captures p, the clamped page, rather than page_. If page_ is 7 with three
        // pages, p is 2 and this leads to 1. On the first page the button stays without a handler,
        // which keeps the caption centred.
        if (p > 0) prev->setOnTap([self, p] {
            if (self) self->setPage(p - 1);
        });
        auto* next = new DsIconButton(QStringLiteral("chevron_right"));
        next->setObjectName(QStringLiteral("aiPriceNext"));
        if (p < ai_price::pages(n) - 1) next->setOnTap([self, p] {
            if (self) self->setPage(p + 1);
        });
        pg->addWidget(prev);
        pg->addStretch(1);
        auto* cap = pcLabel(pagerCaption(), 13, 600, t.muted);
        cap->setObjectName(QStringLiteral("aiPricePager"));
        pg->addWidget(cap);
        pg->addStretch(1);
        pg->addWidget(next);
        lay_->addWidget(pager);
    }
    // The draft may count more changes than the items it carries. With count_ 40 and 25 items the
    // line speaks of 15 more, which paging cannot reach.
    if (count_ > n) {
        auto* more = pcLabel(i18n::tn(QStringLiteral("aiPriceMore"), count_ - n), 13, 500, t.muted, true);
        more->setObjectName(QStringLiteral("aiPriceMore"));
        lay_->addWidget(more);
    }
    lay_->addWidget(decision());
    // Widgets added to the layout of a visible parent appear by themselves only in a later turn of
    // the event loop. Showing them now avoids a blank card after the old content was hidden.
    for (int i = 0; i < lay_->count(); ++i)
        if (QWidget* w = lay_->itemAt(i)->widget()) w->show();
}

// Builds one of three looks: the question, the applied state, or the taken-back state. The tap
// handlers hold a guarded pointer and start a detached coroutine, so a tap arriving after the card
// is gone does nothing.
QWidget* AiPriceCard::decision() {
    const AppTokens& t = tk();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("aiPriceDecision"));
    auto* col = ds::column(box, 8);
    QPointer<AiPriceCard> self(this);
    if (!batchId_) {
        const bool may = pcMayEdit();
        // Without the permission the card says why and offers only to discard it.
        col->addWidget(pcLabel(may ? pcT("aiPriceHintConfirm")
                                   : i18n::tx(QStringLiteral("Narxlarni o'zgartirish uchun ruxsat yo'q"), QStringLiteral("Нет права менять цены")),
                               13, 400, t.muted, true));
        auto* row = new QWidget;
        auto* rl = ds::rowOf(row, 8);
        if (may) {
            auto* ok = new DsButton(pcT("aiPriceConfirm"), {}, DsButtonKind::primary);
            ok->setObjectName(QStringLiteral("aiPriceConfirm"));
            ok->setIcon(QStringLiteral("check"));
            ok->setButtonHeight(52);
            ok->setExpand(true);
            ok->setMinimumWidth(120);
            ok->setLoading(busy_);
            // While a request runs the button shows its loading state and has no handler; the
            // rebuild after the reply makes a new button with one.
            if (!busy_) ok->setOnTap([self] {
                if (self) async::detach(self->_confirm(), QStringLiteral("ai price confirm"));
            });
            rl->addWidget(ok, 1);
        }
        auto* cancel = new AiTextButton(pcT("cancel"), t.badStrong, 52, [self] {
            if (self) async::detach(self->_cancel(), QStringLiteral("ai price cancel"));
        });
        cancel->setObjectName(QStringLiteral("aiPriceCancel"));
        cancel->setOn(!busy_);
        // The apply label may shrink or wrap; the cancel keeps its whole word.
        if (may) cancel->setMinimumWidth(cancel->sizeHint().width());
        // Without the confirm button beside it, cancel takes the whole width of the row.
        rl->addWidget(cancel, may ? 0 : 1);
        col->addWidget(row);
        return box;
    }
    auto* row = new QWidget;
    auto* rl = ds::rowOf(row, 8);
    if (!undone_) {
        auto* icon = new DsIcon(QStringLiteral("check_circle"), 20);
        icon->setColor(t.okStrong);
        rl->addWidget(icon);
        auto* done = pcLabel(pcT("aiPriceDone"), 14, 700, t.okStrong, true);
        done->setObjectName(QStringLiteral("aiPriceState"));
        rl->addWidget(done, 1);
        // Without the permission the applied state is still shown, just with no way to take it
        // back.
        if (pcMayEdit()) {
            auto* undo = new DsButton(pcT("aiPriceUndo"), {}, DsButtonKind::danger);
            undo->setObjectName(QStringLiteral("aiPriceUndo"));
            undo->setIcon(QStringLiteral("undo"));
            undo->setButtonHeight(40);
            if (!busy_) undo->setOnTap([self] {
                if (self) async::detach(self->_undo(), QStringLiteral("ai price undo"));
            });
            rl->addWidget(undo);
        }
    } else {
        auto* icon = new DsIcon(QStringLiteral("check"), 20);
        icon->setColor(t.muted);
        rl->addWidget(icon);
        auto* done = pcLabel(pcT("aiPriceUndone"), 14, 600, t.muted, true);
        done->setObjectName(QStringLiteral("aiPriceState"));
        rl->addWidget(done, 1);
    }
    col->addWidget(row);
    return box;
}

QCoro::Task<void> AiPriceCard::_confirm() {
    // An applied draft is refused through batchId_, so a late second call cannot send it again.
    if (busy_ || batchId_ || !pcMayEdit()) co_return;
    // Raised before the first wait, so a second tap during the request ends at the check above.
    busy_ = true;
    rebuild();
    QCoro::Task<Json> call = Api::aiPriceConfirm(draftId_);
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return;
    if (got.ok()) {
        const Json& a = *got.value;
        // A reply without a batch_id still sets batchId_, since a filled value is what marks the
        // draft as applied.
        batchId_ = a.is_object() && a.contains("batch_id") ? json::asStr(a["batch_id"]).value_or(QString()) : QString();
        if (onApplied_) onApplied_(draftId_);
        // The toast reports the number the reply gives, not count_; a missing number is shown as
        // 0.
        const int64_t k = a.is_object() && a.contains("ozgardi") ? json::asInt(a["ozgardi"]).value_or(0) : 0;
        Toast::success(pcT("aiPriceDone"), QString::number(k) + QLatin1Char(' ') + i18n::tn(QStringLiteral("aiPriceItems"), k));
    } else {
        // batchId_ stays unset after a failure, so the rebuild below offers the question again.
        toast::actionFailed(got.error, pcT("aiPriceNotApplied"));
    }
    busy_ = false;
    rebuild();
}

QCoro::Task<void> AiPriceCard::_undo() {
    if (!batchId_ || busy_ || undone_ || !pcMayEdit()) co_return;
    busy_ = true;
    rebuild();
    QCoro::Task<Json> call = Api::aiPriceUndo(*batchId_);
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return;
    if (got.ok()) {
        // batchId_ is kept, since decision() looks at undone_ only when a batch is present.
        undone_ = true;
        const Json& a = *got.value;
        const int64_t k = a.is_object() && a.contains("qaytarildi") ? json::asInt(a["qaytarildi"]).value_or(0) : 0;
        Toast::success(pcT("aiPriceUndone"), QString::number(k) + QLatin1Char(' ') + i18n::tn(QStringLiteral("aiPriceItems"), k));
    } else {
        toast::actionFailed(got.error, pcT("aiPriceNotUndone"));
    }
    busy_ = false;
    rebuild();
}

QCoro::Task<void> AiPriceCard::_cancel() {
    // No permission is asked for here: discarding is open to a user who may not edit prices.
    if (busy_ || batchId_) co_return;
    busy_ = true;
    rebuild();
    // Copied into the coroutine because the card, and onClose_ with it, may be gone when the reply
    // comes.
    const std::function<void()> onClose = onClose_;
    QCoro::Task<Json> call = Api::aiPriceCancel(draftId_);
    auto got = co_await async::attempt(this, std::move(call));
    if (!got.error) {
        // The owner drops the card; it ignores a card already gone.
        if (onClose) onClose();
        if (got.gone) co_return;
    } else {
        if (got.gone) co_return;
        Toast::error(pcT("error"), got.errorText());
    }
    // Reached after a failure, so the user can try again, and also after a success if the card
    // still existed when the reply came.
    busy_ = false;
    rebuild();
}
