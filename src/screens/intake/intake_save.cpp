// Saving one intake line: the checks, the request body, the answer's report,
// the received line and the form cleared for the next product.
#include "screens/intake/intake_view.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "screens/intake/box_field.h"
#include "screens/intake/intake_label.h"
#include "ui/toast.h"

#include <cmath>

namespace {

QString saveText(const char* key) { return i18n::t(QString::fromLatin1(key)); }

QString requiredCodeText() { return i18n::tx(QStringLiteral("Shtrix-kod majburiy"), QStringLiteral("Штрих-код обязателен")); }

IntakeView::LabelSheet& labelSheetHook() {
    static IntakeView::LabelSheet hook;
    return hook;
}

QString joinFilled(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(QStringLiteral(" · "));
}

} // namespace

void IntakeView::setLabelSheet(LabelSheet sheet) { labelSheetHook() = std::move(sheet); }

Json IntakeView::saveBody() const {
    Json body = Json::object();
    const QString code = code_->text().trimmed();
    if (!code.isEmpty()) body["barcode"] = code.toStdString();
    body["name"] = name_->text().trimmed().toStdString();
    body["cost_price"] = json::jsRound(unitCost());
    body["sell_price"] = json::jsRound(unitSell());
    body["unit"] = st_.unit.toStdString();
    body["price_qty"] = double(st_.basis.factor);
    body["qty"] = double(qtyNum());
    // An incomplete or impossible date is left out, not sent half-read.
    const auto iso = format::maskedDateToIso(expiry_->text());
    if (iso && *iso != QLatin1String("bad")) body["expiry_date"] = iso->toStdString();
    const QString cat = cat_->text().trimmed();
    if (!cat.isEmpty()) body["category"] = cat.toStdString();
    if (st_.image) body["image"] = st_.image->toStdString();
    if (st_.link && st_.link->catalogId != 0) body["catalog_id"] = st_.link->catalogId;
    if (st_.gold) {
        body["proba"] = st_.proba.toStdString();
        const double w = intake_view::num(weight_->text());
        if (w != 0) body["weight_g"] = w;
    }
    if ((st_.gold || st_.profile.hasSizes) && size_) {
        const QString s = size_->text().trimmed();
        if (!s.isEmpty()) body["size"] = s.toStdString();
    }
    if (st_.gold && stone_) {
        const QString s = stone_->text().trimmed();
        if (!s.isEmpty()) body["stone"] = s.toStdString();
    }
    if (st_.profile.hasImei && imei_) {
        QString digits;
        for (QChar c : imei_->text())
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        if (!digits.isEmpty()) body["imei"] = digits.toStdString();
        bool ok = false;
        const int months = warranty_ ? warranty_->text().trimmed().toInt(&ok) : 0;
        if (ok && months != 0) body["warranty_months"] = months;
    }
    return body;
}

void IntakeView::save(bool withLabel) {
    // One intake per press: Enter, a double click or both buttons while a
    // save runs would each post the line again.
    if (st_.saving) return;
    async::detach(save_(withLabel), QStringLiteral("intake: save"));
}

QCoro::Task<void> IntakeView::save_(bool withLabel) {
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        Toast::error(saveText("productNameRequired"));
        co_return;
    }
    const double qty = qtyNum();
    if (!(qty > 0)) {
        Toast::error(saveText("qtyRequired"));
        co_return;
    }
    if (codeMissing()) {
        Toast::error(requiredCodeText());
        co_return;
    }
    const Json body = saveBody();
    const IntakeLine line = formLine_();
    st_.saving = true;
    refresh();
    QPointer<IntakeView> self(this);
    std::optional<Product> saved;
    try {
        auto task = Api::intake(body);
        saved = co_await std::move(task);
    } catch (const ApiError& e) {
        if (e.code && *e.code == QLatin1String("barcode_required")) {
            session::requireBarcode = true;
            if (self) refresh();
            Toast::fail(saveText("intakeNotSaved"), requiredCodeText());
        } else {
            toast::actionFailed(e, saveText("intakeNotSaved"));
        }
    } catch (const std::exception& e) {
        toast::actionFailed(e, saveText("intakeNotSaved"));
    }
    if (saved) {
        const Product& p = *saved;
        if (json::asBool(p["code_replaced"])) {
            QString owner;
            if (const auto o = p.m("code_owner")) owner = joinFilled({o->s("name"), o->s("belgi")});
            const QString taken = owner.isEmpty() ? QString() : saveText("codeTakenHere") + QStringLiteral(": ") + owner;
            Toast::info(saveText("codeReplacedTitle"),
                        joinFilled({taken, saveText("codeReplacedBody") + QLatin1Char(' ') + p.s("barcode")}));
        } else {
            const QString unit = p.s("unit").isEmpty() ? QStringLiteral("dona") : p.s("unit");
            Toast::success(saveText("toastIntakeSaved"),
                           p.name() + QStringLiteral(" · ") + saveText("toastStockLeft") + QStringLiteral(": ") +
                               units::qtyWithUnit(p.stock(), unit) + QStringLiteral(" · ") +
                               units::priceLabel(unit, p.priceQty(), p.sellPrice()));
        }
    }
    if (!self) co_return;
    if (saved) applySaved_(*saved, line);
    st_.saving = false;
    refresh();
    if (!saved || !withLabel) co_return;
    const LabelSheet sheet = labelSheetHook() ? labelSheetHook() : LabelSheet(&intake_label::showIntakeLabelSheet);
    const Product product = *saved;
    auto task = sheet(this, product);
    co_await std::move(task);
}

IntakeLine IntakeView::formLine_() const {
    IntakeLine line;
    line.qty = qtyNum();
    line.unit = st_.unit;
    line.cost = unitCost();
    line.sell = unitSell();
    line.existing = st_.found.has_value() || st_.codeProduct.has_value();
    line.noPrice = unitSell() == 0;
    return line;
}

void IntakeView::showSaved(const Product& answer) { applySaved_(answer, formLine_()); }

void IntakeView::applySaved_(const Product& saved, IntakeLine line) {
    line.name = saved.name();
    line.category = saved.category().value_or(QString());
    st_.lines.prepend(line);
    resetAfterSave_();
    undoAutoCategory();
    scheduleMatches();
    loadCats();
    if (onSaved_) onSaved_();
}

void IntakeView::resetAfterSave_() {
    set([this] {
        setCtrl(code_, QString());
        st_.codeTyped = false;
        setCtrl(name_, QString());
        setCtrl(cost_, QString());
        setCtrl(sell_, QString());
        st_.typedTotal.reset();
        setCtrl(qty_, startQty_());
        setCtrl(expiry_, QString());
        setImage(std::nullopt);
        st_.link.reset();
        st_.found.reset();
        st_.codeProduct.reset();
        st_.codeNote.clear();
        setCtrl(imei_, QString());
        setCtrl(weight_, QString());
        setCtrl(size_, QString());
        setCtrl(stone_, QString());
        st_.lastWeight.clear();
    });
}
