/*
 * Presents the introduction as four swipeable slides, with a counter and skip button above and
 * dots and a next button below. The pager owns the position: drags, arrow keys and the next button
 * all end in a change of its page, and its signal makes the slides screen store the index and
 * rebuild the bars around it. The pages are built from a table in the current language and are
 * rebuilt as a whole when that language changes. Picking a chip replaces just the chip row of its
 * slide. Both skipping and going past the last slide lead to the shop type.
 */
#include "screens/onboarding/onb_slides.h"

#include "core/i18n.h"
#include "core/session.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_slides_art.h"
#include "screens/onboarding/onb_state.h"
#include "ui/anim/decor.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Takes a replaced view out of the tree at once (finders no longer see it) and
// deletes it once the event that replaced it is over.
void slidesRetire(QWidget* w) {
    // Null is accepted because the top and bottom bars are retired before each build, the first
    // included. Losing its parent also takes the widget out of its layout.
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

QString slidesTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

constexpr int kSlidesMaxWidth = 520;
// The pointer must travel more than this many pixels sideways before a press counts as a drag;
// anything less stays a tap for the child under it.
constexpr int kSlidesDragSlop = 10;

// A rounded chip: accent-tinted in a breathing glow when selected, plain and
// muted otherwise; its colours move from the look it had (`was`) in 200 ms.
class OnbSlideChip : public DsTappable {
public:
    // `was` sets the colours the chip starts from and `selected` those it ends with; when they
    // agree, the chip appears in its final look.
    OnbSlideChip(const QString& label, bool selected, bool was, DsTap onTap) : label_(label) {
        setOnTap(std::move(onTap));
        setAccessibleName(label);
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        setProperty("selected", selected);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(34);
        // Measured with the same font that paintEvent draws with; the two must change together or
        // the text may no longer fit. The extra 30 leaves 15 on each side of the centred label.
        setFixedWidth(QFontMetrics(DsType::font(13, 600)).horizontalAdvance(label) + 30);
        tween_ = new ColorTween(200ms, look(was), [this](const ColorTween::Colors&) { update(); }, this);
        tween_->setTarget(look(selected));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorTween::Colors& c = tween_->shown();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset keeps the one-pixel border inside the widget, and a radius of half
        // the height makes the ends fully round.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.value(1), 1));
        p.setBrush(c.value(0));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(DsType::font(13, 600));
        p.setPen(c.value(2));
        p.drawText(rect(), Qt::AlignCenter, label_);
    }

private:
    // The order is fill, border, text, read by index in paintEvent.
    static ColorTween::Colors look(bool on) {
        const AppTokens& t = tk();
        return {on ? t.accentSoft : t.surface2, on ? theme::withOpacity(t.accent, 0.55) : t.line,
                on ? t.accentStrong : t.muted};
    }
    QString label_;
    ColorTween* tween_ = nullptr;
};

} // namespace

