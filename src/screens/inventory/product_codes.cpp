/*
 * Decides which codes a product card shows and which one its label may carry, builds the code
 * field and the barcode and scale sections, and runs the requests behind their buttons. A typed or
 * scanned code goes through addCode, which cleans it and sends it; the list is then loaded again
 * and reaches the screen through setCodes and refresh. The sections read codes_, plu_ and busy_ at
 * the moment they are built, so a change to these shows only after a refresh. Tasks that wait hold
 * a QPointer to the card and test it before touching the card again, because the card can close
 * meanwhile. Printing runs from openLabels through labelSheet, whose sheet edits the card's count
 * and price choice before the label is made.
 */
#include "screens/inventory/product_codes.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/barcode.h"
#include "core/i18n.h"
#include "core/print_settings.h"
#include "core/units.h"
#include "screens/inventory/inv_common.h"
#include "screens/inventory/product_edit.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/print/print_service.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace product_codes {

// Turns "4780 012-345" into "4780012345". Letters and other signs pass through, so the result is
// not sure to be digits, and text made of blanks and dashes alone comes out empty. addCode
// measures the length only after this step.
QString cleanCode(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('-')) out += c;
    return out;
}

// A loaded but empty list gives an empty result: once the server has answered, the product's own
// barcode no longer stands in for the list. The order of the list is kept, which matters because
// labelCode and the field's hint take the first entry.
QStringList shownCodes(bool loaded, const QList<ProductBarcode>& codes, const QString& productBarcode) {
    QStringList out;
    if (loaded) {
        for (const ProductBarcode& c : codes) out << c.barcode();
    } else if (!productBarcode.isEmpty()) {
        out << productBarcode;
    }
    return out;
}

// The result is empty when no label can be made, and openLabels then has to explain why.
std::optional<QString> labelCode(const QStringList& shown, const QString& productBarcode, bool gold) {
    if (gold) {
        if (!shown.isEmpty()) return shown.first();
        if (!productBarcode.isEmpty()) return productBarcode;
        return std::nullopt;
    }
    // The first code that converts wins, and the converted EAN-13 is returned rather than the code
    // as listed. Codes that cannot be converted are skipped, so a usable one further down is still
    // found.
    for (const QString& c : shown)
        if (auto ean = barcode::labelEan13(c)) return ean;
    return std::nullopt;
}

// An empty PLU counts as none, the same test that scaleSection makes before it shows the PLU
// tiles.
std::optional<QString> sampleFor(const std::optional<QString>& plu) {
    if (!plu || plu->isEmpty()) return std::nullopt;
    return barcode::scaleBarcode(*plu);
}

// Example: "2000015012505" has 13 digits and starts with 2; the five digits from index 7 are
// "01250", so the caption names 1250 / 1000 = 1.25 kg. No code, another shape or a weight of
// "00000" all end with zero grams and give the caption without a weight.
QString sampleCaption(const std::optional<QString>& code) {
    const QString c = code.value_or(QString());
    bool digits = c.size() == 13 && c.startsWith(QLatin1Char('2'));
    // Only ASCII digits count here, since QChar's own digit test would also accept those of other
    // scripts. The flag can only fall to false, so a failed length or prefix test stands.
    for (const QChar ch : c) digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    const int grams = digits ? c.mid(7, 5).toInt() : 0;
    if (grams <= 0) return i18n::t(QStringLiteral("scaleSample"));
    return i18n::t(QStringLiteral("scaleSampleWeight"), {{QStringLiteral("weight"), units::qtyWithUnit(grams / 1000.0, QStringLiteral("kg"))}});
}

QString labelName(const QString& typedName, const QString& productName) {
    return typedName.isEmpty() ? productName : typedName;
}

