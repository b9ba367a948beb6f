#include "screens/intake/intake_view.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/product_rules.h"
#include "core/session.h"
#include "screens/intake/box_field.h"
#include "screens/intake/intake_parts.h"
#include "screens/intake/intake_rules.h"
#include "shell/nav.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/toast.h"

#include <QListWidget>
#include <QTimer>

#include <cmath>

namespace {

QString intakeText(const char* key) { return i18n::t(QString::fromLatin1(key)); }

bool intakeBlank(const QString& s) { return s.trimmed().isEmpty(); }

QString intakeUnitOr(const QString& unit) { return unit.isEmpty() ? QStringLiteral("dona") : unit; }

} // namespace

IntakeView::IntakeView(std::optional<JsonView> fromCatalog, std::function<void()> onCatalogTaken,
                       std::function<void()> onSaved, QWidget* deskTabs, QWidget* parent)
    : QWidget(parent), state_(new IntakeState(this)), st_(state_->edit()), onCatalogTaken_(std::move(onCatalogTaken)),
      onSaved_(std::move(onSaved)) {
    setObjectName(QStringLiteral("intakeView"));
    examples_ = shop_types::examples(st_.shopType);
    goldPrices_ = shop_types::goldPrices(session::goldPrices);
    connect(state_, &IntakeState::changed, this, &IntakeView::refresh);
    connect(state_, &IntakeState::lookedUp, this,
            [this](const QString& code, const BarcodeLookup& answer) { applyLookup_(answer, code); });
    connect(state_, &IntakeState::codeMade, this, &IntakeView::takeMadeCode_);
    connect(state_, &IntakeState::codeFailed, this,
            [](const QString& message) { Toast::error(intakeText("error"), message); });
    connect(state_, &IntakeState::lineSaved, this, [this](const Product&) {
        if (onSaved_) onSaved_();
    });
    connect(state_, &IntakeState::labelWanted, this, [this](const Product& product) {
        async::detach(openLabel_(product), QStringLiteral("intake: label sheet"));
    });

    build_(deskTabs);
    bindValues_();
    setCtrl(qty_, startQty_());
    loadCats();
    takeCatalog_(fromCatalog);
    refresh();
    state_->syncTotal();
    showValues_();
    QPointer<IntakeView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->takeCode_();
    });
}

IntakeView::~IntakeView() { state_->matchTimer()->stop(); }

QString IntakeView::startQty_() const { return state_->startQty(); }

QString IntakeView::optMarker_() const {
    return QStringLiteral(" (") + intakeText("optional") + QLatin1Char(')');
}

QString IntakeView::codeText() const { return st_.values.code; }

void IntakeView::takeCode() {
    QPointer<IntakeView> self(this);
    if (Shell::instance().code)
        QTimer::singleShot(0, this, [self] {
            if (self) self->takeCode_();
        });
    const auto& offered = Shell::instance().fromCatalog;
    if (offered && !(st_.takenCatalog && &st_.takenCatalog->map() == &offered->map())) {
        const JsonView item = *offered;
        QTimer::singleShot(0, this, [self, item] {
            if (self) self->takeCatalog_(item);
        });
    }
}

void IntakeView::takeCode_() {
    auto& shell = Shell::instance();
    if (!shell.code || shell.code->isEmpty()) return;
    const QString c = *shell.code;
    shell.code.reset();
    lookupBarcode(c);
}

void IntakeView::takeCatalog_(const std::optional<JsonView>& fromCatalog) {
    if (!fromCatalog) return;
    if (st_.takenCatalog && &st_.takenCatalog->map() == &fromCatalog->map()) return;
    st_.takenCatalog = fromCatalog;
    const JsonView& v = *fromCatalog;
    IntakeCatalogLink link;
    link.catalogId = v.iN("id").value_or(0);
    link.name = v.s("name_uz");
    link.unit = intakeUnitOr(v.s("unit"));
    link.barcode = v.sN("barcode");
    link.category = v.sN("category_uz");
    applyCatalogPick_(link);
    QPointer<IntakeView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->onCatalogTaken_) self->onCatalogTaken_();
    });
}

void IntakeView::recordAutoCat_(const QString& code, const QString& name, const QString& category, bool fromCode) {
    QString previous = st_.values.category;
    if (st_.autoCat && st_.values.category == st_.autoCat->category) previous = st_.autoCat->previous;
    st_.autoCat = IntakeAutoCat{code, name, previous, category, fromCode};
    setCtrl(cat_, category);
}

void IntakeView::applyCatalogPick_(const IntakeCatalogLink& link) {
    set([&] {
        st_.link = link;
        setCtrl(name_, link.name);
        // A browser pick keeps its unit even where the shop type does not offer it.
        st_.unit = intakeUnitOr(link.unit);
        st_.basis = units::priceBases(st_.unit).first();
        if (link.barcode && !link.barcode->isEmpty()) setCtrl(code_, *link.barcode);
        if (link.category && !link.category->isEmpty())
            recordAutoCat_(link.barcode.value_or(QString()), link.name, *link.category, false);
        setCtrl(cost_, QString());
        setCtrl(sell_, QString());
        st_.typedTotal.reset();
        st_.found.reset();
        st_.matches.clear();
    });
    scheduleMatches();
}