namespace onb_intro {

// Translates on each call, so the result is a snapshot of the language at that moment. The
// counter, the dots, the next button and the range check for chips all assume exactly four slides,
// so adding one here means changing those too.
QList<Slide> _slides() {
    return {
        {slidesTx("SAVDO", "ПРОДАЖИ"), slidesTx("Bir zumda soting", "Продавайте за секунды"),
         slidesTx("Qidiring, skanerlang yoki ayting — tovar savatga tushadi. Naqd, karta yoki qarzga yakunlaysiz.",
            "Ищите, сканируйте или скажите голосом — товар попадёт в корзину. Оплата наличными, картой или в долг."),
         {slidesTx("Skaner", "Сканер"), slidesTx("Ovoz bilan", "Голосом"), slidesTx("Bir nechta savat", "Несколько корзин")}},
        {slidesTx("OMBOR", "СКЛАД"), slidesTx("Har dona hisobda", "Учёт каждой единицы"),
         slidesTx("Qaysi tovar qancha qolgani va ombordagi pul doim ko'z oldingizda. Kam qolgan va muddati yaqin tovar haqida "
            "ogohlantiramiz.",
            "Остатки и деньги на складе всегда перед глазами. Предупредим о заканчивающихся товарах и истекающих сроках."),
         {slidesTx("Kam qolgan", "Заканчивается"), slidesTx("Muddati yaqin", "Срок истекает"), slidesTx("Sanoq", "Инвентаризация")}},
        {slidesTx("QARZ DAFTARI", "ТЕТРАДЬ ДОЛГОВ"), slidesTx("Nasiya yo'qolmaydi", "Долги не потеряются"),
         slidesTx("Kim, qancha, qachongacha — ovoz bilan yoki qo'lda. Muddati o'tgan qarz bosh sahifada ko'rinadi.",
            "Кто, сколько и до когда — голосом или вручную. Просроченные долги видны на главной."),
         {slidesTx("Ovoz bilan", "Голосом"), slidesTx("Muddat", "Срок"), slidesTx("Telegram eslatma", "Напоминание в Telegram")}},
        {slidesTx("HISOBOT VA AI", "ОТЧЁТЫ И ИИ"), slidesTx("Foydani ko'ring", "Видите прибыль"),
         slidesTx("Savdo, sof foyda va to'lov turlari istalgan davr uchun. AI yordamchidan oddiy so'z bilan so'rang.",
            "Продажи, чистая прибыль и способы оплаты за любой период. Спросите ИИ-помощника простыми словами."),
         {slidesTx("Sof foyda", "Чистая прибыль"), QStringLiteral("Excel"), slidesTx("AI savol", "Вопрос ИИ")}},
    };
}

} // namespace onb_intro

// ---- the pager ----------------------------------------------------------------------------

OnbPager::OnbPager(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbSlidesPager"));
    // Turns the run's progress into a position between from_ and to_, eased so that the page
    // starts fast and settles gently, and moves the pages on each step.
    run_ = new decor::OneShot(
        std::chrono::milliseconds(kAnimMs),
        [this](double v) {
            static const anim::Curve curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
            offset_ = from_ + (to_ - from_) * curve(v);
            place();
        },
        this);
}

// Takes over the given pages and retires the old ones. The current page number is kept, limited to
// the new count, and no signal is sent.
void OnbPager::setPages(const QList<QWidget*>& pages) {
    for (QWidget* p : std::as_const(pages_)) slidesRetire(p);
    pages_ = pages;
    for (QWidget* p : pages_) {
        p->setParent(this);
        watch(p);
        p->show();
    }
    // With no pages the upper limit is held at 0, so the range stays valid and the current page
    // becomes 0.
    current_ = std::clamp(current_, 0, std::max(0, count() - 1));
    offset_ = current_;
    place();
}

// Mouse events go to the innermost child under the pointer, so the pager must filter every
// descendant to notice a drag that begins on a text or a chip. Watching a widget twice does no
// harm, since Qt keeps a single entry per filter.
void OnbPager::watch(QWidget* w) {
    w->installEventFilter(this);
    for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(this);
}

bool OnbPager::animating() const { return run_->running(); }

// The offset is counted in pages and may be fractional. At a width of 400 and an offset of 1.25,
// page 1 sits at -100 and page 2 at 300, so parts of both are in view.
void OnbPager::place() {
    const int w = width();
    for (int i = 0; i < pages_.size(); ++i)
        pages_[i]->setGeometry(int(std::lround((i - offset_) * w)), 0, w, height());
}

void OnbPager::resizeEvent(QResizeEvent*) { place(); }

// Moves without animation, ending any run first so that its next step cannot pull the pages away
// again. The signal is sent only when the page number differs.
void OnbPager::jumpTo(int page) {
    run_->stop();
    page = std::clamp(page, 0, std::max(0, count() - 1));
    offset_ = page;
    place();
    if (page != current_) {
        current_ = page;
        emit pageChanged(page);
    }
}