LabelItem labelItem(const LabelFields& f, const QString& code) {
    LabelItem item;
    item.name = labelName(f.typedName, f.productName);
    // A unit price of exactly 0 is read as "not given" and the stored price is used, so a label
    // cannot show a typed zero while the stored price is something else.
    item.price = f.unitSell != 0 ? f.unitSell : f.storedSell;
    item.code = code;
    item.proba = f.proba;
    if (f.weightText) {
        QString w = f.weightText->trimmed();
        w.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = w.toDouble(&ok);
        if (ok && std::isfinite(v) && v != 0) item.weight = v;
    }
    item.size = f.size;
    item.stone = f.stone;
    return item;
}

// The list lives for the whole program, so the reference stays valid for callers. The sheet makes
// its chips in this order.
const QList<int>& labelCounts() {
    static const QList<int> counts{1, 4, 8, 12, 24};
    return counts;
}

} // namespace product_codes

namespace {

// Keys are read as Latin-1, which suits the plain ASCII keys used here; translated text must not
// be passed in.
QString pcT(const char* key) { return i18n::t(QString::fromLatin1(key)); }

QLabel* pcText(const QString& text, qreal size, int weight, const QColor& color, bool wrap = true) {
    return ds::plainLabel(text, DsType::text(size, {.color = color, .weight = weight}), wrap);
}

// Codes are set in monospace and do not wrap, so a code stays on one line.
QLabel* pcMono(const QString& text, qreal size, const QColor& color, int weight = 600) {
    return ds::plainLabel(text, DsType::mono(color, size, 0.06, weight), false);
}

// A bordered card: a bold title with a muted trailing text, then the children.
QWidget* pcSection(QWidget* context, const QString& title, const QString& trailing, const QList<QWidget*>& children) {
    const AppTokens& t = tk(context);
    // The inner widget and the children have no parent at first; the layout and the card take them
    // in. A child passed in therefore must not be placed anywhere else afterwards.
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::md);
    auto* head = new QHBoxLayout;
    head->addWidget(pcText(title, 15, 700, t.text), 1);
    if (!trailing.isEmpty()) {
        auto* tail = pcText(trailing, 13, 500, t.muted, false);
        // The trailing label exists only when there is text for it, so a lookup by this name finds
        // nothing in the scale section, which passes none.
        tail->setObjectName(QStringLiteral("section-trailing"));
        head->addWidget(tail, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    v->addLayout(head);
    for (QWidget* c : children) v->addWidget(c);
    auto* card = new DsCard(inner);
    card->setBorder(t.line);
    card->setRadius(20);
    card->setPadding(14);
    return card;
}

// A small captioned tile of the scale section.
QWidget* pcTile(QWidget* context, const QString& caption, QWidget* value, const QString& captionName = {}) {
    const AppTokens& t = tk(context);
    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::xxs);
    // The caption keeps the default wrapping, so a long translation grows downwards instead of
    // widening the tile.
    QLabel* captionLabel = pcText(caption, 12, 600, t.muted);
    if (!captionName.isEmpty()) captionLabel->setObjectName(captionName);
    v->addWidget(captionLabel);
    v->addWidget(value);
    auto* card = new DsCard(inner);
    card->setColor(t.surface2);
    card->setRadius(14);
    card->setPadding(QMargins(12, 10, 12, 10));
    return card;
}

// The PLU hops once near the end of every five seconds.
KfSpec pcBlipSpec() {
    KfSpec k;
    k.name = QStringLiteral("axBlip");
    k.period = 5s;
    // Times are fractions of the period: the text rests until 0.82 (4.1 s), is 3 px up at 0.87
    // (4.35 s) and is back at 0.92 (4.6 s). Starting and ending at 0 lets the loop repeat without
    // a jump.
    k.ty = anim::Track{{0, 0}, {0.82, 0}, {0.87, -3}, {0.92, 0}, {1, 0}};
    return k;
}

// Rethrowing is the way to get at the type inside an exception_ptr. The pointer must not be null,
// so call this only after a failure was caught. Any error other than an ApiError with this code,
// network failures included, gives false.
bool pcTaken(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        return e.code == QLatin1String("barcode_taken");
    } catch (...) {
    }
    return false;
}

} // namespace

