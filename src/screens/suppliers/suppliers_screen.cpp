#include "screens/suppliers/suppliers_screen.h"

#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/suppliers/add_supplier_debt.h"
#include "screens/suppliers/supplier_card.h"
#include "ui/anim/decor.h"
#include "ui/common_views.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/theme.h"
#include "ui/trust_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace supplier_rules;

namespace {

QString slTx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
QString slT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

QLabel* slLabel(const QString& text, qreal size, int weight, const QColor& color, bool wrap = false) {
    return ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}), wrap);
}


} // namespace

// ---- the screen --------------------------------------------------------------------------------

SuppliersScreen::SuppliersScreen(QWidget* parent) : SuppliersScreen(true, parent) {}

SuppliersScreen::SuppliersScreen(bool autoLoad, QWidget* parent)
    : QWidget(parent), st_(new SuppliersState(this)), autoLoad_(autoLoad) {
    setObjectName(QStringLiteral("suppliersScreen"));
    st_->setShownCheck([this] { return stillShown(); });
    connect(st_, &SuppliersState::changed, this, &SuppliersScreen::rebuild);
    lay_ = new QVBoxLayout(this);
    lay_->setContentsMargins(0, 0, 0, 0);
    lay_->setSpacing(0);
    rebuild();
    if (autoLoad) async::detach(st_->load(), QStringLiteral("suppliers load"));
}

bool SuppliersScreen::stillShown() const {
    Navigator* nav = Navigator::of(this);
    return !nav || nav->routeOf(this) != nullptr;
}

int SuppliersScreen::contentWidth() const { return width(); }

int SuppliersScreen::windowWidth() const {
    const QWidget* w = window();
    return w && w != this ? w->width() : width();
}

void SuppliersScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool desk = st_->items() && deskLayout(contentWidth());
    if (desk != desk_ || headerAdd(windowWidth()) != headerAdd_) rebuild();
}

void SuppliersScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    const bool desk = st_->items() && deskLayout(contentWidth());
    if (desk != desk_ || headerAdd(windowWidth()) != headerAdd_) rebuild();
}

