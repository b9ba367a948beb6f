/*
 * Builds the form for a supplier's debt and links it to an AddSupplierDebtState that does the
 * saving. The save button starts _addDebt, which passes the fields' texts to the state; the
 * state's changed signal then runs sync, which shows the error and the button's loading look. The
 * state reaches back through two callbacks, shown and closeSaved, so the handling of routes stays
 * in the page.
 */
#include "screens/suppliers/add_supplier_debt.h"

#include "core/async.h"
#include "core/i18n.h"
#include "ui/due_picker.h"
#include "ui/anim/glow.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString adT(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString adOptional(const char* key) { return adT(key) + QStringLiteral(" (") + adT("optional") + QStringLiteral(")"); }
} // namespace

AddSupplierDebtPage::AddSupplierDebtPage(QWidget* parent) : QWidget(parent), st_(new AddSupplierDebtState(this)) {
    setObjectName(QStringLiteral("addSupplierDebtPage"));
    const AppTokens& t = tk(this);
    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::xl);
    col->setSpacing(theme::space::sm);

    col->addWidget(new FieldLabel(adT("supplierName"), form));
    auto* nameBox = new InputBox;
    name_ = nameBox->edit();
    name_->setObjectName(QStringLiteral("supAddName"));
    name_->setPlaceholderText(adT("phSupplierName"));
    name_->setMaxLength(120);
    col->addWidget(nameBox);
    col->addSpacing(theme::space::base);

    amount_ = new BigAmountInput({.caption = adT("amount"),
                                  .autofocus = false,
                                  .fontSize = 30,
                                  .hint = QStringLiteral("2 500 000"),
                                  .glow = Glows::n9Breath()});
    amount_->setObjectName(QStringLiteral("supAddAmount"));
    col->addWidget(amount_);
    col->addSpacing(theme::space::base);

    col->addWidget(new FieldLabel(adOptional("whatGoods"), form));
    auto* noteBox = new InputBox;
    note_ = noteBox->edit();
    note_->setObjectName(QStringLiteral("supAddNote"));
    note_->setPlaceholderText(adT("phSupplierNote"));
    note_->setMaxLength(300);
    col->addWidget(noteBox);
    col->addSpacing(theme::space::base);

    // The chooser writes the date here; nobody types into it.
    due_ = new QLineEdit(this);
    // Hidden, not left out: the picker works on this line edit, and _addDebt reads the deadline
    // from its text.
    due_->setObjectName(QStringLiteral("supAddDue"));
    due_->hide();
    picker_ = new DuePicker(due_, adOptional("payDeadline"));
    picker_->setObjectName(QStringLiteral("supAddDuePicker"));
    col->addWidget(picker_);

    err_ = ds::plainLabel(QString(), DsType::text(14, {.color = t.badStrong, .weight = 600}), true);
    err_->setObjectName(QStringLiteral("supAddError"));
    err_->setAlignment(Qt::AlignCenter);
    err_->hide();
    col->addSpacing(theme::space::sm);
    col->addWidget(err_);
    col->addStretch(1);

    save_ = new DsButton(adT("save"), [this] { async::detach(_addDebt(), QStringLiteral("supplier debt save")); });
    save_->setObjectName(QStringLiteral("supAddSave"));
    save_->setIcon(QStringLiteral("check"));
    save_->setExpand(true);
    save_->setButtonHeight(56);

    auto* page = new SubPage({.title = adT("addSupplierDebt"),
                              .body = verticalScroller(nullptr, new Constrained(form, 560)),
                              .bottomBar = new DsBottomCta(new Constrained(save_, 560))});
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(page);

    st_->shown = [this] { return stillShown(); };
    // The route is looked up at the moment of closing, not kept: without a navigator, or with the
    // route already gone, nothing is closed. The true is the result handed to the route.
    st_->closeSaved = [this] {
        if (Navigator* nav = Navigator::of(this))
            if (Route* r = nav->routeOf(this)) nav->close(r, true);
    };
    connect(st_, &AddSupplierDebtState::changed, this, &AddSupplierDebtPage::sync);
    // Focus waits for the next turn of the event loop, after the constructor's caller has had the
    // chance to place the page. With name_ as the context, the call is dropped if the field is
    // gone by then.
    QTimer::singleShot(0, name_, [e = QPointer<QLineEdit>(name_)] {
        if (e) e->setFocus(Qt::OtherFocusReason);
    });
}

QLineEdit* AddSupplierDebtPage::amountEdit() const { return amount_->edit(); }

// A page outside any navigator counts as shown, so it also works on its own; inside one it counts
// only while a route holds it.
bool AddSupplierDebtPage::stillShown() const {
    Navigator* nav = Navigator::of(this);
    return !nav || nav->routeOf(this) != nullptr;
}

void AddSupplierDebtPage::sync() {
    err_->setText(st_->err());
    err_->setVisible(!st_->err().isEmpty());
    save_->setLoading(st_->saving());
}

QCoro::Task<void> AddSupplierDebtPage::_addDebt() {
    // The four texts are read once, before the wait, so keys typed during it do not change what is
    // passed.
    auto run = st_->addDebt(name_->text(), amount_->text(), note_->text(), due_->text());
    co_await std::move(run);
}