// ---- ProductCodeField -----------------------------------------------------------------------------------

ProductCodeField::ProductCodeField(std::function<void(const QString&)> add, std::function<void()> scan, QWidget* parent)
    : QWidget(parent), onAdd_(std::move(add)) {
    setObjectName(QStringLiteral("product-code"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::sm);
    box_ = new ProductFieldBox(i18n::tx(QStringLiteral("Shtrix-kod"), QStringLiteral("Штрих-код")), {}, {});
    box_->edit()->setObjectName(QStringLiteral("product-code-input"));
    // The pattern also matches empty text, so Enter on an empty field still calls the handler;
    // addCode drops it for being too short. Codes from the camera do not pass through this field,
    // so the digits rule does not apply to them.
    box_->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box_->edit()));
    box_->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    h->addWidget(box_, 1);
    add_ = new DsIconButton(QStringLiteral("add"), [this] {
        if (onAdd_) onAdd_(text());
    });
    add_->setObjectName(QStringLiteral("product-code-add"));
    add_->setTip(pcT("addBarcode"));
    add_->setFilled(true);
    clear_ = new DsIconButton(QStringLiteral("close"), [this] { clear(); });
    clear_->setObjectName(QStringLiteral("product-code-clear"));
    clear_->setTip(pcT("delete"));
    // The scan callback is moved into the button's lambda and kept nowhere else, while the add
    // callback is a member because both the button and Enter use it.
    scan_ = new DsIconButton(QStringLiteral("qr_code_scanner"), [scan = std::move(scan)] {
        if (scan) scan();
    });
    scan_->setObjectName(QStringLiteral("product-code-scan"));
    scan_->setTip(pcT("scanner"));
    for (DsIconButton* b : {add_, clear_, scan_}) h->addWidget(b, 0, Qt::AlignVCenter);
    connect(box_, &ProductFieldBox::changed, this, [this] { sync(); });
    connect(box_->edit(), &QLineEdit::returnPressed, this, [this] {
        if (onAdd_) onAdd_(text());
    });
    // Sets the first state of the buttons: with an empty field both add and clear are hidden
    // before any text change arrives.
    sync();
}

QString ProductCodeField::text() const { return box_->text(); }
QLineEdit* ProductCodeField::edit() const { return box_->edit(); }
void ProductCodeField::clear() { box_->setText({}); }

void ProductCodeField::setHint(const QString& hint) {
    // The placeholder is written only when it differs, as refreshCodes calls this on every pass
    // and the hint is mostly the same.
    if (box_->edit()->placeholderText() != hint) box_->edit()->setPlaceholderText(hint);
}

// With five digits only the clear button shows; the sixth brings the add button too. The raw text
// is measured here, whereas addCode measures the cleaned one.
void ProductCodeField::sync() {
    const QString t = text();
    add_->setVisible(t.size() >= product_codes::kMinCodeLength);
    clear_->setVisible(!t.isEmpty());
}

// ---- the card's codes -----------------------------------------------------------------------------------

QStringList ProductEditPage::shownCodes() const {
    return product_codes::shownCodes(codesLoaded_, codes_, product_.s("barcode"));
}

std::optional<QString> ProductEditPage::labelCode() const {
    return product_codes::labelCode(shownCodes(), product_.s("barcode"), gold_);
}

// The flag is set even for an empty list, which separates "no codes" from "not loaded yet". Both
// members must be in place before refresh, since the sections are drawn from them.
void ProductEditPage::setCodes(const QList<ProductBarcode>& list) {
    codes_ = list;
    codesLoaded_ = true;
    refresh();
}

void ProductEditPage::setLabelQty(int n) { labelQty_ = n; }

// The choice goes to the print settings as well as to the card, unlike the count, which
// setLabelQty keeps in the card alone.
void ProductEditPage::setLabelWithPrice(bool on) {
    labelWithPrice_ = on;
    print_settings::setLabelPrice(on);
}

