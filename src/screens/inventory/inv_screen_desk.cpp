// The stock screen's desk layout (tiles, toolbar, table and quick-edit panel)
// and its transfer pick mode.
#include "screens/inventory/inventory_screen.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/units.h"
#include "screens/inventory/inv_desk.h"
#include "screens/inventory/inv_panel.h"
#include "shell/nav.h"
#include "ui/common_views.h"
#include "ui/ds_bits.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toast.h"
#include "shell/tour_keys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString deskT(const char* key, const i18n::Params& params = {}) { return i18n::t(QString::fromLatin1(key), params); }
QString deskX(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }
// A count of kinds of goods carries no unit: Uzbek counts with "ta", Russian shows the number.
QString kindsCount(int n) { return i18n::tx(QStringLiteral("{n} ta"), QStringLiteral("{n}"), {{QStringLiteral("n"), QString::number(n)}}); }

// Wraps a view in a named holder (the tour points at the holder).
QWidget* deskNamed(QWidget* child, const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child);
    return w;
}

} // namespace

// Empties a layout so that a rebuild can fill it again. Widgets listed in kept stay alive and
// visible, and the caller has to add them to a layout again.
void InventoryScreen::clearBox(QVBoxLayout* lay, QList<QWidget*>& kept) {
    // Out of the tree at once (a tap may still run in it), deleted later; kept views only leave.
    while (QLayoutItem* item = lay->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A kept view only leaves the layout: hiding it would take its focus.
            if (!kept.contains(w)) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
        }
        // takeAt hands over the layout item, which must be deleted here; deleting it does not
        // delete the widget it held.
        delete item;
    }
}

// ---- selection and panel --------------------------------------------------------------------

std::optional<Product> InventoryScreen::selectedProduct() const {
    // The test for an empty list also guards the first() below. A selection that the filter hides
    // falls back to the first shown row, but selectedId_ is kept, so the choice returns once its
    // row is shown again.
    if (panelClosed_ || state_->derived().shown.isEmpty()) return std::nullopt;
    if (selectedId_)
        for (int i : state_->derived().shown)
            if (state_->items()[i].id == selectedId_) return state_->items()[i].p;
    return state_->items()[state_->derived().shown.first()].p;
}

// Both fields are set before syncPanel, which reads them through selectedProduct. Choosing a row
// also brings back a panel that was closed.
void InventoryScreen::selectRow(int64_t id) {
    selectedId_ = id;
    panelClosed_ = false;
    syncPanel();
    if (table_) table_->viewport()->update();
}

void InventoryScreen::closePanel() {
    panelClosed_ = true;
    syncPanel();
    if (table_) table_->viewport()->update();
}

// Brings the panel in line with the screen: it is removed when no product is wanted, given new
// values when it exists, and created otherwise. It can be called at any time, since it works only
// from the current state.
void InventoryScreen::syncPanel() {
    // The panel belongs to the table alone, so pick mode, the proba view and an empty list each
    // take it away.
    const bool tableShown = desk_ && state_->loaded() && !pickMode_ && state_->picks().filter != QLatin1String("proba") && !state_->derived().shown.isEmpty();
    const std::optional<Product> want = tableShown ? selectedProduct() : std::nullopt;
    // Another product takes the panel that is there: only its values change.
    if (panel_ && !want) {
        // Hidden and detached at once but deleted later, because an event of one of its children
        // may still be running.
        panel_->hide();
        panel_->setParent(nullptr);
        panel_->deleteLater();
        panel_ = nullptr;
    }
    if (!want) return;
    if (panel_) {
        panel_->setProduct(*want);
        return;
    }
    QPointer<InventoryScreen> self(this);
    InvEditPanel::Callbacks cb;
    cb.onClose = [self] {
        // Closing waits for the next turn of the event loop, so that the panel is not taken apart
        // inside its own click. The screen is tested twice, as it may go away in between.
        if (self) QTimer::singleShot(0, self, [self] { if (self) self->closePanel(); });
    };
    cb.onSaved = [self] {
        if (self) self->startDetached(self->load());
    };
    cb.onOpen = [self] {
        // Asks the panel for its product when tapped instead of capturing one here, because the
        // same panel is reused for other rows.
        if (self && self->panel_) self->startDetached(self->openEdit(self->panel_->product()));
    };
    panel_ = new InvEditPanel(*want, state_->shop(), std::move(cb));
    deskTableRow_->layout()->addWidget(panel_);
    panel_->show();
}

// ---- more menu and openers -------------------------------------------------------------------

