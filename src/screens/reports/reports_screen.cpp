/*
 * Builds the report page once and then swaps only the view under its period selector. The
 * constructor makes a narrow head, a desk toolbar and a scrolled column; what the user picks or
 * types goes to ReportsScreenState, whose changed and staffChanged signals come back to rebuild().
 * rebuild() measures the body first, because syncHead() and _body() choose the layout from that
 * result. Both heads exist side by side and are filled from the same state, so switching layout
 * keeps the period and the typed dates. Callbacks given to buttons, tabs and rows hold a QPointer
 * and test it before use.
 */
#include "screens/reports/reports_screen.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/session.h"
#include "screens/reports/desk_rules.h"
#include "screens/reports/report_desk.h"
#include "screens/reports/report_rules.h"
#include "screens/reports/report_views.h"
#include "shell/tour_keys.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/anim/kf.h"
#include "ui/anim/motions.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString tr_(const char* key) { return i18n::t(QString::fromLatin1(key)); }
// Reads both literals as UTF-8; Latin-1, which is enough for the keys in tr_(), would garble the
// Cyrillic text.
QString tx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
// The chart glyph as the empty view's icon font names it.
const QString kChartIcon = QStringLiteral("insert_chart");
constexpr int kMax = 860;
constexpr int kWideMax = 1600;
// QMargins takes left, top, right, bottom.
const QMargins kNarrowPad(16, 8, 16, 24), kWidePad(24, 16, 24, 24);
constexpr int kDatesMax = 560;

// Sets the tour id as the view's name too, so that tests and the tour find the same view.
void target(QWidget* w, const char* id) {
    w->setObjectName(QString::fromLatin1(id));
    TourTarget::attach(w, QString::fromLatin1(id));
}

QLabel* note(const QString& text, const char* name) {
    QLabel* l = ds::plainLabel(text, DsType::text(14, {.color = tk().muted}), true);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The header's action slot: the export icon comes and goes inside it.
QWidget* actionSlot() {
    // Starts empty but already has a layout, because syncExport() adds the icon through
    // actions_->layout().
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("reportsActions"));
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return w;
}

} // namespace

// The slot is needed twice, by the SubPage base and by actions_. Delegating makes it once, before
// the base is built, so that both get the same widget.
ReportsScreen::ReportsScreen(bool load, QWidget* parent) : ReportsScreen(load, actionSlot(), parent) {}