QWidget* ProductEditPage::buildCodeField() {
    // The callbacks may outlive the card, so they hold a guarded pointer and do nothing once it is
    // gone.
    QPointer<ProductEditPage> self(this);
    codeField_ = new ProductCodeField(
        [self](const QString& text) {
            if (self) self->startTask(self->addCode(text));
        },
        [self] {
            if (self) self->startTask(self->scanCode());
        });
    return codeField_;
}

void ProductEditPage::refreshCodes() {
    const QStringList shown = shownCodes();
    codeField_->setHint(shown.isEmpty() ? pcT("addBarcode") : shown.first());
    // The hint is updated in every case, but the section hosts are touched only when more_ is set.
    // The scale host has its own check because it may be null even then.
    if (!more_) return;
    replaceIn(codesHost_, barcodesSection());
    if (scaleHost_) replaceIn(scaleHost_, scaleSection());
}

// The sections decide whether their buttons react while being built, so changing the flag without
// the refresh would leave the old buttons in place.
void ProductEditPage::setCodeBusy(bool on) {
    busy_ = on;
    refresh();
}

// The code is copied into the delete handler, so a tap removes the code this row was built for
// even if codes_ has changed since. A row that is not removable gets a little spacing in place of
// the button.
QWidget* ProductEditPage::codeRow(const QString& code, bool removable) {
    const AppTokens& t = tk(this);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("product-code-row"));
    row->setProperty("code", code);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(theme::space::base, theme::space::xs, theme::space::xs, theme::space::xs);
    h->setSpacing(theme::space::sm);
    auto* text = pcMono(code, 15, t.text);
    text->setObjectName(QStringLiteral("product-code-text"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(text, 1);
    if (removable) {
        QPointer<ProductEditPage> self(this);
        auto* del = new DsIconButton(QStringLiteral("delete"), [self, code] {
            if (self) self->startTask(self->removeCode(code));
        });
        del->setObjectName(QStringLiteral("product-code-delete"));
        del->setTip(pcT("delete"));
        h->addWidget(del);
    } else {
        h->addSpacing(theme::space::xs);
    }
    row->setMinimumHeight(48);
    // A plain QWidget paints no background of its own by default; the fill flag makes it use the
    // palette's Window colour set below.
    row->setAutoFillBackground(true);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, t.surface2);
    row->setPalette(pal);
    return row;
}

QWidget* ProductEditPage::barcodesSection() {
    const AppTokens& t = tk(this);
    QList<QWidget*> rows;
    if (!codesLoaded_) {
        // Before the list has loaded, the product's own code is shown without a delete button. The
        // rows thus match what shownCodes counts for the section's title.
        if (const QString own = product_.s("barcode"); !own.isEmpty()) rows << codeRow(own, false);
    } else {
        for (const ProductBarcode& c : codes_) rows << codeRow(c.barcode(), true);
    }
    QPointer<ProductEditPage> self(this);
    auto* buttons = new QWidget;
    auto* bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, theme::space::xxs, 0, 0);
    bh->setSpacing(theme::space::md);
    auto* make = new DsButton(pcT("makeBarcode"), {}, DsButtonKind::secondary);
    make->setObjectName(QStringLiteral("product-make-code"));
    make->setIcon(QStringLiteral("add"));
    make->setButtonHeight(48);
    // While a request runs the button is built without a handler, so taps do nothing. makeCode
    // tests busy_ again, which covers a tap that comes before the rebuild.
    if (!busy_)
        make->setOnTap([self] {
            if (self) self->startTask(self->makeCode());
        });
    auto* print = new DsButton(pcT("printLabel"), [self] {
        if (self) self->startTask(self->openLabels());
    }, DsButtonKind::outline);
    print->setObjectName(QStringLiteral("product-codes-print"));
    print->setIcon(QStringLiteral("print"));
    print->setButtonHeight(48);
    // Equal halves however long the labels are (they elide on a narrow phone).
    for (DsButton* b : {make, print}) {
        // A minimum width of 1 overrides the one the label would ask for; otherwise the longer
        // text would push its button past half the row.
        b->setMinimumWidth(1);
        bh->addWidget(b, 1);
    }
    rows << buttons;
    auto* hint = pcText(pcT("makeBarcodeHint"), 13, 400, t.muted);
    rows << hint;
    auto* section = pcSection(this, pcT("productBarcodes"),
                              QString::number(shownCodes().size()) + QLatin1Char(' ') +
                                  i18n::txn(QStringLiteral("ta"), QStringLiteral("код|кода|кодов"), shownCodes().size()),
                              rows);
    section->setObjectName(QStringLiteral("product-barcodes"));
    return section;
}