QList<InvMoreEntry> InventoryScreen::moreEntries() const {
    // Builds the menu from the current state: the chips that have no pill of their own, then the
    // entries that depend on the summary, the rights and the mode. syncDeskCounts calls it again
    // on each in-place refresh, so labels and highlights follow the data.
    QList<InvMoreEntry> out;
    // The method is const, but the actions change the screen when they are tapped later, hence the
    // cast.
    QPointer<InventoryScreen> self(const_cast<InventoryScreen*>(this));
    for (const InvChip& c : state_->derived().chips) {
        if (c.key == QLatin1String("all") || c.key == QLatin1String("low")) continue;
        InvMoreEntry e;
        e.key = c.key;
        e.icon = c.key == QLatin1String("proba")    ? QStringLiteral("diamond")
                 : c.key == QLatin1String("expiry") ? QStringLiteral("event_busy")
                 : c.key == QLatin1String("kodsiz") ? QStringLiteral("qr_code_2")
                                                    : QStringLiteral("sell");
        const int n = state_->derived().filterCount(c.key);
        // A negative number means there is no count to show, so the label stays bare unless both
        // the chip's count and the filter's are 0 or more.
        e.label = c.label + (c.count >= 0 && n >= 0 ? QStringLiteral(" · ") + QString::number(n) : QString());
        e.highlighted = state_->derived().shownFilter == c.key;
        // The action outlives this loop, and c refers into derived data that may be replaced by
        // then, so the key is copied.
        const QString key = c.key;
        e.action = [self, key] {
            if (self) self->setFilter(key);
        };
        out << e;
    }
    // This entry also appears with no targets when hasAny holds, while the pick entry below needs
    // at least one target and the transfer right.
    if (!pickMode_ && state_->summary() && (state_->summary()->targets() > 0 || state_->summary()->hasAny())) {
        InvMoreEntry e{QStringLiteral("transfers"), QStringLiteral("swap_horiz"), deskT("trEntry")};
        if (state_->summary()->incomingPending() >= 1) e.label += QStringLiteral(" · ") + QString::number(state_->summary()->incomingPending());
        e.action = [self] {
            if (self) self->startDetached(self->openTransfers());
        };
        out << e;
    }
    if (!pickMode_ && state_->summary() && state_->summary()->targets() > 0 && Perms::can(QStringLiteral("transfer"))) {
        InvMoreEntry e{QStringLiteral("pick"), QStringLiteral("checklist"), deskT("trSelect")};
        e.action = [self] {
            if (self) self->startSelect();
        };
        out << e;
    }
    if (!pickMode_ && state_->loaded()) {
        InvMoreEntry e{QStringLiteral("stocktake"), QStringLiteral("fact_check"), deskT("stocktake")};
        e.action = [self] {
            if (self) self->startDetached(self->openStocktake());
        };
        out << e;
    }
    // The scanner has no condition, so the menu holds at least this entry, in pick mode too.
    InvMoreEntry scan{QStringLiteral("scanner"), QStringLiteral("qr_code_scanner"), deskT("scanner")};
    scan.action = [self] {
        if (self) self->openScanner();
    };
    out << scan;
    return out;
}

// Both loads are started detached, so neither waits for the other and no code may count on the
// summary coming first.
void InventoryScreen::refresh() {
    startDetached(loadSummary());
    startDetached(load());
}

// ---- desk build ------------------------------------------------------------------------------

QWidget* InventoryScreen::deskTiles() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    auto* row = new QHBoxLayout;
    // The tiles keep room for their shadows inside their own width, so that room is taken off the
    // gap. With 4 on each side the spacing is 14 - 4 - 4 = 6.
    row->setSpacing(14 - theme::cardShadowRoom().left() - theme::cardShadowRoom().right());
    const QString stockText = units::totalsText(state_->derived().fig.stockByUnit);
    auto* kinds = new InvStatTile({.glyph = QStringLiteral("inventory_2"), .tone = QStringLiteral("accent"),
                                   .label = deskX("Jami tovarlar", "Всего товаров"),
                                   .value = QString::number(state_->derived().fig.kinds) + QLatin1Char(' ') +
                                            i18n::txn(QStringLiteral("xil"), QStringLiteral("вид|вида|видов"), state_->derived().fig.kinds),
                                   .subtitle = stockText});
    TourTarget::attach(kinds, QStringLiteral("inv-summary"));
    row->addWidget(kinds, 1);
    // The cost may be absent, and a dash then takes its place, while the tooltip still gives the
    // sell value.
    auto* value = new InvStatTile(
        {.glyph = QStringLiteral("account_balance_wallet"), .tone = QStringLiteral("ok"),
         .label = deskX("Ombor qiymati", "Стоимость склада"),
         .value = state_->derived().fig.cost ? i18n::group(*state_->derived().fig.cost) : QStringLiteral("—"),
         .subtitle = deskX("tan narxda, so‘m", "по себестоимости, сум"),
         .tooltip = deskT("invSellValue") + QStringLiteral(": ") + i18n::fmt(state_->derived().fig.sell)});
    TourTarget::attach(value, QStringLiteral("inv-values"));
    row->addWidget(value, 1);
    // With singlePiece this tile is left out and the others share the row in equal parts; the
    // toolbar leaves out its "out" pill on the same condition.
    if (!state_->shop().singlePiece) {
        QPointer<InventoryScreen> self(this);
        auto* low = new InvStatTile({.glyph = QStringLiteral("warning_amber"), .tone = QStringLiteral("warn"),
                                     .label = deskT("filterLow"),
                                     .value = kindsCount(state_->derived().fig.low),
                                     .subtitle = deskX("chegaradan past", "ниже порога"),
                                     .onTap = [self] { if (self) self->setFilter(QStringLiteral("low")); }});
        low->setObjectName(QStringLiteral("inv-tile-low"));
        row->addWidget(low, 1);
    }
    auto* out = new InvStatTile({.glyph = QStringLiteral("close"), .tone = QStringLiteral("bad"),
                                 .label = deskX("Tugagan", "Закончились"),
                                 .value = kindsCount(state_->derived().fig.out),
                                 .subtitle = deskX("sotuvda yo‘q", "нет в продаже")});
    out->setObjectName(QStringLiteral("inv-tile-out"));
    row->addWidget(out, 1);
    col->addLayout(row);
    if (state_->derived().fig.noPrice > 0) col->addWidget(noPriceStrip(state_->derived().fig.noPrice));
    return w;
}