// The state is made with load false, so nothing is requested until its signals are connected; the
// load at the end of the constructor starts the first request.
ReportsScreen::ReportsScreen(bool load, QWidget* actions, QWidget* parent)
    : SubPage({.title = tr_("navReports"), .actions = {actions}, .body = new QWidget}, parent),
      state_(new ReportsScreenState(false, this)), actions_(actions) {
    setObjectName(QStringLiteral("reportsScreen"));
    // Lets the page take keyboard focus by click or Tab, which keyPressEvent() needs to receive
    // F5.
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QWidget;
    col_ = col;
    QVBoxLayout* lay = ds::column(col, theme::space::lg, kNarrowPad);

    auto* period = new QWidget;
    narrowHead_ = period;
    QVBoxLayout* pl = ds::column(period, theme::space::base);
    QPointer<ReportsScreenState> st(state_);
    // These tabs offer range but no year, while the desk tabs offer year and leave range to the
    // pill. A year picked on the desk therefore matches no option here after the window narrows,
    // and current() gives -1.
    tabs_ = new PeriodTabs(state_->_period,
                           {{QStringLiteral("day"), tr_("periodDay")},
                            {QStringLiteral("week"), tr_("periodWeek")},
                            {QStringLiteral("month"), tr_("periodMonth")},
                            {QStringLiteral("range"), tr_("periodRange")}},
                           [st](const QString& k) {
                               if (st) st->setPeriod(k);
                           },
                           false);
    pl->addWidget(tabs_);
    dates_ = new QWidget;
    dates_->setObjectName(QStringLiteral("reportsRangeFields"));
    dates_->setMaximumWidth(kDatesMax);
    auto* dl = new QHBoxLayout(dates_);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(theme::space::md);
    fromField_ = new DateField({.label = tr_("rangeFrom")});
    fromField_->setObjectName(QStringLiteral("reportsFrom"));
    fromField_->edit()->setObjectName(QStringLiteral("reportsFromEdit"));
    toField_ = new DateField({.label = tr_("rangeTo")});
    toField_->setObjectName(QStringLiteral("reportsTo"));
    toField_->edit()->setObjectName(QStringLiteral("reportsToEdit"));
    dl->addWidget(fromField_, 1, Qt::AlignTop);
    dl->addWidget(toField_, 1, Qt::AlignTop);
    pl->addWidget(dates_);
    connect(fromField_, &FieldBase::changed, this, [this](const QString& t) { state_->setFromText(t); });
    connect(toField_, &FieldBase::changed, this, [this](const QString& t) { state_->setToText(t); });
    target(period, "reports-period");
    lay->addWidget(period);
    // Sets toolbar_ and the desk widgets, which syncHead() and syncToolbar() use without a null
    // check, so it must run before the first rebuild().
    lay->addWidget(_pcToolbar());
    hint_ = note(tr_("rangeHint"), "reportsRangeHint");
    lay->addWidget(hint_);

    auto* host = new QWidget;
    // Holds nothing but the current view, so a replacement lands in the same place, under the hint
    // and above the stretch.
    bodyHost_ = ds::column(host, 0);
    lay->addWidget(host);
    lay->addStretch(1);

    column_ = new Constrained(col, kMax);
    scroll_ = verticalScroller(nullptr, column_);
    scroll_->setObjectName(QStringLiteral("reportsScroll"));
    // Forced, because the period has not changed and a plain load() would stop at the unchanged
    // key.
    new PullToRefresh(scroll_, [st] {
        if (st) st->load(true);
    });
    auto* bl = new QVBoxLayout(body());
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(scroll_);

    connect(state_, &ReportsScreenState::changed, this, [this] { rebuild(); });
    // The staff rows may arrive before the report. The loading view shows none of them, so a
    // rebuild then would only replace it with another; the report's own changed signal picks the
    // rows up later.
    connect(state_, &ReportsScreenState::staffChanged, this, [this] {
        if (state_->_report) rebuild();
    });
    rebuild();
    if (load) state_->load();
}

// The state is a child object and is destroyed only after this body, by the base destructor.
// Closing it first makes requests still under way drop their results instead of signalling a page
// that is half gone.
ReportsScreen::~ReportsScreen() { state_->close(); }

void ReportsScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F5) {
        state_->load(true);
        return;
    }
    SubPage::keyPressEvent(e);
}

// Until the page sits in a window, window() returns the topmost widget it has, perhaps the page
// itself. The filter is therefore placed on show, and moved if the page has changed windows.
// watchedWindow_ is a QPointer, so a destroyed window reads as null and is skipped.
void ReportsScreen::showEvent(QShowEvent* e) {
    SubPage::showEvent(e);
    if (window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    syncExport();
}

void ReportsScreen::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    syncExport();
    // Several timers can be queued before one runs, so each compares again. A width going from 990
    // to 1010 and back to 995 causes no rebuild, and after a real change the first timer updates
    // wide_ and the others find nothing to do.
    if (bodyWide() != wide_) {
        QPointer<ReportsScreen> self(this);
        // Replaced after the resize, outside the layout pass.
        QTimer::singleShot(0, this, [self] {
            if (self && self->bodyWide() != self->wide_) self->rebuild();
        });
    }
}

// Measures the body, not the window that syncExport() measures. The limit is inclusive: 1000 is
// wide, 999 is narrow.
bool ReportsScreen::bodyWide() const { return body()->width() >= kWideFrom; }

// The window can change width while the page keeps its own, so resizeEvent() alone would leave the
// export icon out of date.
bool ReportsScreen::eventFilter(QObject* o, QEvent* e) {
    if (o == watchedWindow_ && e->type() == QEvent::Resize) syncExport();
    return SubPage::eventFilter(o, e);
}