void IntakeView::fillFromCatalogHit_(const BarcodeCatalogHit& h, const QString& code) {
    set([&] {
        const QString cat = intake_view::shopSpelling(st_.categories, h.categoryUz().value_or(QString()));
        if (!cat.isEmpty()) recordAutoCat_(code, h.name(), cat, true);
        const QString qty = st_.values.qty;
        const bool untouched = (intakeBlank(qty) || qty == startQty_()) && intakeBlank(st_.values.cost) &&
                               intakeBlank(st_.values.sell) && (!st_.typedTotal || intakeBlank(*st_.typedTotal));
        const QString u = units::normalizeUnit(h.s("unit"));
        if (untouched && u != st_.unit && st_.profile.units.contains(u)) {
            st_.unit = u;
            st_.basis = units::priceBases(u).first();
        }
        IntakeCatalogLink link;
        link.catalogId = h.id().value_or(0);
        link.name = h.name();
        link.unit = intakeUnitOr(h.s("unit"));
        link.barcode = h.s("barcode");
        link.category = h.categoryUz();
        link.scannedCode = code;
        st_.link = link;
        st_.found.reset();
        st_.matches.clear();
    });
    scheduleMatches();
}

void IntakeView::fillPrices_(const QString& unit, std::optional<double> priceQty, double cost, double sell) {
    st_.unit = intakeUnitOr(unit);
    st_.basis = units::basisOf(st_.unit, priceQty);
    const double f = st_.basis.factor;
    setCtrl(cost_, cost == 0 ? QString() : intake_view::amt(units::priceForBasis(cost, f)));
    setCtrl(sell_, sell == 0 ? QString() : intake_view::amt(units::priceForBasis(sell, f)));
    st_.typedTotal.reset();
}

void IntakeView::lookupBarcode(const QString& code) {
    startLookup_(code);
    const QString c = code.trimmed();
    if (c.size() >= 6) state_->fetchLookup(c);
}

int IntakeView::startLookup_(const QString& code) {
    setCtrl(code_, code);
    const QString c = code.trimmed();
    const int n = state_->beginLookup();
    st_.codeNote.clear();
    st_.codeProduct.reset();
    if (st_.link && st_.link->scannedCode && *st_.link->scannedCode != c) st_.link.reset();
    refresh();
    if (st_.autoCat && st_.autoCat->fromCode && st_.autoCat->code != c) undoAutoCategory();
    return n;
}

void IntakeView::showLookup(const QString& code, const BarcodeLookup& answer) {
    startLookup_(code);
    applyLookup_(answer, code.trimmed());
}

void IntakeView::applyLookup_(const BarcodeLookup& answer, const QString& c) {
    if (answer.valid() == false && !st_.gold) {
        st_.codeNote = intakeText("barcodeInvalid");
        refresh();
    }
    const std::optional<Product> p = answer.product();
    const std::optional<BarcodeCatalogHit> h = answer.catalog();
    if (st_.profile.singlePiece && p) {
        QStringList parts;
        if (!p->name().isEmpty()) parts << p->name();
        const QString line = shop_types::itemLine(st_.shopType, p->proba().value_or(QString()), p->size().value_or(QString()),
                                                  p->stone().value_or(QString()), p->weightG());
        if (!line.isEmpty()) parts << line;
        st_.codeNote = intakeText("codeTakenHere") + QStringLiteral(": ") + parts.join(QStringLiteral(" · "));
        refresh();
        return;
    }
    std::optional<QString> name;
    if (p) name = p->name();
    else if (h) name = h->name();
    // A code of the shop's own product: the line adds to its stock, as a pick among the name matches does.
    if (p) st_.codeProduct = *p;
    if (name) setName(*name);
    if (p) set([&] { fillPrices_(p->s("unit"), p->priceQty(), p->costPrice(), p->sellPrice()); });
    if (!p && h && h->source() == QLatin1String("catalog")) {
        fillFromCatalogHit_(*h, c);
        return;
    }
    if (st_.link) {
        if (st_.link->scannedCode || (name && *name != st_.link->name)) st_.link.reset();
    }
    refresh();
    if (st_.autoCat && (st_.autoCat->fromCode || (name && *name != st_.autoCat->name))) undoAutoCategory();
}

void IntakeView::setName(const QString& name) {
    setCtrl(name_, name);
    scheduleMatches();
}

void IntakeView::undoAutoCategory() { state_->undoAutoCategory(); }

void IntakeView::onNameChanged(const QString& text) {
    st_.found.reset();
    if (st_.link && st_.link->name != text) st_.link.reset();
    refresh();
    scheduleMatches();
}

void IntakeView::scheduleMatches() { state_->scheduleMatches(st_.values.name); }