// Has two faces: with a PLU it shows the number, the sample and a remove button, without one a
// make button and the reason for having it. An empty PLU string counts as none.
QWidget* ProductEditPage::scaleSection() {
    const AppTokens& t = tk(this);
    QPointer<ProductEditPage> self(this);
    QList<QWidget*> parts;
    if (plu_ && !plu_->isEmpty()) {
        auto* tiles = new QWidget;
        auto* th = new QHBoxLayout(tiles);
        th->setContentsMargins(0, 0, 0, 0);
        th->setSpacing(theme::space::md);
        auto* pluText = pcMono(*plu_, 26, t.accentStrong, 700);
        pluText->setObjectName(QStringLiteral("product-plu"));
        th->addWidget(pcTile(this, pcT("scalePlu"), new Kf(pcBlipSpec(), pluText)), 2);
        auto* sample = pcMono(sampleBarcode_.value_or(QStringLiteral("—")), 15, t.text);
        sample->setObjectName(QStringLiteral("product-plu-sample"));
        th->addWidget(pcTile(this, product_codes::sampleCaption(sampleBarcode_), sample,
                             QStringLiteral("product-plu-sample-caption")),
                      3);
        parts << tiles;
        // A PLU can be present without a sample code; then the tile shows a dash and the bars are
        // left out, since there is nothing to draw.
        if (sampleBarcode_) {
            auto* bars = new Ean13View(*sampleBarcode_, 46);
            bars->setObjectName(QStringLiteral("product-plu-bars"));
            auto* holder = new QWidget;
            auto* hh = new QHBoxLayout(holder);
            hh->setContentsMargins(0, 0, 0, 0);
            hh->addWidget(bars, 0, Qt::AlignHCenter);
            parts << holder;
        }
        parts << pcText(pcT("scaleHint"), 13, 400, t.muted);
        auto* remove = new DsButton(pcT("scaleRemove"), {}, DsButtonKind::danger);
        remove->setObjectName(QStringLiteral("product-plu-remove"));
        remove->setIcon(QStringLiteral("delete"));
        remove->setButtonHeight(48);
        remove->setExpand(true);
        if (!busy_)
            remove->setOnTap([self] {
                if (self) self->startTask(self->removePlu());
            });
        parts << remove;
    } else {
        auto* make = new DsButton(pcT("scaleMake"), {}, DsButtonKind::secondary);
        make->setObjectName(QStringLiteral("product-plu-make"));
        make->setIcon(QStringLiteral("add"));
        make->setButtonHeight(48);
        make->setExpand(true);
        if (!busy_)
            make->setOnTap([self] {
                if (self) self->startTask(self->makePlu());
            });
        parts << make << pcText(pcT("scaleWhy"), 13, 400, t.muted);
    }
    auto* section = pcSection(this, pcT("scaleTitle"), {}, parts);
    section->setObjectName(QStringLiteral("product-scale"));
    return section;
}