// Stands in for the tiles while picking. Its cancel button goes through exitSelect, so the picks
// are dropped along with the mode.
QWidget* InventoryScreen::pickBanner() {
    QPointer<InventoryScreen> self(this);
    DsBanner::Opts o;
    o.tone = QStringLiteral("accent");
    o.icon = glyph::glyphIcon(QStringLiteral("check"));
    auto* cancel = new DsButton(deskT("cancel"), [self] { if (self) self->exitSelect(); }, DsButtonKind::ghost);
    cancel->setObjectName(QStringLiteral("inv-pick-cancel"));
    cancel->setButtonHeight(36);
    o.trailing = cancel;
    auto* b = new DsBanner(deskT("trSelectHint"), o);
    b->setObjectName(QStringLiteral("inv-pick-banner"));
    return b;
}

// Creates the toolbar on the first call and afterwards only refills it. The pills, the menu button
// and the tools are built anew from the current state on each call, so the callers run it only
// when the top really has to change.
QWidget* InventoryScreen::wideToolbar() {
    QPointer<InventoryScreen> self(this);
    // The row lives on with the search field in it (so the field keeps its focus); what is around the field is new.
    if (!toolbar_) {
        toolbar_ = new InvToolbar(deskSearch_);
        toolbar_->setObjectName(QStringLiteral("inv-toolbar"));
        deskSearch_->show();
        // The toolbar moves between the fixed top and the scrolling list, so it is registered as
        // kept for both; otherwise clearBox would delete it together with the search field.
        deskTopKept_ << toolbar_;
        deskScrollKept_ << toolbar_;
    }
    QList<QWidget*> after;
    auto add = [&](QWidget* w) { after << w; };

    // 1. pills and the more button
    QList<QWidget*> strip;
    for (const InvChip& c : state_->derived().chips) {
        // The exact opposite of the test in moreEntries: a chip is either a pill here or an entry
        // in the menu, never both.
        if (c.key != QLatin1String("all") && c.key != QLatin1String("low")) continue;
        const QString key = c.key;
        auto* pill = new InvPill(c.label, state_->derived().filterCount(key), state_->derived().shownFilter == key, [self, key] {
            if (self) self->setFilter(key);
        });
        // syncDeskCounts finds the pills by this name, so the prefix and the key have to match
        // there.
        pill->setObjectName(QStringLiteral("inv-pill-") + key);
        strip << pill;
    }
    if (!state_->shop().singlePiece) {
        auto* pill = new InvPill(deskX("Tugagan", "Закончились"), state_->derived().filterCount(QStringLiteral("out")),
                                 state_->derived().shownFilter == QLatin1String("out"), [self] {
                                     if (self) self->setFilter(QStringLiteral("out"));
                                 });
        pill->setObjectName(QStringLiteral("inv-pill-out"));
        strip << pill;
    }
    auto* pills = new DsChipRow(strip);
    TourTarget::attach(pills, QStringLiteral("inv-filters"));
    // The more button sits beside the pills, outside their scrolling row, so
    // that a narrow row never hides the actions it holds.
    QWidget* outer = nullptr;
    const QList<InvMoreEntry> entries = moreEntries();
    if (!entries.isEmpty()) {
        auto* more = new InvMoreButton(entries);
        more->setObjectName(QStringLiteral("inv-more"));
        // Two holders, one inside the other, give two tour targets to a single button. Both open
        // the same menu when the tour taps them.
        QWidget* inner = deskNamed(more, QStringLiteral("inv-stocktake"));
        outer = deskNamed(inner, QStringLiteral("inv-scan"));
        // A rebuild replaces the button while a tour target may still hold this callback, hence
        // the guarded pointer.
        QPointer<InvMoreButton> moreP(more);
        const auto openMenu = [moreP] {
            if (moreP) moreP->tap();
        };
        TourTarget::attach(inner, QStringLiteral("inv-stocktake"), {.onTap = openMenu});
        TourTarget::attach(outer, QStringLiteral("inv-scan"), {.onTap = openMenu});
    }

    // 3. category
    if (state_->picks().filter != QLatin1String("proba") && !state_->derived().categories.isEmpty()) {
        const QString chosen = state_->picks().category.isEmpty() ? deskX("Hammasi", "Все") : state_->picks().category;
        auto* cat = new InvToolButton(QStringLiteral("filter_list"),
                                      deskX("Kategoriya", "Категория") + QStringLiteral(": ") + chosen, false, {});
        cat->setObjectName(QStringLiteral("inv-category"));
        QPointer<InvToolButton> catP(cat);
        const QStringList cats = state_->derived().categories;
        cat->setOnTap([self, catP, cats] {
            if (!self || !catP) return;
            auto* m = new QMenu(catP);
            // popup() returns at once, so the menu lives on after this function and has to delete
            // itself when it closes.
            m->setAttribute(Qt::WA_DeleteOnClose);
            m->setObjectName(QStringLiteral("inv-category-menu"));
            // An empty category means no choice; the same empty value makes the button show the
            // word for all.
            m->addAction(deskT("categoryAll"), self, [self] { if (self) self->setCategory(QString()); });
            for (const QString& c : cats) m->addAction(c, self, [self, c] { if (self) self->setCategory(c); });
            m->popup(catP->mapToGlobal(QPoint(0, catP->height())));
        });
        add(cat);
    }

    // 4. Excel, 5. add product
    if (!pickMode_) {
        // Off while an export runs, so this button cannot start a second one. deskTopSig holds
        // both conditions, so the button is rebuilt when either changes.
        const bool canExport = !state_->exporting() && !state_->products().isEmpty();
        auto* excel = new InvToolButton(QStringLiteral("download"), state_->exporting() ? QStringLiteral("Excel…") : QStringLiteral("Excel"),
                                        false, [self] { if (self) self->startDetached(self->exportExcel()); });
        excel->setObjectName(QStringLiteral("inv-excel"));
        excel->setEnabled(canExport);
        add(excel);
        if (Perms::can(QStringLiteral("intake"))) {
            auto* addBtn = new InvToolButton(QStringLiteral("add"), deskX("Tovar qo‘shish", "Добавить товар"), true,
                                             [self] { if (self) self->openIntake(); });
            addBtn->setObjectName(QStringLiteral("inv-add"));
            add(addBtn);
        }
    }
    toolbar_->setParts(pills, outer, after);
    return toolbar_;
}