// Starts from wherever the pages stand now, so a run can be redirected halfway. The page number
// changes at the start and not at the end, so the counter and dots follow at once while the pages
// still move. With reduced motion, or a time of zero or less, the pages go straight to their
// place.
void OnbPager::animateTo(int page, int ms) {
    page = std::clamp(page, 0, std::max(0, count() - 1));
    from_ = offset_;
    to_ = page;
    const bool changed = page != current_;
    current_ = page;
    if (anim::reduceMotion(this) || ms <= 0) {
        run_->stop();
        offset_ = to_;
        place();
    } else {
        run_->start();
    }
    // Sent last, when the pager's own state is complete, because the receiver rebuilds the bars
    // and may ask for the position.
    if (changed) emit pageChanged(page);
}

void OnbPager::settle(int page) { animateTo(page, 300); }

// Watches presses without consuming them, so children still react to taps. Once a movement has
// become a drag, its moves and its release are kept from the child.
bool OnbPager::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::ChildAdded:
        // Chip rows are replaced while the page lives, and this is how the new ones come under
        // watch; without it a drag begun on a fresh chip would be missed.
        if (auto* ce = static_cast<QChildEvent*>(e); ce->child()->isWidgetType())
            watch(static_cast<QWidget*>(ce->child()));
        break;
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) break;
        pressed_ = true;
        dragging_ = false;
        // Global coordinates are needed because the page under the pointer moves during the drag,
        // which would distort positions measured within it.
        pressAt_ = m->globalPosition();
        pressOffset_ = offset_;
        break;
    }
    case QEvent::MouseMove: {
        if (!pressed_) break;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF d = m->globalPosition() - pressAt_;
        // The movement must also be more sideways than vertical: 12 across and 5 down starts a
        // drag, while 12 across and 20 down leaves the event to the child.
        if (!dragging_ && std::abs(d.x()) > kSlidesDragSlop && std::abs(d.x()) > std::abs(d.y())) {
            dragging_ = true;
            // A run still in progress would set the offset too and fight with the pointer.
            run_->stop();
        }
        if (!dragging_) break;
        // Dragging left raises the offset: 100 pixels at a width of 400 add 0.25. The limits stop
        // the pages at the first and last one, and the lower bound on the width prevents a
        // division by zero.
        offset_ = std::clamp(pressOffset_ - d.x() / std::max(1, width()), 0.0, double(std::max(0, count() - 1)));
        place();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!pressed_) break;
        pressed_ = false;
        // A press that never became a drag is a tap, so its release goes on to the child.
        if (!dragging_) break;
        dragging_ = false;
        // A fifth of a page past where the drag began turns the page.
        const double moved = offset_ - pressOffset_;
        // Rounding gives a whole page even when the press caught the pages in motion. Starting
        // from page 1, a release at 1.25 settles on page 2 and one at 1.15 returns to page 1;
        // animateTo keeps the result in range.
        int page = int(std::lround(pressOffset_));
        if (moved > 0.2) page += 1;
        else if (moved < -0.2) page -= 1;
        settle(page);
        return true;
    }
    default: break;
    }
    Q_UNUSED(o);
    return QWidget::eventFilter(o, e);
}

// ---- the slides ---------------------------------------------------------------------------

OnbSlides::OnbSlides(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbSlides"));
    setFocusPolicy(Qt::StrongFocus);
    auto* lay = ds::column(this, 0, QMargins(0, 8, 0, 20));
    // The top and bottom bars are replaced often, so each lives in a lasting host that holds its
    // place in the column. The fixed height here keeps the pages from shifting during a swap.
    topHost_ = new QWidget;
    topHost_->setFixedHeight(48);
    ds::column(topHost_, 0);
    lay->addWidget(topHost_);
    pager_ = new OnbPager;
    lay->addWidget(pager_, 1);
    bottomHost_ = new QWidget;
    ds::column(bottomHost_, 0);
    lay->addWidget(bottomHost_);
    connect(pager_, &OnbPager::pageChanged, this, &OnbSlides::onPage);
    // A language change shows at once: the table is read again on every build.
    connect(&Session::instance(), &Session::changed, this, [this] {
        // The session reports other changes as well. Comparing the first title tells whether the
        // language is different, so the pages are not rebuilt for the rest.
        if (slides_.isEmpty() || slides_.first().title != onb_intro::_slides().first().title) rebuild();
    });
    rebuild();
}