// The icon follows the report and the window: it is made or dropped, and
// only its enabled state follows a running export.
void ReportsScreen::syncExport() {
    // The report is tested first, as it is empty during a load and after a failure. A window 1399
    // wide can offer the icon, one of 1400 cannot.
    const bool offered = state_->_report && state_->_report->count() > 0 && window()->width() < kHeaderExportBelow;
    if (!offered) {
        // The QPointer turns null once its widget is deleted, so further calls while nothing is
        // offered do nothing.
        if (exportHop_) delete exportHop_.data();
        return;
    }
    // An existing icon is kept, since resizes and rebuilds call this often and a new one would
    // start its animation again.
    if (!export_) {
        QPointer<ReportsScreen> self(this);
        auto* btn = new DsIconButton(QStringLiteral("download"), [self] {
            if (self && !self->state_->_exporting) async::detach(self->state_->_export(self), QStringLiteral("reports export"));
        });
        btn->setObjectName(QStringLiteral("reportsExport"));
        btn->setTip(tr_("exportCsv"));
        btn->setFixedSize(44, 44);
        export_ = btn;
        exportHop_ = new Kf(motions::a2Bounce(), btn);
        actions_->layout()->addWidget(exportHop_);
    }
    export_->setEnabled(!state_->_exporting);
}

// Brings both heads in line with the state, the hidden one too. It relies on wide_ being current,
// which rebuild() sees to.
void ReportsScreen::syncHead() {
    narrowHead_->setVisible(!wide_);
    toolbar_->setVisible(wide_);
    column_->setMaxWidth(wide_ ? kWideMax : kMax);
    col_->layout()->setContentsMargins(wide_ ? kWidePad : kNarrowPad);
    syncToolbar();
    tabs_->setValue(state_->_period);
    const bool range = state_->_period == QLatin1String("range");
    dates_->setVisible(range);
    hint_->setVisible(range && !state_->_rangeReady());
    // The fields show what the state holds (a picture fills the state first).
    if (fromField_->text() != state_->_fromText) fromField_->setText(state_->_fromText);
    if (toField_->text() != state_->_toText) toField_->setText(state_->_toText);
}

void ReportsScreen::rebuild() {
    wide_ = bodyWide();
    syncHead();
    syncExport();
    // The retry button lives inside this view, and its click reaches this point through load() and
    // changed. Deleting the view at once would destroy the button during its own click, so it is
    // hidden now and deleted from the event loop.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = _body(wide_);
    if (content_) {
        bodyHost_->addWidget(content_);
        content_->show();
    }
}

// Tests for failure first, then for a missing report, so the two loaded layouts can count on
// having one. The result has no parent until rebuild() adds it to the layout.
QWidget* ReportsScreen::_body(bool wide) {
    if (state_->failedView()) {
        QPointer<ReportsScreenState> st(state_);
        auto* retry = new DsButton(tr_("tryAgain"), [st] {
            if (st) st->retry();
        });
        retry->setObjectName(QStringLiteral("reportsRetry"));
        auto* v = new EmptyState(kChartIcon, tr_("loadFailed"), tr_("loadFailedSub"), retry);
        v->setObjectName(QStringLiteral("reportsFailed"));
        return v;
    }
    if (!state_->_report) {
        // With a date missing no request is running, so a loading view would never end. The body
        // stays empty and the hint in the narrow head or the date fields in the toolbar stand
        // alone.
        if (!state_->_rangeReady()) return nullptr;
        auto* v = new LoadingView(4);
        v->setObjectName(QStringLiteral("reportsLoading"));
        return v;
    }
    return wide ? loadedWide(*state_->_report) : loaded(*state_->_report);
}