// Strings together the values that the part above the table is built from, for rebuildDesk to
// compare with the last build. Anything new up there that depends on another value needs that
// value added here or an update in syncDeskCounts, or it will go on showing old data.
QString InventoryScreen::deskTopSig() const {
    // The figures are the load's: the same load values, the same figures. The
    // pills' selection and counts change in place (syncDeskCounts).
    QString s = QStringLiteral("%1|%2|%3|%4")
                    .arg(state_->derived().base ? state_->derived().base->serial : 0)
                    .arg(state_->itemsGen())
                    .arg(state_->picks().filter == QLatin1String("kodsiz"))
                    .arg(state_->picks().filter == QLatin1String("proba"));
    // Labels are translated when the widgets are built, so a change of language must give another
    // signature; the theme is treated the same way.
    s += QStringLiteral("|%1|%2|%3|%4|%5")
             .arg(state_->loaded())
             .arg(state_->exporting())
             .arg(state_->products().isEmpty())
             .arg(I18n::lang())
             .arg(theme::activeDark());
    // The counts are not in it: they change in place (syncDeskCounts).
    for (const InvChip& c : state_->derived().chips) s += QStringLiteral("|c:%1:%2:%3").arg(c.key, c.label).arg(state_->derived().filterCount(c.key) < 0);
    // A missing summary adds nothing, so its arrival changes the signature even when its figures
    // are all zero.
    if (state_->summary())
        s += QStringLiteral("|t:%1:%2:%3").arg(state_->summary()->targets()).arg(state_->summary()->hasAny()).arg(state_->summary()->incomingPending());
    s += QStringLiteral("|p:%1:%2").arg(Perms::can(QStringLiteral("transfer"))).arg(Perms::can(QStringLiteral("intake")));
    // The control character between the names keeps different lists apart: "A" and "B" do not join
    // to the same text as a single "AB".
    s += QStringLiteral("|cat:%1:").arg(state_->picks().category) + state_->derived().categories.join(QChar(0x1f));
    // Takes the values and the chosen one but not the counts, which syncDeskCounts updates without
    // a rebuild.
    auto picks = [&s](const QString& name, const QList<InvPick>& list, const QString& picked) {
        s += QStringLiteral("|%1:%2").arg(name, picked);
        for (const InvPick& p : list) s += QStringLiteral(":") + p.value;
    };
    if (state_->shop().gold) picks(QStringLiteral("proba"), state_->derived().probaCounts, state_->picks().proba);
    if (state_->shop().hasSizes) picks(QStringLiteral("size"), state_->derived().sizeCounts, state_->picks().size);
    return s;
}

