/*
 * Joins the widgets of the intake form to an IntakeState, which holds the values and does the
 * work. Text typed into a field goes straight into the state's values through the binding, while
 * the operations are passed on to the state. Its changed signal runs refresh, and its other
 * signals become a toast, a callback to the owner or the label sheet. The fields must be built
 * before they are bound or filled. Codes and catalog products from the shell are taken in a later
 * turn of the event loop, behind a guarded pointer to the view.
 */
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

} // namespace

// st_ is a reference into the state's data, so state_ has to stay declared before st_ in the
// class: members are initialised in that order. In the body, build_ creates the fields that
// bindValues_ connects, and the catalog product is taken before the first refresh.
IntakeView::IntakeView(std::optional<JsonView> fromCatalog, std::function<void()> onCatalogTaken,
                       std::function<void()> onSaved, QWidget* deskTabs, QWidget* parent)
    : QWidget(parent), state_(new IntakeState(this)), st_(state_->data()), onCatalogTaken_(std::move(onCatalogTaken)),
      onSaved_(std::move(onSaved)) {
    setObjectName(QStringLiteral("intakeView"));
    examples_ = shop_types::examples(st_.shopType);
    connect(state_, &IntakeState::changed, this, &IntakeView::refresh);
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

// The state is a child object, deleted only later by the base destructor, so its timer can still
// be reached here.
IntakeView::~IntakeView() { state_->matchTimer()->stop(); }

QString IntakeView::startQty_() const { return state_->startQty(); }

QString IntakeView::optMarker_() const {
    return QStringLiteral(" (") + intakeText("optional") + QLatin1Char(')');
}

QString IntakeView::codeText() const { return st_.values.code; }

// The code is tested here and again in takeCode_, because an earlier queued call may have used it
// up by then.
void IntakeView::takeCode() {
    QPointer<IntakeView> self(this);
    if (Shell::instance().code)
        QTimer::singleShot(0, this, [self] {
            if (self) self->takeCode_();
        });
    const auto& offered = Shell::instance().fromCatalog;
    if (offered && !state_->takenCatalogIs(*offered)) {
        // A copy is queued, since the shell's own value may have changed before the timer fires.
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
    // Cleared before the look-up, so one handed-over code is looked up once; c keeps the text.
    shell.code.reset();
    lookupBarcode(c);
}

// An object the state refuses as already taken ends here, so the owner is not told about it again.
void IntakeView::takeCatalog_(const std::optional<JsonView>& fromCatalog) {
    if (!fromCatalog || !state_->takeCatalog(*fromCatalog)) return;
    QPointer<IntakeView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->onCatalogTaken_) self->onCatalogTaken_();
    });
}

void IntakeView::lookupBarcode(const QString& code) { state_->lookupBarcode(code); }

// The answer is applied in the same call, without waiting for the service; it gets the trimmed
// code, so " 123 " arrives as "123".
void IntakeView::showLookup(const QString& code, const BarcodeLookup& answer) {
    state_->startLookup(code);
    state_->applyLookup(answer, code.trimmed());
}

void IntakeView::setName(const QString& name) { state_->setName(name); }

void IntakeView::undoAutoCategory() { state_->undoAutoCategory(); }

void IntakeView::onNameChanged(const QString& text) { state_->nameEdited(text); }

void IntakeView::scheduleMatches() { state_->scheduleMatches(st_.values.name); }

void IntakeView::pickProduct(const Product& p) { state_->pickProduct(p); }

void IntakeView::cancelLink() { state_->cancelLink(); }

void IntakeView::makeCode() { state_->makeCode(); }

void IntakeView::scanCamera() { async::detach(scanCamera_(), QStringLiteral("intake: camera scan")); }

// The view can be destroyed while the scanner is open, so self is tested after the wait before
// anything is touched. A scan without a code changes nothing.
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
    // The fields' own writes: the one way the form changes the state without an operation.
    IntakeValues& v = state_->edit().values;
    // A field that was not built is null in this table. The test for f keeps a null argument from
    // matching such an entry and returning the value of a field the form lacks.
    const std::pair<IntakeBoxField*, QString*> pairs[] = {
        {code_, &v.code},         {name_, &v.name}, {cost_, &v.cost},     {sell_, &v.sell},         {total_, &v.total},
        {qty_, &v.qty},           {expiry_, &v.expiry}, {cat_, &v.category}, {imei_, &v.imei},     {warranty_, &v.warranty},
        {weight_, &v.weight},     {size_, &v.size}, {stone_, &v.stone}};
    for (const auto& [f, value] : pairs)
        if (f && f == field) return value;
    return nullptr;
}

// Call this once, after build_: a second call would connect the fields again. The target is looked
// up at each change instead of being captured.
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

// The state is written first, so whatever reacts to the field's new text already reads the new
// value. With a null field nothing is written at all.
void IntakeView::setCtrl(IntakeBoxField* field, const QString& text) {
    if (!field) return;
    if (QString* value = valueOf_(field)) *value = text;
    field->setText(text);
}

// --- prices --------------------------------------------------------------------

void IntakeView::onTotalEdited_(const QString& text) { state_->totalEdited(text); }

void IntakeView::pickBasis(const PriceBasis& basis) { state_->pickBasis(basis); }

void IntakeView::pickUnit(const QString& unit) { state_->pickUnit(unit); }

void IntakeView::setGold(std::optional<QString> proba, std::optional<QString> weight) { state_->setGold(proba, weight); }

void IntakeView::takeSuggestion_(const QString& category) { state_->setValue(&IntakeValues::category, category); }