void SuppliersScreen::rebuild() {
    ++rebuilds_;
    // A selection or a reload keeps the list where it was scrolled to.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    scroll_ = nullptr;
    // A selection made from the keyboard keeps the keyboard on the list.
    const bool listFocused = pcList_ && pcList_->hasFocus();
    const int current = pcList_ ? pcList_->currentIndex().row() : -1;
    pcList_ = nullptr;
    cards_ = nullptr;
    // The embedded card outlives a reload of the list while its supplier stays selected.
    if (card_) {
        card_->hide();
        card_->setParent(this);
    }
    if (page_) {
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    desk_ = st_->items() && deskLayout(contentWidth());
    headerAdd_ = headerAdd(windowWidth());
    if (!desk_ && card_) {
        card_->deleteLater();
        card_ = nullptr;
    }
    QList<QWidget*> actions;
    if (headerAdd_) {
        auto* add = new DsIconButton(QStringLiteral("add"), [this] { async::detach(_add(), QStringLiteral("supplier add")); });
        add->setObjectName(QStringLiteral("supHeaderAdd"));
        add->setFilled(true);
        add->setTip(slT("addSupplierDebt"));
        actions << new PingRing(add, PingRing::Opts{.tone = QStringLiteral("accent"), .period = 2600ms});
    }
    page_ = new SubPage({.title = slTx("Ta’minotchilar", "Поставщики"), .actions = actions, .body = body()});
    lay_->addWidget(page_);
    page_->show();
    if (pcList_ && current >= 0 && current < pcList_->count()) pcList_->setCurrentIndex(pcList_->rowsModel()->index(current));
    if (pcList_ && listFocused) pcList_->setFocus();
    if (QPointer<QAbstractScrollArea> s = scroll_) {
        s->verticalScrollBar()->setValue(scrolled);
        QMetaObject::invokeMethod(
            this, [s, scrolled] { if (s) s->verticalScrollBar()->setValue(scrolled); }, Qt::QueuedConnection);
    }
    emit rebuilt();
}

QWidget* SuppliersScreen::body() {
    if (!st_->items()) {
        if (st_->error()) {
            QPointer<SuppliersState> st(st_);
            auto* v = new ErrorView(st_->error(), [st] {
                if (st) async::detach(st->retry(), QStringLiteral("suppliers retry"));
            });
            v->setObjectName(QStringLiteral("supError"));
            return v;
        }
        auto* v = new LoadingView(4);
        v->setObjectName(QStringLiteral("supLoading"));
        return v;
    }
    return desk_ ? wide(*st_->items()) : phone(*st_->items());
}

QWidget* SuppliersScreen::emptyView(bool withButton) {
    QWidget* action = nullptr;
    if (withButton) {
        auto* b = new DsButton(slT("addSupplierDebt"), [this] { async::detach(_add(), QStringLiteral("supplier add")); });
        b->setObjectName(QStringLiteral("supEmptyAdd"));
        b->setIcon(QStringLiteral("add"));
        action = b;
    }
    auto* e = new EmptyState(QStringLiteral("local_shipping"), slT("noSuppliers"), slT("noSuppliersSub"), action);
    e->setObjectName(QStringLiteral("supEmpty"));
    return e;
}

QWidget* SuppliersScreen::phone(const QList<Supplier>& items) {
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::page);
    col->setSpacing(theme::space::md);
    col->addWidget(summary(items));
    if (!items.isEmpty()) {
        auto* cards = new SupplierListView(false);
        cards->setSuppliers(items, std::nullopt);
        QPointer<SuppliersScreen> self(this);
        cards->setOnTap([self](const Supplier& s) {
            if (self) async::detach(self->_open(s), QStringLiteral("supplier open"));
        });
        cards_ = cards;
        col->addWidget(cards);
    }
    if (items.isEmpty()) col->addWidget(emptyView(true));
    col->addStretch(1);
    auto* scroll = verticalScroller(nullptr, new Constrained(column, 860));
    scroll->setObjectName(QStringLiteral("supPhoneList"));
    scroll_ = scroll;
    QPointer<SuppliersState> st(st_);
    new PullToRefresh(scroll, [st] {
        if (st) async::detach(st->load(), QStringLiteral("suppliers refresh"));
    });
    return scroll;
}

QWidget* SuppliersScreen::summary(const QList<Supplier>& items) {
    const AppTokens& t = tk(this);
    const double sum = total(items);
    const int owed = owedCount(items);
    auto* c = new DsCard;
    c->setObjectName(QStringLiteral("supSummary"));
    c->setPadding(QMargins(18, 16, 18, 16));
    // The badge shares the caption's line, so that the figure keeps the whole width.
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 4);
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    top->addWidget(slLabel(slTx("Men qarzdorman", "Я должен"), 13, 600, t.muted), 1, Qt::AlignVCenter);
    if (owed > 0) {
        auto* badge = new DsBadge(openBadge(owed), QStringLiteral("bad"));
        badge->setObjectName(QStringLiteral("supOpenBadge"));
        top->addWidget(badge, 0, Qt::AlignVCenter);
    }
    col->addLayout(top);
    auto* big = new DsBigNumber(i18n::group(sum), slT("currency"), 30, sum > 0 ? t.badStrong : t.okStrong);
    big->setObjectName(QStringLiteral("supTotal"));
    big->setProperty("tone", sum > 0 ? "bad" : "ok");
    col->addWidget(new Pop(big, 6000ms));
    c->setChild(inner);
    return c;
}