// Used in place of a rebuild when the signature has not changed. It looks up the existing widgets
// by object name and gives them new numbers; a name that finds no widget is passed over.
void InventoryScreen::syncDeskCounts() {
    for (const QString& key : {QStringLiteral("all"), QStringLiteral("low"), QStringLiteral("out")})
        if (auto* pill = toolbar_->findChild<InvPill*>(QStringLiteral("inv-pill-") + key)) {
            pill->setCount(state_->derived().filterCount(key));
            pill->setActive(state_->derived().shownFilter == key);
        }
    if (auto* more = toolbar_->findChild<InvMoreButton*>(QStringLiteral("inv-more"))) more->setEntries(moreEntries());
    // Other counts can change the width of the pills, so the toolbar is fitted again after all of
    // them are set.
    toolbar_->refit();
    auto set = [this](const QString& name, int count) {
        if (auto* c = deskHost_->findChild<CountChip*>(name)) c->setCount(count);
    };
    auto picks = [&](const QString& name, int all, const QList<InvPick>& list) {
        set(name + QStringLiteral("-all"), all);
        // An empty value has its chip under a dash, so the names here must match those that
        // pickerRow gives its chips.
        for (const InvPick& p : list) set(name + QLatin1Char('-') + (p.value.isEmpty() ? QStringLiteral("—") : p.value), p.count);
    };
    if (state_->shop().gold) picks(QStringLiteral("inv-proba-row"), state_->derived().allProbas, state_->derived().probaCounts);
    if (state_->shop().hasSizes) picks(QStringLiteral("inv-size-row"), state_->derived().allSizes, state_->derived().sizeCounts);
}

// Lays the desk out in one of three shapes: a fixed top over the table, a single scrolling list
// for pick mode and the proba view, or a fixed top over a tail when no row is shown. Only the
// first can keep what is already there; the other two are always cleared and filled again.
void InventoryScreen::rebuildDesk() {
    const bool proba = state_->picks().filter == QLatin1String("proba");
    const bool scrolls = pickMode_ || proba;
    const bool tableShown = !scrolls && !state_->derived().shown.isEmpty();
    // Above the table nothing depends on the rows themselves: when its values
    // are those it was built from, it stays, and only the table follows.
    const QString sig = tableShown ? deskTopSig() : QString();
    // An empty signature marks the shapes that are never reused, so coming back from them builds
    // the top anew. isVisibleTo asks whether the row would show if its host did, so the test also
    // works while the whole screen is hidden.
    if (!sig.isEmpty() && sig == deskTopSig_ && deskTableRow_->isVisibleTo(deskHost_)) {
        syncDeskCounts();
        refreshDeskTable();
        return;
    }
    deskTopSig_ = sig;
    // The top: fixed above the table, or the head of the one scrolling list.
    QVBoxLayout* top = scrolls ? deskScrollLay_ : deskTopLay_;
    // Both layouts are emptied whichever is filled next, since the last build may have used the
    // other one.
    clearBox(deskTopLay_, deskTopKept_);
    clearBox(deskScrollLay_, deskScrollKept_);
    if (pickMode_) top->addWidget(pickBanner());
    else top->addWidget(deskTiles());
    // While its filter is chosen the banner stays even when the count falls to 0.
    if (!pickMode_ && (state_->derived().fig.noCode > 0 || state_->picks().filter == QLatin1String("kodsiz"))) {
        // The layout's own spacing still applies between the two widgets, so only the difference
        // is added: at a spacing of 4 the spacer is 6 and the gap is 10.
        top->addSpacing(10 - top->spacing());
        top->addWidget(noCodeBanner(state_->derived().fig.noCode));
    }
    top->addSpacing(16 - top->spacing());
    top->addWidget(wideToolbar());
    QPointer<InventoryScreen> self(this);
    if (state_->shop().gold && !proba && !state_->derived().probas.isEmpty())
        top->addWidget(pickerRow(QStringLiteral("inv-proba-row"), QStringLiteral("probaAll"), state_->derived().allProbas, state_->derived().probaCounts,
                                 state_->picks().proba, QStringLiteral("probaNone"), [self](const QString& v) { if (self) self->setProba(v); }));
    if (state_->shop().hasSizes && !proba && !state_->derived().sizes.isEmpty())
        top->addWidget(pickerRow(QStringLiteral("inv-size-row"), QStringLiteral("sizeAll"), state_->derived().allSizes, state_->derived().sizeCounts,
                                 state_->picks().size, QStringLiteral("sizeNone"), [self](const QString& v) { if (self) self->setSize(v); }));
    top->addSpacing(16 - top->spacing());
    // Without this, widgets added to a visible parent would be shown only by a queued call of the
    // layout, after this method has returned.
    for (int i = 0; i < top->count(); ++i)
        if (QWidget* w = top->itemAt(i)->widget()) w->show();

    deskTableRow_->setVisible(!scrolls && tableShown);
    deskScroll_->setVisible(scrolls);
    pickView_->setVisible(scrolls && !proba);
    if (scrolls) {
        if (proba) deskScrollLay_->addWidget(probaWeights());
        else {
            deskScrollLay_->addWidget(pickView_);
            pickView_->show();
            if (state_->derived().shown.isEmpty())
                if (QWidget* tail = buildTail()) deskScrollLay_->addWidget(tail);
        }
        // Takes up the space left over, so that short content stays at the top.
        deskScrollLay_->addStretch(1);
    } else if (!tableShown) {
        if (QWidget* tail = buildTail()) {
            deskTopLay_->addWidget(tail);
            tail->show();
        }
        deskTopLay_->addStretch(1);
    }
    // refreshDeskTable syncs the panel itself. The other shapes need the call here, or a panel
    // left from the table would stay open.
    if (tableShown) refreshDeskTable();
    else syncPanel();
}