void IntakeView::pickProduct(const Product& p) {
    const QString name = p.name();
    if (st_.link && st_.link->name != name) st_.link.reset();
    if (st_.autoCat && st_.autoCat->name != name) undoAutoCategory();
    set([&] {
        st_.found = p;
        st_.matches.clear();
        setCtrl(name_, name);
        if (p.barcode() && !p.barcode()->isEmpty()) setCtrl(code_, *p.barcode());
        if (p.category() && !p.category()->isEmpty()) setCtrl(cat_, *p.category());
        if (st_.profile.hasSizes && size_) setCtrl(size_, p.size().value_or(QString()));
        fillPrices_(p.s("unit"), p.priceQty(), p.costPrice(), p.sellPrice());
    });
    scheduleMatches();
}

void IntakeView::cancelLink() {
    st_.link.reset();
    refresh();
}

void IntakeView::makeCode() { state_->makeCode(); }

void IntakeView::takeMadeCode_(const QString& code) {
    setCtrl(code_, code);
    st_.codeNote.clear();
    refresh();
    if (Toast::haptic) Toast::haptic(Haptic::Selection);
}

void IntakeView::scanCamera() { async::detach(scanCamera_(), QStringLiteral("intake: camera scan")); }

QCoro::Task<void> IntakeView::scanCamera_() {
    QPointer<IntakeView> self(this);
    const QString title = intakeText("scanHint");
    auto task = scanner::scanBarcode(this, title);
    const std::optional<QString> code = co_await std::move(task);
    if (self && code) self->lookupBarcode(*code);
}

void IntakeView::loadCats() { state_->loadCategories(); }

// --- the values ----------------------------------------------------------------

QString* IntakeView::valueOf_(IntakeBoxField* field) {
    IntakeValues& v = st_.values;
    const std::pair<IntakeBoxField*, QString*> pairs[] = {
        {code_, &v.code},         {name_, &v.name}, {cost_, &v.cost},     {sell_, &v.sell},         {total_, &v.total},
        {qty_, &v.qty},           {expiry_, &v.expiry}, {cat_, &v.category}, {imei_, &v.imei},     {warranty_, &v.warranty},
        {weight_, &v.weight},     {size_, &v.size}, {stone_, &v.stone}};
    for (const auto& [f, value] : pairs)
        if (f && f == field) return value;
    return nullptr;
}

void IntakeView::bindValues_() {
    for (IntakeBoxField* f : {code_, name_, cost_, sell_, total_, qty_, expiry_, cat_, imei_, warranty_, weight_, size_, stone_}) {
        if (!f) continue;
        connect(f, &IntakeBoxField::textChanged, this, [this, f](const QString& text) {
            if (QString* value = valueOf_(f)) *value = text;
        });
    }
}

void IntakeView::showValues_() {
    for (IntakeBoxField* f : {code_, name_, cost_, sell_, total_, qty_, expiry_, cat_, imei_, warranty_, weight_, size_, stone_})
        if (f)
            if (const QString* value = valueOf_(f)) f->setText(*value);
}

void IntakeView::setCtrl(IntakeBoxField* field, const QString& text) {
    if (!field) return;
    if (QString* value = valueOf_(field)) *value = text;
    field->setText(text);
}

// --- prices --------------------------------------------------------------------

void IntakeView::set(const std::function<void()>& change) {
    if (change) change();
    // The total first: the desk summary shows it.
    state_->syncTotal();
    refresh();
}

void IntakeView::onTotalEdited_(const QString& text) {
    st_.typedTotal = text;
    const double q = state_->qtyNum();
    if (q > 0) setCtrl(cost_, intake_view::amt(double(format::amountValue(text)) / q * st_.basis.factor));
    refresh();
}

void IntakeView::pickBasis(const PriceBasis& basis) {
    set([&] {
        const double old = st_.basis.factor;
        setCtrl(cost_, product_edit::restatePrice(st_.values.cost, old, basis.factor));
        setCtrl(sell_, product_edit::restatePrice(st_.values.sell, old, basis.factor));
        st_.basis = basis;
    });
}

void IntakeView::pickUnit(const QString& unit) {
    const QString previous = st_.unit;
    set([&] { st_.unit = unit; });
    if (unit != previous) pickBasis(units::priceBases(unit).first());
}

void IntakeView::setGold(std::optional<QString> proba, std::optional<QString> weight) {
    const auto next = product_edit::goldProposal(proba.value_or(st_.proba), weight.value_or(st_.lastWeight), st_.unit,
                                                 st_.basis.factor, goldPrices_);
    const auto old = product_edit::goldProposal(st_.proba, st_.lastWeight, st_.unit, st_.basis.factor, goldPrices_);
    set([&] {
        if (proba) st_.proba = *proba;
        if (weight) st_.lastWeight = *weight;
    });
    if (!next || *next == 0) return;
    // A price the user typed stays.
    if (!intakeBlank(st_.values.sell) && (!old || state_->basisSell() != *old)) return;
    setCtrl(sell_, intake_view::amt(double(*next)));
    refresh();
}

void IntakeView::takeSuggestion_(const QString& category) {
    setCtrl(cat_, category);
    refresh();
}