QWidget* ReportsScreen::_pcToolbar() {
    auto* lead = new QWidget;
    auto* row = ds::rowOf(lead, 0);
    QPointer<ReportsScreenState> st(state_);
    QPointer<ReportsScreen> self(this);
    deskTabs_ = new PeriodTabs(state_->_period,
                               {{QStringLiteral("day"), tx("Bugun", "Сегодня")},
                                {QStringLiteral("week"), tx("Hafta", "Неделя")},
                                {QStringLiteral("month"), tx("Oy", "Месяц")},
                                {QStringLiteral("year"), tx("Yil", "Год")}},
                               [st](const QString& k) {
                                   if (st) st->setPeriod(k);
                               },
                               true);
    deskTabs_->setObjectName(QStringLiteral("reportsDeskTabs"));
    deskTabs_->setFixedWidth(300);
    row->addWidget(deskTabs_, 0, Qt::AlignTop);
    row->addSpacing(theme::space::base);
    pill_ = new PcPill;
    row->addWidget(pill_, 0, Qt::AlignTop);
    deskDates_ = new QWidget;
    deskDates_->setObjectName(QStringLiteral("reportsDeskRange"));
    auto* dl = ds::rowOf(deskDates_, 8);
    dl->setContentsMargins(theme::space::base, 0, 0, 0);
    deskFrom_ = new DateField({.label = tr_("rangeFrom"), .inlineLabel = true});
    deskFrom_->setObjectName(QStringLiteral("reportsDeskFrom"));
    deskFrom_->edit()->setObjectName(QStringLiteral("reportsDeskFromEdit"));
    deskTo_ = new DateField({.label = tr_("rangeTo"), .inlineLabel = true});
    deskTo_->setObjectName(QStringLiteral("reportsDeskTo"));
    deskTo_->edit()->setObjectName(QStringLiteral("reportsDeskToEdit"));
    for (DateField* f : {deskFrom_, deskTo_}) {
        f->setFixedWidth(170);
        dl->addWidget(f, 0, Qt::AlignTop);
    }
    // Writes the same two texts as the narrow fields, so dates typed in one layout appear in the
    // other.
    connect(deskFrom_, &FieldBase::changed, this, [this](const QString& t) { state_->setFromText(t); });
    connect(deskTo_, &FieldBase::changed, this, [this](const QString& t) { state_->setToText(t); });
    row->addWidget(deskDates_, 0, Qt::AlignTop);

    auto* trail = new QWidget;
    auto* tl = ds::rowOf(trail, 10);
    excel_ = new DsButton(QStringLiteral("Excel"), [self] {
        if (self && !self->state_->_exporting) async::detach(self->state_->_export(self), QStringLiteral("reports export"));
    }, DsButtonKind::outline);
    excel_->setObjectName(QStringLiteral("reportsExcel"));
    excel_->setIcon(QStringLiteral("download"));
    excel_->setButtonHeight(44);
    tl->addWidget(excel_, 0, Qt::AlignTop);
    evening_ = new DsButton(tx("Kechki hisobot", "Вечерний отчёт"), [self] {
        if (self) async::detach(self->state_->_sendDaily(), QStringLiteral("reports evening"));
    });
    evening_->setObjectName(QStringLiteral("reportsEvening"));
    evening_->setIcon(QStringLiteral("send"));
    evening_->setButtonHeight(44);
    tl->addWidget(evening_, 0, Qt::AlignTop);

    auto* bar = new DeskToolbar(lead, trail);
    toolbar_ = bar;
    // Bears the same id as the narrow head; syncHead() shows one of the two at a time.
    bar->setObjectName(QStringLiteral("reports-period"));
    TourTarget::attach(bar, QStringLiteral("reports-period"));
    bar->hide();
    return bar;
}

void ReportsScreen::syncToolbar() {
    QPointer<ReportsScreenState> st(state_);
    deskTabs_->setValue(state_->_period);
    const bool range = state_->_period == QLatin1String("range");
    // Pressing the pill is the desk's way to choose range, which then reveals the date fields
    // beside it.
    pill_->setState(state_->_pillLabel(), range, [st] {
        if (st) st->setPeriod(QStringLiteral("range"));
    });
    deskDates_->setVisible(range);
    if (deskFrom_->text() != state_->_fromText) deskFrom_->setText(state_->_fromText);
    if (deskTo_->text() != state_->_toText) deskTo_->setText(state_->_toText);
    const bool sales = state_->_report && state_->_report->count() > 0;
    // A hidden button leaves no gap in its row.
    excel_->setVisible(sales);
    excel_->setLoading(state_->_exporting);
    evening_->setLoading(state_->_sendingDaily);
    // toolbar_ is declared as a plain QWidget, but _pcToolbar() is what sets it, and to a
    // DeskToolbar. The call comes last because the lines above change which parts are visible.
    static_cast<DeskToolbar*>(toolbar_)->relayout();
}