// Hands the model new rows only when the shown list, the generation of the items or the trailing
// row has changed. Otherwise a repaint is enough, for example when only the figures above have
// moved.
void InventoryScreen::refreshDeskTable() {
    tableHead_->setCostHidden(state_->shop().costHidden);
    const bool trailing = state_->picks().filter == QLatin1String("expiry");
    if (tableShown_ != state_->derived().shown || tableGen_ != state_->itemsGen() || tableTrailingOn_ != trailing) {
        tableShown_ = state_->derived().shown;
        tableGen_ = state_->itemsGen();
        tableTrailingOn_ = trailing;
        // Rows of one height are laid out without asking each of 50 000 for its size; only the trailing item differs.
        table_->setUniformItemSizes(!trailing);
        // The model is given the address of the state's items, not just their indexes. This is why
        // tableGen_ is compared too: an equal shown list may point at replaced items.
        tableModel_->setRows(&state_->items(), state_->derived().shown, trailing);
        // The extra last row exists only to carry this button, and the view owns the button from
        // here on.
        if (trailing) table_->setIndexWidget(tableModel_->index(tableModel_->rowCount() - 1), discountButton());
    }
    table_->viewport()->update();
    // While typing_ is set the panel is left for the next turn of the event loop, so the table is
    // dealt with first.
    if (typing_) syncPanelSoon();
    else syncPanel();
}

// Several requests in one turn end in a single sync. The flag is cleared before syncPanel runs, so
// a request made during it is queued again and not lost.
void InventoryScreen::syncPanelSoon() {
    if (panelQueued_) return;
    panelQueued_ = true;
    QPointer<InventoryScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->panelQueued_ = false;
        self->syncPanel();
    });
}

// ---- pick mode ---------------------------------------------------------------------------------

InvPickStepper* InventoryScreen::pickField(int64_t id) const { return pickFields_.value(id).data(); }

// True tells the caller that leaving pick mode used up the back action; false means there was
// nothing to leave here.
bool InventoryScreen::handleBack() {
    if (!pickMode_) return false;
    exitSelect();
    return true;
}

void InventoryScreen::startSelect() {
    // The proba view shows weights in place of rows to tick, so picking starts from all goods.
    if (state_->picks().filter == QLatin1String("proba")) state_->setFilter(QStringLiteral("all"));
    // commitPicks rebuilds while pickMode_ is still off, so rebuild() has to run once more after
    // the flag is set.
    commitPicks({});
    pickMode_ = true;
    rebuild();
}

void InventoryScreen::exitSelect() {
    // Nothing to leave, so no rebuild. Picks that remain with the mode already off are still
    // cleared.
    if (!pickMode_ && pickMap_.isEmpty()) return;
    // Cleared before commitPicks, whose rebuild then draws the normal desk in one pass.
    pickMode_ = false;
    commitPicks({});
}