void OnbSlides::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The arrow keys reach keyPressEvent only while this screen has the focus.
    setFocus(Qt::OtherFocusReason);
}

// The index counts from zero and the text from one, so the second slide reads "· 2 / 4".
QString OnbSlides::counterText() const { return QStringLiteral("· %1 / 4").arg(i_ + 1); }

QString OnbSlides::nextLabel() const {
    return i18n::t(i_ < 3 ? QStringLiteral("tourNext") : QStringLiteral("tourStart"));
}

// The chip picks and the page index are members and survive, so the owner stays on the same slide
// with the same chips selected.
void OnbSlides::rebuild() {
    slides_ = onb_intro::_slides();
    // buildPage appends to this list and _pick looks hosts up by slide number, so it must be empty
    // before the pages are built in order.
    chipHosts_.clear();
    QList<QWidget*> pages;
    for (int i = 0; i < slides_.size(); ++i) pages << buildPage(i, slides_[i]);
    pager_->setPages(pages);
    pager_->jumpTo(i_);
    // The pager signals only a change of page, so staying on the same slide would leave the old
    // bars in place without these two calls.
    buildTop();
    buildBottom();
}

void OnbSlides::buildTop() {
    slidesRetire(top_);
    const AppTokens& t = tk(this);
    top_ = new QWidget;
    top_->setObjectName(QStringLiteral("onbSlidesTop"));
    auto* row = ds::rowOf(top_, 8);
    row->setContentsMargins(theme::space::xxl, 0, theme::space::sm, 0);
    row->addWidget(new OnbWordmark(20));
    auto* counter = ds::plainLabel(counterText(), DsType::text(14, {.color = t.muted, .weight = 600}));
    counter->setObjectName(QStringLiteral("onbSlidesCounter"));
    row->addWidget(counter);
    row->addStretch(1);
    auto* skip = new OnbTextButton(i18n::t(QStringLiteral("tourSkip")), [this] { _skip(); },
                                   i18n::t(QStringLiteral("tourSkipAria")));
    skip->setObjectName(QStringLiteral("onbSlidesSkip"));
    row->addWidget(skip);
    topHost_->layout()->addWidget(top_);
}

// Often runs from inside the next button's own handler, as a tap turns the page and the signal
// leads here. The old button therefore has to outlive this call, which the delayed deletion
// ensures.
void OnbSlides::buildBottom() {
    slidesRetire(bottom_);
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 18, QMargins(20, 0, 20, 0));
    auto* dots = new OnbDots(4, i_, 24);
    dots->setObjectName(QStringLiteral("onbSlidesDots"));
    dots->setAccessibleName(slidesTx("Slaydlar", "Слайды"));
    col->addWidget(dots, 0, Qt::AlignHCenter);
    auto* next = new OnbButton({.label = nextLabel(), .onTap = [this] { _next(); }, .primary = true,
                                .trailingIcon = QStringLiteral("arrow_forward"), .height = 56, .radius = theme::radius::x3l});
    next->setObjectName(QStringLiteral("onbSlidesNext"));
    col->addWidget(next);
    bottom_ = new Constrained(inner, kSlidesMaxWidth);
    bottom_->setObjectName(QStringLiteral("onbSlidesBottom"));
    bottomHost_->layout()->addWidget(bottom_);
}

// `was` is the chip selected before, or -1 when nothing is changing and each chip should start in
// its final look.
QWidget* OnbSlides::chipRow(int index, const onb_intro::Slide& slide, int was) {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("onbSlideChips%1").arg(index));
    auto* flow = new FlowLayout(host, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int c = 0; c < slide.chips.size(); ++c) {
        const bool on = picked_[size_t(index)] == c;
        // Going from chip 0 to chip 2, chip 0 starts selected and fades out, chip 2 starts plain
        // and fades in, and chip 1 keeps its look.
        auto* chip = new OnbSlideChip(slide.chips[c], on, (was < 0 ? on : was == c), [this, index, c] { _pick(index, c); });
        chip->setObjectName(QStringLiteral("onbSlideChip%1_%2").arg(index).arg(c));
        if (on) {
            flow->addWidget(new BreathKf(chip, GlowWidget::Opts{.radius = 17.0, .spec = Glows::a2Breath()}));
        } else {
            flow->addWidget(chip);
        }
    }
    return host;
}