QWidget* ReportsScreen::loadedWide(const Report& r) {
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("reportsLoaded"));
    QVBoxLayout* lay = ds::column(col, theme::space::lg);
    QPointer<ReportsScreen> self(this);
    const auto openExpenses = [self] {
        if (self) self->state_->_openExpenses(self);
    };
    // The cards need space around them for their shadows, so fixed heights are the card's height
    // plus this room. With 6 above and 10 below, the tile row would be 112 + 16 = 128 high.
    const QMargins room = theme::cardShadowRoom();
    const int roomV = room.top() + room.bottom();

    auto* tiles = new QWidget;
    tiles->setFixedHeight(112 + roomV);
    auto* tl = ds::rowOf(tiles, theme::space::sm);
    for (const report_desk::Tile& spec : report_desk::tiles(r)) {
        auto* tile = new PcTile({.icon = spec.icon,
                                 .iconTone = spec.tone,
                                 .label = spec.label,
                                 .value = spec.value,
                                 .sub = spec.sub,
                                 .subTone = spec.subTone,
                                 .valueTone = spec.valueTone,
                                 .onTap = spec.opensExpenses ? DsTap(openExpenses) : DsTap{}});
        tile->setObjectName(QStringLiteral("pcTile-") + spec.id);
        // target() also sets the object name, so this tile ends up as reports-net instead of
        // pcTile-net.
        if (spec.id == QLatin1String("net")) target(tile, "reports-net");
        tl->addWidget(tile, 1);
    }
    target(tiles, "reports-summary");
    lay->addWidget(tiles);
    if (r.expenses() == 0) lay->addWidget(note(tr_("expenseEmptySub"), "reportsNoExpenses"));

    // The left column: the best sellers over the expenses by category.
    auto* left = new QWidget;
    auto* ll = ds::column(left, theme::space::md);
    if (!r.topProducts().isEmpty())
        ll->addWidget(report_desk::pcTop(r, [self](const QString& name, std::optional<int64_t> id) {
            if (self) self->state_->_openProduct(self, name, id);
        }));
    if (!r.expensesByCategory().isEmpty()) {
        ll->addWidget(new DsSectionLabel(tr_("expenseByCategory")));
        ll->addWidget(report_views::expenseRows(r, openExpenses));
    }
    ll->addStretch(1);
    // Stays empty for an employee, so pcSellers() is handed no action to open the KPI screen.
    std::function<void()> kpi;
    if (!Session::isEmployee())
        kpi = [self] {
            if (self) self->state_->_openKpi(self);
        };
    QWidget* sellers = report_desk::pcSellers(state_->_staff, kpi);
    auto* pay = new PcPay(r);
    target(pay, "reports-payments");

    const QList<JsonView> days = report_rules::dailySeries(r);
    auto* bottom = new QWidget;
    auto* bl = ds::rowOf(bottom, theme::space::lg);
    bl->addWidget(left, 1, Qt::AlignTop);
    auto* right = new QWidget;
    right->setFixedWidth(380);
    auto* rl = ds::column(right, theme::space::md);
    // Two days or more give a chart row with the payments beside it, 380 wide like the right
    // column below, so their edges line up. With one day or none there is no chart, and the
    // payments head the right column instead.
    if (days.size() >= 2) {
        auto* charts = new QWidget;
        charts->setFixedHeight(330 + roomV);
        auto* cl = ds::rowOf(charts, theme::space::lg);
        cl->addWidget(new PcChart(days), 1);
        pay->setFixedWidth(380);
        cl->addWidget(pay);
        lay->addWidget(charts);
    } else {
        rl->addWidget(pay);
    }
    rl->addWidget(sellers);
    rl->addStretch(1);
    bl->addWidget(right, 0, Qt::AlignTop);
    lay->addWidget(bottom);

    if (r.count() == 0) {
        auto* empty = new EmptyState(kChartIcon, tr_("noSalesPeriod"), tr_("noSalesPeriodSub"));
        target(empty, "reports-empty");
        // Beside the payments when the left column has nothing else, not below a blank half of the page.
        if (ll->count() == 1) ll->insertWidget(0, empty);
        else lay->addWidget(empty);
    }
    return col;
}