// Makes next the current map. Steppers of products no longer in it are set aside, the other fields
// get their new texts, the screen is rebuilt, and those set aside are released last. typedId names
// the product whose field is being typed in.
void InventoryScreen::commitPicks(inv_pick::PickMap next, std::optional<int64_t> typedId) {
    QList<QPointer<InvPickStepper>> aside;
    for (auto it = pickFields_.begin(); it != pickFields_.end();) {
        if (!next.contains(it.key())) {
            aside << it.value();
            it = pickFields_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = pickFields_.constBegin(); it != pickFields_.constEnd(); ++it) {
        // The field being typed in is left alone, because setText would move its caret to the end.
        if (it.key() == typedId || !it.value()) continue;
        const QString text = next.text(it.key());
        QLineEdit* f = it.value()->field();
        if (f->text() != text) {
            // Keeps this write from being reported as a change of text, which could lead back into
            // another commit.
            const QSignalBlocker b(f);
            f->setText(text);
            // setText leaves the caret at the end; going home shows a long text from its
            // beginning.
            if (!f->hasFocus()) f->home(false);
        }
    }
    pickMap_ = std::move(next);
    rebuild();
    // Released after the next frame: a field may still be finishing its own event.
    QPointer<InventoryScreen> self(this);
    QTimer::singleShot(0, this, [self, aside] {
        if (!self) return;
        for (const QPointer<InvPickStepper>& s : aside) {
            if (!s) continue;
            const int64_t id = s->productId();
            // The product may have been picked again before this ran and be using the same
            // stepper, which must then stay.
            if (self->pickMap_.contains(id) && self->pickFields_.value(id) == s) continue;
            const int row = self->pickModel_->rowOf(id);
            // An editor that the view still holds is closed through the view, so that the view
            // drops its own record of it. One that the view no longer knows is deleted directly.
            if (row >= 0 && self->pickView_->indexWidget(self->pickModel_->index(row)) == s)
                self->pickView_->closePersistentEditor(self->pickModel_->index(row));
            else
                s->deleteLater();
        }
    });
}

// Brings the rows, the steppers and the bar's count in line with pickMap_. The rows come first,
// since a stepper can be opened only on a row that the model already has.
void InventoryScreen::syncPickRows() {
    if (!pickMode_ || !state_->loaded()) return;
    if (pickShown_ != state_->derived().shown || pickGen_ != state_->itemsGen()) {
        pickShown_ = state_->derived().shown;
        pickGen_ = state_->itemsGen();
        pickModel_->setRows(&state_->items(), state_->derived().shown, false);
        pickFields_.clear();  // the reset closed every stepper
    }
    pickView_->fitRows();
    // Steppers for the picked rows that carry one, no others.
    for (const int64_t id : pickMap_.ids()) {
        const int row = pickModel_->rowOf(id);
        // A picked product hidden by the filter has no row and gets no stepper, but its pick stays
        // in the map.
        if (row < 0) continue;
        const InvItem* it = pickModel_->item(row);
        const double s = inv_pick::maxSendable(it->p);
        // A single whole piece leaves no quantity to choose: a stock of 1 piece gets no stepper, 2
        // pieces get one, and so does 0.4 of a measured unit.
        const bool stepper = units::isFractional(inv_pick::unitOf(it->p)) || s > 1;
        const QModelIndex idx = pickModel_->index(row);
        // The delegate creates the editor and indexWidget gives it back. The view owns it, so a
        // stepper that the view has destroyed reads as null here and is opened again.
        if (stepper && !pickFields_.value(id)) {
            pickView_->openPersistentEditor(idx);
            pickFields_.insert(id, qobject_cast<InvPickStepper*>(pickView_->indexWidget(idx)));
        }
        // Runs for old steppers as well as new ones, because the quantity or the stock may have
        // changed since the last pass.
        if (InvPickStepper* st = pickFields_.value(id)) st->sync(inv_pick::pickedQty(pickMap_, it->p), s);
    }
    placePickSteppers();
    pickView_->viewport()->update();
    // Counts lines, not map entries, so a product whose field is empty for the moment is left out,
    // and with no line at all the user cannot continue.
    const int n = int(pickLines().size());
    pickBarText_->setText(deskT("trSelectedN", {{"n", QString::number(n)}}));
    pickContinue_->setEnabled(n > 0);
}

void InventoryScreen::placePickSteppers() {
    // Placed now: a view that has not been laid out yet would leave them where they were.
    if (pickFields_.isEmpty()) return;
    pickView_->doItemsLayout();
    for (auto it = pickFields_.constBegin(); it != pickFields_.constEnd(); ++it) {
        InvPickStepper* st = it.value();
        // A stepper that is already gone is treated like a product without a row, and both are
        // skipped.
        const int row = st ? pickModel_->rowOf(it.key()) : -1;
        if (row < 0) continue;
        st->setGeometry(InvPickDelegate::stepperRect(pickView_->visualRect(pickModel_->index(row))).toRect());
        st->show();
    }
}

void InventoryScreen::showPickToast(inv_pick::Outcome o, const Product& p) {
    switch (o) {
    case inv_pick::Outcome::Changed:
        // The haptic hook may be unset, so it is tested before each call.
        if (Toast::haptic) Toast::haptic(Haptic::Selection);
        break;
    case inv_pick::Outcome::TooMany:
        Toast::error(i18n::tn(QStringLiteral("trTooMany"), inv_pick::kMaxPicks));
        break;
    case inv_pick::Outcome::MaxReached:
        Toast::info(deskT("trMaxReached"), p.name());
        break;
    case inv_pick::Outcome::Unchanged:
        break;
    }
}

// For the other outcomes the map is the old one, so skipping them saves a rebuild.
void InventoryScreen::applyPickStep(const inv_pick::Step& s, std::optional<int64_t> typedId) {
    if (s.outcome == inv_pick::Outcome::Changed) commitPicks(s.map, typedId);
}

void InventoryScreen::togglePick(const Product& p) {
    // s holds the map after the step, so a product still in it was ticked and not unticked. A
    // refused tick gets its toast in either case.
    const inv_pick::Step s = inv_pick::toggle(pickMap_, p);
    applyPickStep(s);
    // Unticking gives no click; ticking does.
    if (s.outcome != inv_pick::Outcome::Changed || s.map.contains(p.id().value_or(-1))) showPickToast(s.outcome, p);
}

void InventoryScreen::addPick(const Product& p, double amount) {
    const inv_pick::Step s = inv_pick::add(pickMap_, p, amount);
    applyPickStep(s);
    showPickToast(s.outcome, p);
}

// The outcome is not passed on, so taking away gives neither a click nor a toast.
void InventoryScreen::minusPick(const Product& p) { applyPickStep(inv_pick::minus(pickMap_, p)); }

void InventoryScreen::typePick(const Product& p, const QString& typed) {
    // The id goes along as typedId, so commitPicks does not rewrite the field under the user's
    // caret.
    applyPickStep(inv_pick::type(pickMap_, p, typed), p.id());
}

void InventoryScreen::blurPick(const Product& p) {
    // No typedId here, so the field is rewritten too: with 5 sendable, a typed 12 turns into 5 on
    // leaving, and an empty field unticks the product.
    applyPickStep(inv_pick::blur(pickMap_, p));
}

// Reads from the products by id and not from the shown rows, so picks hidden by a filter are sent
// as well.
QList<PickLine> InventoryScreen::pickLines() const { return inv_pick::lines(pickMap_, state_->productsById()); }

QCoro::Task<void> InventoryScreen::scanPick(QString code) {
    QPointer<InventoryScreen> self(this);
    const ScanHit hit = co_await lookupScanned(code);
    // The screen may be gone after the wait. The code is taken by value, so it lives on in the
    // coroutine for the toast below.
    if (!self) co_return;
    const std::optional<Product>& found = hit.found;
    if (!found) {
        if (Toast::haptic) Toast::haptic(Haptic::HeavyImpact);
        Toast::info(deskT("invScanNotFound"), code);
        co_return;
    }
    // Tested before addPick, because inv_pick::add would answer a product without stock with
    // MaxReached, as 0 picked is already 0 sendable, and the user would get the wrong message.
    if (inv_pick::maxSendable(*found) <= 0) {
        if (Toast::haptic) Toast::haptic(Haptic::HeavyImpact);
        Toast::info(deskT("trScanNoStock"), found->name());
        co_return;
    }
    self->addPick(*found, inv_pick::scanAmount(hit.answer));
}

QCoro::Task<void> InventoryScreen::openSend() {
    // The field being typed into loses focus: its leaving rule runs before the lines are read.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    const QList<PickLine> lines = pickLines();
    if (lines.isEmpty()) co_return;
    // Leaving a field cuts its quantity, but a later load may have lowered the stock, so the
    // limits are tested again just before sending.
    const QStringList over = inv_pick::overSendable(lines);
    if (!over.isEmpty()) {
        Toast::error(deskT("trMaxReached"), over.join(QStringLiteral(", ")));
        co_return;
    }
    QPointer<InventoryScreen> self(this);
    std::function<void()> reload = [self] {
        if (self) self->startDetached(self->load());
    };
    const auto& sheet = shell_screens::makers().sendSheet;
    // The sheet comes from a maker set elsewhere; without one the call ends here and the picks
    // stay.
    if (!sheet) co_return;
    // The lines and the reload callback are locals of this coroutine, so they stay alive for as
    // long as the sheet is awaited.
    QCoro::Task<bool> sending = sheet(this, lines, reload);
    const bool sent = co_await std::move(sending);
    // When nothing was sent the picks stay for another try. The pointer is tested before
    // isVisible, since the screen may have been deleted during the wait.
    if (!sent || !self || !self->isVisible()) co_return;
    // Pick mode ends first, then the goods and the summary are loaded again, as a transfer can
    // change both.
    self->exitSelect();
    self->startDetached(self->load());
    self->startDetached(self->loadSummary());
}