// Must be called once per slide in rising order, because the chip host it appends is later found
// by that position.
QWidget* OnbSlides::buildPage(int index, const onb_intro::Slide& slide) {
    const AppTokens& t = tk(this);
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 0, QMargins(20, 12, 20, 16));
    auto* art = new Tilt(onb_intro::slideArt(index));
    art->setObjectName(QStringLiteral("onbSlideArt%1").arg(index));
    col->addWidget(art);
    col->addSpacing(22);
    auto* kicker = ds::plainLabel(slide.kicker, DsType::text(12, {.color = t.accentStrong, .spacing = 1.4, .weight = 700}));
    kicker->setObjectName(QStringLiteral("onbSlideKicker"));
    col->addWidget(kicker);
    col->addSpacing(theme::space::sm);
    auto* title = ds::plainLabel(slide.title, DsType::title(t.text, 28), true);
    title->setObjectName(QStringLiteral("onbSlideTitle"));
    col->addWidget(title);
    col->addSpacing(theme::space::md);
    auto* body = ds::plainLabel(slide.body, DsType::text(15, {.color = t.muted, .height = 1.45}), true);
    body->setObjectName(QStringLiteral("onbSlideBody"));
    col->addWidget(body);
    col->addSpacing(theme::space::xl);
    // The row sits in a host of its own so that _pick can exchange it without touching the rest of
    // the page.
    auto* chipsHost = new QWidget;
    auto* chipsLay = ds::column(chipsHost, 0);
    chipsLay->addWidget(chipRow(index, slide, -1));
    chipHosts_ << chipsHost;
    col->addWidget(chipsHost);
    col->addStretch(1);

    auto* limited = new Constrained(inner, kSlidesMaxWidth);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("onbSlide%1").arg(index));
    auto* pl = ds::column(page, 0);
    QScrollArea* scroll = verticalScroller(page, limited);
    pl->addWidget(scroll);
    return page;
}

// Out-of-range numbers are ignored; value() gives an empty slide for an index past the list, so
// the check holds even with no slides loaded.
void OnbSlides::_pick(int slide, int chip) {
    if (slide < 0 || slide >= 4 || chip < 0 || chip >= slides_.value(slide).chips.size()) return;
    // On a hidden screen the new chip counts as the previous one too, so it shows its selected
    // colours at once.
    const int was = isVisible() ? picked_[size_t(slide)] : chip;
    picked_[size_t(slide)] = chip;
    QWidget* host = chipHosts_.value(slide);
    if (!host) return;
    QLayout* lay = host->layout();
    // Only the row is retired and its host stays, so the entry in chipHosts_ remains valid for the
    // next pick. The tapped chip is among the widgets replaced, hence the delayed deletion.
    while (QLayoutItem* it = lay->takeAt(0)) {
        if (QWidget* w = it->widget()) slidesRetire(w);
        delete it;
    }
    lay->addWidget(chipRow(slide, slides_[slide], was));
}

// The one place where the index follows the pager. It must be stored before the bars are built,
// since the counter, the dots and the button's label read it.
void OnbSlides::onPage(int page) {
    i_ = page;
    buildTop();
    buildBottom();
}

void OnbSlides::_next() {
    if (i_ < 3) {
        // The index is not changed here; it comes back through the pager's signal, as it does
        // after a drag.
        pager_->animateTo(i_ + 1);
        return;
    }
    Onb::go(OnbPhase::ShopType);
}

void OnbSlides::_skip() { Onb::go(OnbPhase::ShopType); }

// Holding a key down turns one page, because repeats are not handled here and go to the base
// class. At either end the press is still accepted, though nothing moves.
void OnbSlides::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Right && !e->isAutoRepeat()) {
        if (i_ < 3) pager_->animateTo(i_ + 1);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Left && !e->isAutoRepeat()) {
        if (i_ > 0) pager_->animateTo(i_ - 1);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