QWidget* SuppliersScreen::wide(const QList<Supplier>& items) {
    const AppTokens& t = tk(this);
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::xl);
    row->setSpacing(theme::space::xl);

    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("supPane"));
    pane->setFixedWidth(340);
    auto* pl = ds::column(pane, theme::space::base);
    // The header card.
    {
        auto* inner = new QWidget;
        auto* col = ds::column(inner, 4);
        col->addWidget(slLabel(slT("myTotalDebt"), 13, 600, QColor(255, 255, 255, 217)));
        auto* big = new DsBigNumber(i18n::group(total(items)), slT("currency"), 30, QColor(Qt::white));
        big->setObjectName(QStringLiteral("supTotal"));
        col->addWidget(big);
        auto* counts = slLabel(countsLine(int(items.size()), owedCount(items)), 13, 500, QColor(255, 255, 255, 217), true);
        counts->setObjectName(QStringLiteral("supCounts"));
        col->addWidget(counts);
        auto* hero = new SupplierHero(inner);
        hero->setObjectName(QStringLiteral("supPcHero"));
        pl->addWidget(hero);
    }
    const std::optional<int64_t> selected = selectedId(items, SuppliersState::pcSelected());
    auto* listCard = new DsCard;
    listCard->setObjectName(QStringLiteral("supListCard"));
    listCard->setPadding(items.isEmpty() ? QMargins(12, 12, 12, 12) : QMargins(6, 6, 6, 6));
    if (items.isEmpty()) {
        listCard->setChild(emptyView(false));
    } else {
        auto* list = new SupplierListView(true);
        list->setSuppliers(items, selected);
        QPointer<SuppliersScreen> self(this);
        list->setOnTap([self](const Supplier& s) {
            if (self) self->st_->select(s.id());
        });
        list->setOnDoubleTap([self](const Supplier& s) {
            if (self) async::detach(self->_open(s), QStringLiteral("supplier open"));
        });
        pcList_ = list;
        scroll_ = list;
        QPointer<SuppliersState> st(st_);
        new PullToRefresh(list, [st] {
            if (st) async::detach(st->load(), QStringLiteral("suppliers refresh"));
        });
        listCard->setChild(list);
    }
    pl->addWidget(listCard, 1);
    auto* add = new DsButton(slTx("Qarz yozish (tovar oldim)", "Записать долг (взял товар)"),
                             [this] { async::detach(_add(), QStringLiteral("supplier add")); });
    add->setObjectName(QStringLiteral("supPcAdd"));
    add->setIcon(QStringLiteral("add"));
    add->setExpand(true);
    add->setButtonHeight(52);
    pl->addWidget(add);
    row->addWidget(pane);

    auto* right = new DsCard;
    right->setObjectName(QStringLiteral("supRightCard"));
    right->setPadding(0);
    if (selected) {
        if (!card_ || cardId_ != *selected) {
            if (card_) card_->deleteLater();
            QPointer<SuppliersScreen> self(this);
            card_ = new SupplierDetailPage(*selected, selectedName(items, selected), true, [self] {
                if (self) async::detach(self->_load(), QStringLiteral("suppliers reload"));
            }, autoLoad_);
            cardId_ = *selected;
        }
        right->setChild(card_);
        card_->show();
    } else {
        auto* none = slLabel(slTx("Postavshikni tanlang", "Выберите поставщика"), 15, 600, t.muted);
        none->setObjectName(QStringLiteral("supPickOne"));
        none->setAlignment(Qt::AlignCenter);
        right->setChild(none);
    }
    row->addWidget(right, 1);
    return w;
}

QCoro::Task<void> SuppliersScreen::_open(Supplier s) {
    QPointer<SuppliersScreen> self(this);
    auto shown = supplier_card::openSupplier(this, s.id(), s.name());
    co_await std::move(shown);
    if (self && self->stillShown()) co_await self->_load();
}

QCoro::Task<void> SuppliersScreen::_add() {
    QPointer<SuppliersScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    auto pushed = nav->push(new AddSupplierDebtPage, QStringLiteral("supplierDebtAdd"));
    const QVariant result = co_await std::move(pushed);
    if (!self || !self->stillShown()) co_return;
    if (result.typeId() == QMetaType::Bool && result.toBool()) co_await self->_load();
}