QCoro::Task<void> ProductEditPage::loadCodes() {
    QPointer<ProductEditPage> self(this);
    // The id is read before the wait, while the card is sure to exist.
    const int64_t id = product_.id().value_or(0);
    QList<ProductBarcode> list;
    try {
        list = co_await Api::productBarcodes(id);
    } catch (...) {
        co_return;  // the card keeps showing what it has
    }
    if (self) self->setCodes(list);
}

// The text is taken by value because the coroutine goes on after its caller has returned; a
// reference could dangle after the first wait.
QCoro::Task<void> ProductEditPage::addCode(QString text) {
    const QString code = product_codes::cleanCode(text);
    // Too short a code ends silently, with no request and no message. "12-34 5" has seven
    // characters but only five after cleaning, so it stops here.
    if (code.size() < product_codes::kMinCodeLength) co_return;
    QPointer<ProductEditPage> self(this);
    // An old error banner goes away before the new attempt, so a message seen afterwards belongs
    // to this code.
    error_.clear();
    refresh();
    const int64_t id = product_.id().value_or(0);
    std::exception_ptr failure;
    try {
        co_await Api::attachBarcode(id, code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The toast comes before the check of the card: the code was attached even if the user has
        // left, and the message needs nothing from the card.
        Toast::success(pcT("toastCodeAdded"), code);
        if (!self) co_return;
        // The field is cleared on success only, and for a scanned code too. The new code reaches
        // the list through loadCodes, not by adding it here, so the list keeps the server's
        // contents and order.
        self->codeField_->clear();
        self->refresh();
        self->startTask(self->loadCodes());
        co_return;
    }
    if (!self) co_return;
    // The banner, not a toast: the typed code stays for another try.
    self->setError(pcTaken(failure) ? pcT("barcodeTaken") : pcT("error"));
}

// Does not use busy_, so several rows can be removed one after another without waiting; each
// removal ends with its own reload.
QCoro::Task<void> ProductEditPage::removeCode(QString code) {
    QPointer<ProductEditPage> self(this);
    const int64_t id = product_.id().value_or(0);
    std::exception_ptr failure;
    try {
        co_await Api::removeBarcode(id, code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) Toast::info(pcT("toastCodeRemoved"), code);
    else Toast::error(pcT("error"), api::errorText(failure));
    // Either way the list shows what the server keeps.
    if (self) self->startTask(self->loadCodes());
}

QCoro::Task<void> ProductEditPage::makeCode() {
    // Tested and set before the first wait, so a second tap on the same thread finds the flag set
    // and cannot start a second request. makePlu and removePlu share the flag, so only one of the
    // three runs at a time.
    if (busy_) co_return;
    QPointer<ProductEditPage> self(this);
    const int64_t id = product_.id().value_or(0);
    setCodeBusy(true);
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await Api::generateBarcode(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // An answer that is not an object, or has no "barcode", still counts as success; the toast
        // then has an empty second line and the reload shows the real list.
        const Json made = answer.is_object() && answer.contains("barcode") ? answer["barcode"] : Json();
        Toast::success(pcT("barcodeMade"), json::asStr(made).value_or(QString()));
        if (self) self->startTask(self->loadCodes());
    } else {
        Toast::error(pcT("error") + QStringLiteral(": ") + api::errorText(failure));
    }
    // Runs after success and failure alike. An exit added between setCodeBusy(true) and here would
    // leave these buttons dead until the card is opened again.
    if (self) self->setCodeBusy(false);
}

QCoro::Task<void> ProductEditPage::makePlu() {
    if (busy_) co_return;
    QPointer<ProductEditPage> self(this);
    const int64_t id = product_.id().value_or(0);
    setCodeBusy(true);
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await Api::setPlu(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // A closed card tells nothing of its scale code.
    if (!self) co_return;
    if (!failure) {
        const Json plu = answer.is_object() && answer.contains("plu") ? answer["plu"] : Json();
        const Json sample =
            answer.is_object() && answer.contains("sample_barcode") ? answer["sample_barcode"] : Json();
        // Both values come from the same answer and are stored before busy_ is cleared, so the
        // refresh inside setCodeBusy draws the new tiles and the live button together.
        self->plu_ = json::asStr(plu);
        self->sampleBarcode_ = json::asStr(sample);
        Toast::success(pcT("scaleMade"), self->plu_.value_or(QString()));
    } else {
        Toast::error(pcT("error"), api::errorText(failure));
    }
    self->setCodeBusy(false);
}

QCoro::Task<void> ProductEditPage::removePlu() {
    if (busy_) co_return;
    QPointer<ProductEditPage> self(this);
    const int64_t id = product_.id().value_or(0);
    setCodeBusy(true);
    std::exception_ptr failure;
    try {
        co_await Api::removePlu(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        // The PLU and its sample are dropped together, otherwise an old sample would outlive its
        // PLU. After a failure both stay and the section keeps showing them.
        self->plu_.reset();
        self->sampleBarcode_.reset();
        Toast::info(pcT("scaleRemoved"), self->product_.name());
    } else {
        Toast::error(pcT("error"), api::errorText(failure));
    }
    self->setCodeBusy(false);
}

QCoro::Task<void> ProductEditPage::scanCode() {
    QPointer<ProductEditPage> self(this);
    QCoro::Task<std::optional<QString>> scan = scanner::scanBarcode(this);
    const std::optional<QString> code = co_await std::move(scan);
    if (!code || !self) co_return;
    // A scanned code takes the same path as a typed one, with the same cleaning, minimum length
    // and error banner. An empty result from the scanner ends the task without a message.
    self->startTask(self->addCode(*code));
}

QCoro::Task<void> ProductEditPage::openLabels() {
    if (const auto code = labelCode()) {
        co_await labelSheet(*code);
        co_return;
    }
    // Tells two failures apart: codes exist but none fits a price label, or there is no code at
    // all. The first message adds a hint, the second does not.
    bool anyCode = false;
    for (const QString& c : shownCodes()) anyCode = anyCode || !c.isEmpty();
    if (anyCode) Toast::error(pcT("labelCodeUnsupported"), pcT("labelCodeUnsupportedHint"));
    else Toast::error(pcT("noCodeForLabel"));
}

LabelItem ProductEditPage::labelItem(const QString& code, const QString& name) const {
    product_codes::LabelFields f;
    f.typedName = name;
    f.productName = product_.name();
    f.unitSell = unitSell();
    f.storedSell = product_.sellPrice();
    // The optional fields are filled only where the card has them: the proba for gold, the others
    // when their input widget exists. Those left empty stay unset in the label, and the weight is
    // parsed later by product_codes::labelItem.
    if (gold_) f.proba = proba_;
    if (weight_) f.weightText = weight_->text();
    if (size_) f.size = size_->text();
    if (stone_) f.stone = stone_->text();
    return product_codes::labelItem(f, code);
}

namespace {

// The label sheet's body: the code's preview, the counts, the price choice and
// the print button, which closes the sheet with a confirmation.
class ProductLabelBody : public QWidget {
public:
    ProductLabelBody(QWidget* sheet, QPointer<ProductEditPage> card, const QString& code, bool gold)
        : card_(std::move(card)) {
        setObjectName(QStringLiteral("product-label-sheet"));
        const AppTokens& t = tk(sheet);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(theme::space::lg);
        auto* preview = new QWidget;
        auto* ph = new QHBoxLayout(preview);
        ph->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
        // A gold tag may carry a code of any form, so it is shown as text; the other branch can
        // draw bars because labelCode gives it an EAN-13.
        if (gold) {
            auto* text = pcMono(code, 20, t.text, 700);
            text->setObjectName(QStringLiteral("product-label-code"));
            ph->addWidget(text, 0, Qt::AlignHCenter);
        } else {
            auto* bars = new Ean13View(code, 52);
            bars->setObjectName(QStringLiteral("product-label-bars"));
            ph->addWidget(bars, 0, Qt::AlignHCenter);
        }
        v->addWidget(preview);
        v->addWidget(pcText(pcT("labelCount"), 13, 600, t.muted));
        auto* chipsHost = new QWidget;
        auto* flow = new FlowLayout(chipsHost, 8);
        for (int n : product_codes::labelCounts()) {
            auto* chip = new DsChip(QString::number(n), card_ && card_->labelQty() == n);
            chip->setObjectName(QStringLiteral("product-label-count-") + QString::number(n));
            // The tap writes to the card first and sync then reads it back, so the card is the one
            // holder of the choice and exactly the chip matching its count is selected.
            chip->setOnTap([this, n] {
                if (card_) card_->setLabelQty(n);
                sync();
            });
            chips_ << chip;
            flow->addWidget(chip);
        }
        v->addWidget(chipsHost);
        if (!gold) {
            price_ = new QCheckBox(pcT("labelShowPrice"));
            price_->setObjectName(QStringLiteral("product-label-price"));
            price_->setChecked(card_ && card_->labelWithPrice());
            connect(price_, &QCheckBox::toggled, this, [this](bool on) {
                if (card_) card_->setLabelWithPrice(on);
                sync();
            });
            v->addWidget(price_);
        }
        QPointer<QWidget> sheetPanel(sheet);
        auto* print = new DsButton(pcT("labelPrint"), [sheetPanel] {
            // Closing with true is what labelSheet waits for; the printing itself happens there,
            // after the sheet is gone. The guarded pointer makes a tap harmless if the panel has
            // already been destroyed.
            if (Navigator* nav = sheetPanel ? Navigator::of(sheetPanel) : nullptr) nav->pop(QVariant(true));
        });
        print->setObjectName(QStringLiteral("product-label-print"));
        print->setIcon(QStringLiteral("print"));
        print->setExpand(true);
        v->addWidget(print);
    }

private:
    void sync() {
        if (!card_) return;
        // The chip's label is parsed back into its count, so labels must stay bare numbers: "4
        // pcs" would read as 0 and never be selected.
        for (DsChip* c : chips_) c->setSelected(c->label().toInt() == card_->labelQty());
        if (price_) {
            // Without the blocker setChecked could emit toggled, which would save the setting
            // again and come back into sync.
            const QSignalBlocker b(price_);
            price_->setChecked(card_->labelWithPrice());
        }
    }
    QPointer<ProductEditPage> card_;
    QList<DsChip*> chips_;
    QCheckBox* price_ = nullptr;
};

} // namespace

QCoro::Task<void> ProductEditPage::labelSheet(QString code) {
    QPointer<ProductEditPage> self(this);
    // The name is fixed before the sheet opens and used for both the subtitle and the label, so
    // the print carries the name the user saw.
    const QString name = product_codes::labelName(name_->text(), product_.name());
    const bool gold = gold_;
    const sheets::ContentBuilder build = [self, code, gold](QWidget* sheet) -> QWidget* {
        return new ProductLabelBody(sheet, self, code, gold);
    };
    sheets::SheetOpts opts;
    opts.title = pcT("printLabel");
    opts.subtitle = name + QStringLiteral(" · ") + code;
    QCoro::Task<std::optional<bool>> shown = sheets::showSheet<bool>(this, build, opts);
    const std::optional<bool> ok = co_await std::move(shown);
    // A sheet closed without the print button gives no value and nothing is printed. The card is
    // needed too, because the label's fields are read from it next.
    if (!ok || !*ok || !self) co_return;
    const LabelItem item = self->labelItem(code, name);
    // Count and price choice are read only now, since the sheet changes them on the card while it
    // is open. The values are copied before the last wait, so printing does not depend on the card
    // staying open.
    const int copies = self->labelQty_;
    const bool withPrice = self->labelWithPrice_;
    QList<LabelItem> items{item};
    QCoro::Task<bool> printed = print_service::printLabels(items, copies, withPrice, false);
    co_await std::move(printed);
}