QWidget* ReportsScreen::loaded(const Report& r) {
    const AppTokens& t = tk();
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("reportsLoaded"));
    QVBoxLayout* lay = ds::column(col, theme::space::lg);
    QPointer<ReportsScreen> self(this);
    const auto openExpenses = [self] {
        if (self) self->state_->_openExpenses(self);
    };

    QList<JsonView> days = report_rules::dailySeries(r);
    // The hero draws bars for 2 to 7 days. A series of 30 is cleared and the hero gets an empty
    // list, as it does for a single day.
    if (days.size() < 2 || days.size() > 7) days.clear();
    auto* hero = new RevenueHero(tr_("revenue") + QStringLiteral(" (") + QString::number(r.count()) + QLatin1Char(')'),
                                 state_->_rangeLabel(), r.revenue(), days);
    target(hero, "reports-summary");
    lay->addWidget(hero);

    auto* stats = new QWidget;
    auto* sl = new QHBoxLayout(stats);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(theme::space::sm);
    const double net = r.netProfit();
    // Puts a real minus sign before the amount; with nothing spent the text is a plain 0, without
    // a sign.
    const QString spent = r.expenses() > 0 ? QStringLiteral("\u2212") + i18n::fmtShort(r.expenses()) : QStringLiteral("0");
    const QList<MiniStat*> minis{
        new MiniStat(tr_("grossProfit"), i18n::fmtShort(r.profit()), std::nullopt, openExpenses),
        new MiniStat(tr_("netProfit"), i18n::fmtShort(net), net >= 0 ? QStringLiteral("ok") : QStringLiteral("bad"), openExpenses),
        new MiniStat(tr_("expenses"), spent, std::nullopt, openExpenses)};
    // Paired with minis by index, so the order must match, and a further card needs a name here
    // and a higher loop limit.
    const char* names[] = {"reportsGross", "reportsNet", "reportsSpent"};
    for (int i = 0; i < 3; ++i) {
        minis[i]->setObjectName(QString::fromLatin1(names[i]));
        sl->addWidget(minis[i], 1);
    }
    target(stats, "reports-net");
    lay->addWidget(stats);
    if (r.expenses() == 0) lay->addWidget(note(tr_("expenseEmptySub"), "reportsNoExpenses"));

    QWidget* pay = report_views::payCard(r);
    TourTarget::attach(pay, QStringLiteral("reports-payments"));
    pay->setObjectName(QStringLiteral("reports-payments"));
    lay->addWidget(pay);

    if (!r.expensesByCategory().isEmpty()) {
        lay->addWidget(new DsSectionLabel(tr_("expenseByCategory")));
        lay->addWidget(report_views::expenseRows(r, openExpenses));
    }
    // Empty until the rows arrive and after a failed request; a later staffChanged rebuilds the
    // page and adds the card.
    if (!state_->_staff.isEmpty()) {
        lay->addWidget(new DsSectionLabel(tr_("staffReport")));
        lay->addWidget(report_views::staffList(state_->_staff));
    }
    if (!Session::isEmployee()) {
        auto* kpi = new DsListRow({.title = tr_("reportsKpiLink"),
                                   .leading = new AppIcon(QStringLiteral("crown"), QStringLiteral("yellow"), 36),
                                   .onTap = [self] {
                                       if (self) self->state_->_openKpi(self);
                                   },
                                   .chevron = true});
        kpi->setObjectName(QStringLiteral("reportsKpiLink"));
        auto* card = new DsCard(kpi);
        card->setPadding(0);
        card->setShadow(true);
        card->setObjectName(QStringLiteral("reportsKpiCard"));
        lay->addWidget(card);
    }
    if (!r.topProducts().isEmpty()) {
        lay->addWidget(new DsSectionLabel(tr_("topProducts")));
        lay->addWidget(report_views::topList(r, [self](const QString& name, std::optional<int64_t> id) {
            if (self) self->state_->_openProduct(self, name, id);
        }));
    }
    // Added below the cards and not in their place, because a period without sales can still have
    // expenses to show.
    if (r.count() == 0) {
        auto* empty = new EmptyState(kChartIcon, tr_("noSalesPeriod"), tr_("noSalesPeriodSub"));
        target(empty, "reports-empty");
        lay->addWidget(empty);
    }
    Q_UNUSED(t);
    return col;
}
