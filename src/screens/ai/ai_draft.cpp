/*
 * Shows a drafted goods intake as an editable card and sends or drops it. Each Row holds the JSON
 * record that confirm sends, next to the texts of its input fields. Edits go through _set, which
 * changes the record and calls refresh; refresh renews the visible texts, or calls rebuild when a
 * row opens, closes or leaves, or the draft ends. Barcodes are looked up when a field loses focus,
 * after a scan and again on confirm, and a code held by another product leads to _warn. Coroutines
 * check after a wait that the card and row still exist.
 */
#include "screens/ai/ai_draft.h"

#include "screens/ai/ai_side.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/models/goods.h"
#include "core/perms.h"
#include "core/session.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "ui/anim/kf.h"
#include "ui/anim/kf_decor.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace ai_draft {

namespace {

QString drT(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }

QString drText(const Json& data, const char* key) {
    if (!data.is_object() || !data.contains(key)) return {};
    return json::asStr(data[key]).value_or(QString());
}

// Gives 0 for an absent key, a value that is no number, and infinity or NaN, so sums and
// comparisons on the card stay finite.
double drNum(const Json& data, const char* key) {
    if (!data.is_object() || !data.contains(key)) return 0;
    const double v = json::asDouble(data[key]).value_or(0);
    return std::isfinite(v) ? v : 0;
}

// Returns a reference into data, or to a shared null value, so the caller must keep data alive
// while using the result.
const Json& drAt(const Json& data, const char* key) {
    if (!data.is_object() || !data.contains(key)) return json::nullValue();
    return data[key];
}

} // namespace

// Accepts a comma or a point as the decimal mark: "1,5" gives 1.5 and "12" gives the integer 12.
// Only the first comma is replaced, so "1,2,3" fails to parse and gives 0, as empty text does.
Json _parseNum(const QString& text) {
    QString s = text.trimmed();
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0) s[comma] = QLatin1Char('.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return 0;
    // Whole numbers are stored as integers, so the JSON carries 12 and not 12.0. The bound lies
    // just under 2^53, up to which a double holds each integer exactly.
    if (v == std::floor(v) && std::fabs(v) < 9.0e15) return int64_t(v);
    return v;
}

QString _numStr(const Json& value) {
    const std::optional<Json> n = json::asNum(value);
    if (!n) return {};
    return units::qtyText(n->get<double>());
}

// An amount below 1 gives empty text, so a price that was not recognised shows as a blank field
// instead of a zero the user must delete first.
QString _amountStr(const Json& value) {
    const int64_t v = json::asInt(value).value_or(0);
    if (v < 1) return {};
    return format::formatAmount(QString::number(v));
}

// Tests the ASCII ranges directly; QChar's own letter and digit tests would also let through
// Cyrillic letters and other scripts' digits.
QString codeChars(const QString& text) {
    QString out;
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            out += c;
    return out;
}

// Fills the two forms of a row: data is the record that gets sent, and the strings are what the
// input fields show. They are separate because half-typed text such as "1," must survive a rebuild
// even though its number is already in data.
Row::Row(const Json& item) : data(json::asMap(item)) {
    nom = drText(data, "nom");
    miqdor = _numStr(drAt(data, "miqdor"));
    kirim = _amountStr(drAt(data, "kirim_narxi"));
    sotuv = _amountStr(drAt(data, "sotuv_narxi"));
    massa = _numStr(drAt(data, "massa"));
    olcham = drText(data, "olcham");
    vstavka = drText(data, "vstavka");
    kod = drText(data, "shtrix_kod");
    srok = format::isoToMasked(drText(data, "srok"));
}

QString Row::nomV() const { return drText(data, "nom"); }
double Row::miqdorV() const { return drNum(data, "miqdor"); }
double Row::kirimV() const { return drNum(data, "kirim_narxi"); }
double Row::sotuvV() const { return drNum(data, "sotuv_narxi"); }
QString Row::birlik() const { return drText(data, "birlik"); }
bool Row::ombordaBor() const { return json::asBool(drAt(data, "omborda_bor")); }
std::optional<QString> Row::kodEski() const {
    if (!data.is_object() || !data.contains("kod_eski")) return std::nullopt;
    return json::asStr(data["kod_eski"]);
}
bool Row::moving() const { return json::asBool(drAt(data, "kod_kochir")); }
std::optional<int64_t> Row::mavjudId() const { return json::asInt(drAt(data, "mavjud_id")); }

// A row needs attention when its unit is empty or its cost is 0. A selling price of 0 does not
// count. The answer drives the default folding, the warning colour of the summary and the card's
// count of unfinished rows.
bool toFill(const Row& r) { return r.birlik().isEmpty() || r.kirimV() == 0; }
// ochiq has three states: unset means that nobody has decided, and the row is open as long as
// something must be filled in; true or false is a fixed choice that wins over that.
bool expanded(const Row& r) { return r.ochiq.value_or(toFill(r)); }

// Percentage of the selling price over the cost, rounded with halves going up: cost 80 and price
// 100 give 25, and 25.5 becomes 26. Without both prices above 0 there is no value, which also
// keeps the division away from zero.
std::optional<int64_t> markup(const Row& r) {
    const double k = r.kirimV(), s = r.sotuvV();
    if (!(k > 0 && s > 0)) return std::nullopt;
    return int64_t(std::floor((s - k) / k * 100 + 0.5));
}

std::optional<double> profit(const Row& r) {
    const double k = r.kirimV(), s = r.sotuvV();
    if (!(k > 0 && s > 0)) return std::nullopt;
    return s - k;
}

double lineTotal(const Row& r) { return r.miqdorV() * r.kirimV(); }

// Merges changes into the record and then erases the keys in remove, so a key named in both ends
// up erased. This works on the record alone; the caller updates the field's text and the widgets.
void set(Row& r, const Json& changes, const QStringList& remove) {
    if (!r.data.is_object()) r.data = Json::object();
    if (changes.is_object())
        for (auto it = changes.begin(); it != changes.end(); ++it) r.data[it.key()] = it.value();
    for (const QString& k : remove) r.data.erase(k.toStdString());
    // The first edit pins the row open. Otherwise a row open only because its unit or cost was
    // lacking would fold up under the user's hands at the moment the last of them is filled in. A
    // choice already made is kept.
    if (!r.ochiq) r.ochiq = true;
}

// Stores the opposite of what is shown now, so the first toggle of an undecided row also turns its
// folding into a fixed choice.
void toggle(Row& r) { r.ochiq = !expanded(r); }

// Builds the folded row's line from the parts that have a value: quantity with unit, a detail that
// depends on the shop type, and the cost. Gold shops show fineness, weight and size; shops with
// sizes show the size alone. With nothing to show the text is empty and refresh hides the label.
QString summary(const Row& r, const QString& shopType) {
    QStringList parts;
    if (r.miqdorV() != 0) {
        QString q = units::qtyText(r.miqdorV());
        if (!r.birlik().isEmpty()) q += QLatin1Char(' ') + r.birlik();
        parts << q;
    }
    QString detail;
    if (shop_types::isGoldType(shopType)) {
        QStringList g;
        const QString proba = drText(r.data, "proba");
        if (!proba.isEmpty()) g << proba;
        if (drNum(r.data, "massa") != 0) g << _numStr(drAt(r.data, "massa")) + QStringLiteral(" g");
        const QString size = drText(r.data, "olcham");
        if (!size.isEmpty()) g << QStringLiteral("№") + size;
        detail = g.join(QStringLiteral(" · "));
    } else if (shop_types::shopProfile(shopType).hasSizes) {
        const QString size = drText(r.data, "olcham");
        if (!size.isEmpty()) detail = drT("sizeShort") + QLatin1Char(' ') + size;
    }
    if (!detail.isEmpty()) parts << detail;
    if (r.kirimV() != 0) parts << i18n::fmt(r.kirimV());
    return parts.join(QStringLiteral(" · "));
}

// Describes the stocked product that the row was matched to, from the eski_ keys, and gives empty
// text for a row that is not in stock. When none of the details applies, a general note still says
// the product is known.
QString facts(const Row& r) {
    if (!r.ombordaBor()) return {};
    QStringList parts;
    const QString old = drText(r.data, "eski_nom").trimmed();
    // The stocked name is mentioned only when it differs from the row's name by more than letter
    // case and outer spaces.
    if (!old.isEmpty() && old.compare(r.nomV().trimmed(), Qt::CaseInsensitive) != 0) parts << drT("draftMatched", {{"n", old}});
    // Tests for a number and not for a non-zero value, so a stock of 0 is reported as well. The
    // old price below is left out when it is 0.
    if (json::asNum(drAt(r.data, "eski_qoldiq"))) {
        const QString unit = drText(r.data, "eski_birlik").isEmpty() ? r.birlik() : drText(r.data, "eski_birlik");
        const QString q = (units::qtyText(drNum(r.data, "eski_qoldiq")) + QLatin1Char(' ') + unit).trimmed();
        parts << drT("draftInStock", {{"q", q}});
    }
    if (drNum(r.data, "eski_sotuv_narxi") != 0) parts << drT("draftOldPrice", {{"p", i18n::fmt(drNum(r.data, "eski_sotuv_narxi"))}});
    return parts.isEmpty() ? drT("draftKnown") : parts.join(QStringLiteral(" · "));
}

// Has text only for a stocked product when both units are known and differ; the comparison is
// exact, including letter case.
QString unitDiff(const Row& r) {
    const QString old = drText(r.data, "eski_birlik");
    if (!r.ombordaBor() || old.isEmpty() || r.birlik().isEmpty() || old == r.birlik()) return {};
    return drT("draftUnitDiff", {{"u", old}});
}

// Needs both the agreed move and the holder's name. _warn writes the two together, and editing the
// code clears them together.
QString movingNote(const Row& r) {
    const QString owner = r.kodEski().value_or(QString());
    if (!r.moving() || owner.isEmpty()) return {};
    return drT("draftCodeMoving", {{"n", owner}});
}

QString markupText(const Row& r) {
    const std::optional<int64_t> m = markup(r);
    if (!m) return {};
    // The plus sign is added from 1 upwards, 0 stands bare, and a negative number brings its own
    // minus. Cost 80 and price 100 give "+25%" followed by the formatted profit of 20.
    QString s = (*m >= 1 ? QStringLiteral("+") : QString()) + QString::number(*m) + QLatin1Char('%');
    if (const std::optional<double> p = profit(r)) s += QStringLiteral(" · ") + i18n::fmt(*p);
    return s;
}

// Begins with the shop type's units and appends those the items use, normalised and without
// repeats, so a unit that came with the draft can be chosen on the other rows too.
QStringList unitList(const QString& shopType, const QList<Json>& items) {
    QStringList out = shop_types::shopProfile(shopType).units;
    for (const Json& it : items) {
        const QString u = units::normalizeUnit(drText(it, "birlik"));
        if (!out.contains(u)) out << u;
    }
    return out;
}

// The leading empty string is the choice of no value, shown as a dash. A current value outside the
// list is added at the end, so the menu can offer it again after the user has picked something
// else.
QStringList options(const QStringList& list, const QString& current) {
    QStringList out{QString()};
    out << list;
    if (!current.isEmpty() && !list.contains(current)) out << current;
    return out;
}

const QStringList& finenessList() {
    static const QStringList l{QStringLiteral("375"), QStringLiteral("585"), QStringLiteral("750"),
                               QStringLiteral("916"), QStringLiteral("925"), QStringLiteral("999")};
    return l;
}

const QStringList& sizeList() {
    static const QStringList l{QStringLiteral("XS"), QStringLiteral("S"),   QStringLiteral("M"),  QStringLiteral("L"),
                               QStringLiteral("XL"), QStringLiteral("XXL"), QStringLiteral("3XL")};
    return l;
}

// Turns the server's reply into counts and a message of one or two lines. The first names the
// accepted goods; the second, present only if something was refused, gives each refused name with
// its reason in brackets.
Outcome readAnswer(const Json& answer) {
    Outcome o;
    const Json done = json::asMapList(drAt(answer, "done"));
    const Json failed = json::asMapList(drAt(answer, "failed"));
    QStringList names, bad;
    for (const Json& d : done) names << drText(d, "nom");
    for (const Json& f : failed) bad << drText(f, "nom") + QStringLiteral(" (") + drText(f, "sabab") + QLatin1Char(')');
    o.done = int(done.size());
    o.failed = int(failed.size());
    o.message = drT("draftDone") + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    if (!bad.isEmpty()) o.message += QLatin1Char('\n') + drT("draftFailed") + QStringLiteral(": ") + bad.join(QStringLiteral(", "));
    return o;
}

} // namespace ai_draft

using namespace ai_draft;

namespace {

QString drShopType() { return session::shopType.value_or(QString()); }

bool drMayIntake() { return Perms::can(QStringLiteral("intake")); }

void drHaptic(Haptic h) {
    if (Toast::haptic) Toast::haptic(h);
}

QLabel* drLabel(const QString& s, qreal size, int weight, const QColor& color, bool wrap = false) {
    // Zero minimum width, and for wrapping texts an ignored width hint, let the layout decide the
    // width; a long product name then wraps instead of pushing the card wider.
    QLabel* l = ds::plainLabel(s, DsType::text(size, {.color = color, .weight = weight}), wrap);
    l->setMinimumWidth(0);
    if (wrap) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// Changes only the palette, so a refresh can switch between warning and normal colour without
// touching the label's font. A null label is allowed.
void drRecolor(QLabel* l, const QColor& c) {
    if (!l) return;
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

const KfSpec& drSpin() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("axSpin");
        k.period = 6000ms;
        k.curve = anim::Curve::bezier(0.6, 0, 0.3, 1);
        // The rotation rests at 0 for the first 70% of the period and makes one full turn in the
        // rest: 4.2 seconds still and 1.8 seconds turning out of 6.
        k.rotate = anim::Track{{0, 0}, {0.7, 0}, {1.0, 360}};
        return k;
    }();
    return s;
}

// Keeps only a barcode's letters and digits, typed or pasted.
class DrCodeChars : public TextInputFormatter {
public:
    TextValue format(const TextValue& o, const TextValue& n) const override {
        (void)o;
        const QString kept = codeChars(n.text);
        // Text without forbidden characters goes back unchanged and so keeps its cursor position.
        // Only when something was dropped is the cursor put at the end, since the old position may
        // no longer exist.
        if (kept == n.text) return n;
        return TextValue::atEnd(kept);
    }
};

// Runs a callback when its line edit loses the focus.
class DrFocusOut : public QObject {
public:
    // The edit is the parent, so the filter is freed together with it and the caller need not keep
    // the pointer.
    DrFocusOut(QLineEdit* edit, std::function<void()> fn) : QObject(edit), fn_(std::move(fn)) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusOut && fn_) fn_();
        // The event is passed on after the callback, so the edit still handles its own loss of
        // focus.
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> fn_;
};

// A small round icon button that leaves the line's room to its texts.
DsTappable* drIconTap(const QString& icon, const QString& tip, const QString& name) {
    auto* b = new DsTappable;
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    auto* l = new QHBoxLayout(b);
    l->setContentsMargins(0, 0, 0, 0);
    auto* i = new DsIcon(icon, 22);
    i->setColor(tk().muted);
    l->addWidget(i, 0, Qt::AlignCenter);
    return b;
}

// A caption over an input box; returns the box's line edit through `edit`.
QWidget* drLabelled(const QString& label, QWidget* box) {
    auto* w = new QWidget;
    auto* col = ds::column(w, 6);
    col->addWidget(new FieldLabel(label));
    col->addWidget(box);
    return w;
}

QWidget* drPair(QWidget* a, QWidget* b) {
    auto* w = new QWidget;
    auto* row = ds::rowOf(w, 10);
    row->addWidget(a, 1);
    row->addWidget(b, 1);
    return w;
}

// A one-line note: an icon and a wrapping text in one colour.
QWidget* drNote(const QString& icon, const QColor& color, const QString& text, QLabel** label, const QString& name) {
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* row = ds::rowOf(box, 6);
    auto* i = new DsIcon(icon, 16);
    i->setColor(color);
    row->addWidget(i, 0, Qt::AlignTop);
    auto* l = drLabel(text, 13, 500, color, true);
    l->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(l, 1);
    *label = l;
    box->setVisible(!text.isEmpty());
    return box;
}

} // namespace

// Builds only the content of the question. pick receives true for moving the code to this row and
// false for dropping it; closing the sheet is left to the caller's pick.
QWidget* ai_draft::clashView(const QString& code, const QString& owner, const QString& name, std::function<void(bool)> pick) {
    const AppTokens& t = tk();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("draftClash"));
    auto* col = ds::column(w, 10, QMargins(20, 8, 20, 20));
    auto* icon = new DsIcon(QStringLiteral("warning"), 36);
    icon->setColor(t.warnStrong);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = drLabel(drT("draftCodeTaken"), 18, 800, t.text, true);
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title);
    auto* by = drLabel(drT("draftCodeTakenBy", {{"c", code}, {"n", owner}}), 14, 500, t.text, true);
    by->setObjectName(QStringLiteral("draftClashBy"));
    by->setAlignment(Qt::AlignHCenter);
    col->addWidget(by);
    auto* ask = drLabel(drT("draftCodeMoveAsk", {{"n", name}, {"o", owner}}), 14, 400, t.muted, true);
    ask->setObjectName(QStringLiteral("draftClashAsk"));
    ask->setAlignment(Qt::AlignHCenter);
    col->addWidget(ask);
    auto* row = new QWidget;
    auto* rl = ds::rowOf(row, 8);
    auto* drop = new AiTextButton(drT("draftCodeDrop"), t.muted, 48, [pick] { pick(false); });
    drop->setObjectName(QStringLiteral("draftCodeDrop"));
    auto* move = new DsButton(drT("draftCodeMove"), [pick] { pick(true); });
    move->setObjectName(QStringLiteral("draftCodeMove"));
    move->setButtonHeight(48);
    move->setExpand(true);
    rl->addWidget(drop, 1);
    rl->addWidget(move, 1);
    col->addWidget(row);
    return w;
}

// Sets an outcome from outside. The outcome is part of the shape string, so refresh notices the
// change and rebuilds the card as its closing line.
void AiDraftCard::setOutcome(const QString& outcome) {
    outcome_ = outcome;
    refresh();
}

AiDraftCard::AiDraftCard(int64_t draftId, QList<Json> items, std::function<void(const QString&)> onDone, QWidget* parent)
    : DsCard(nullptr, parent), draftId_(draftId), items_(std::move(items)), onDone_(std::move(onDone)) {
    // Rows are shared pointers, so handlers and coroutines can refer to a row that the user
    // removes in the meantime. items_ stays as delivered and serves unitList.
    for (const Json& it : items_) rows_ << std::make_shared<Row>(it);
    setBorder(tk().accentLine, 1.5);
    setShadow(true);
    inner_ = new QWidget;
    lay_ = ds::column(inner_, 10);
    setChild(inner_);
    rebuild();
}

AiDraftCard::~AiDraftCard() = default;

double AiDraftCard::total() const {
    double sum = 0;
    for (const RowPtr& r : rows_) sum += lineTotal(*r);
    return sum;
}

int AiDraftCard::missing() const {
    int n = 0;
    for (const RowPtr& r : rows_) n += toFill(*r) ? 1 : 0;
    return n;
}

// Rows with an empty unit or cost do not hold the confirm back; they only raise the notice that
// refresh shows.
bool AiDraftCard::mayConfirm() const { return !busy_ && !rows_.isEmpty() && drMayIntake(); }

// The test that a row still belongs to the card. Handlers pass weak.lock() straight in, so null
// must give false, and so must a row that was removed while a coroutine kept it alive.
bool AiDraftCard::holds(const RowPtr& row) const { return row && rows_.contains(row); }

// The path by which field edits and barcode answers reach the record. Callers set the row's own
// text first, because refresh compares it with the barcode field and a rebuild fills the fields
// from it.
void AiDraftCard::_set(const RowPtr& row, const Json& changes, const QStringList& remove) {
    if (!holds(row)) return;
    set(*row, changes, remove);
    refresh();
}

void AiDraftCard::_toggle(const RowPtr& row) {
    if (!holds(row)) return;
    drHaptic(Haptic::Selection);
    toggle(*row);
    refresh();
}

// Goes through refresh, which shows the loading state and takes the tap handlers off both buttons
// while a request runs.
void AiDraftCard::setBusy(bool on) {
    busy_ = on;
    refresh();
}

// A full build only when what is shown changes its shape; typing only renews the texts, so a field keeps its focus.
void AiDraftCard::refresh() {
    QString shape = outcome_.value_or(QString());
    // One letter for each row after the outcome: three rows with only the first open give "occ".
    // Opening, closing, adding or removing a row changes the string, while typing within an open
    // row does not.
    for (const RowPtr& r : rows_) shape += expanded(*r) ? QLatin1Char('o') : QLatin1Char('c');
    if (shape != shape_) {
        rebuild();
        return;
    }
    const AppTokens& t = tk();
    const QString type = drShopType();
    for (const RowLive& l : live_) {
        const RowPtr r = l.row.lock();
        // live_ holds rows weakly, so an entry whose row has been freed is skipped.
        if (!r) continue;
        if (l.summary) {
            const QString s = summary(*r, type);
            l.summary->setText(s);
            l.summary->setVisible(!s.isEmpty());
            drRecolor(l.summary, toFill(*r) ? t.warnStrong : t.muted);
        }
        if (l.facts) l.facts->setText(facts(*r));
        if (l.factsBox) l.factsBox->setVisible(r->ombordaBor());
        const QString diff = unitDiff(*r);
        if (l.unitDiff) l.unitDiff->setText(diff);
        if (l.unitDiffBox) l.unitDiffBox->setVisible(!diff.isEmpty());
        const QString moving = movingNote(*r);
        if (l.moving) l.moving->setText(moving);
        if (l.movingBox) l.movingBox->setVisible(!moving.isEmpty());
        // Needed when a scan or the clash question changed the code outside the field. The
        // comparison leaves the field alone while the user types, as setText would move the cursor
        // to the end.
        if (l.kod && l.kod->text() != r->kod) l.kod->setText(r->kod);
        const double lt = lineTotal(*r);
        const std::optional<int64_t> m = markup(*r);
        if (l.totalLine) l.totalLine->setVisible(lt > 0 || m.has_value());
        if (l.total) {
            // This label renders rich text, so the formatted amount is escaped before it is put
            // between the bold tags.
            l.total->setText(drT("draftRowTotal") + QStringLiteral(": <b>") + i18n::fmt(lt).toHtmlEscaped() + QStringLiteral("</b>"));
            l.total->setVisible(lt > 0);
        }
        if (l.markup) {
            l.markup->setText(drT("draftMarkup").toHtmlEscaped() + QStringLiteral(": <b>") + markupText(*r).toHtmlEscaped() +
                              QStringLiteral("</b>"));
            l.markup->setVisible(m.has_value());
            // A selling price below cost turns the markup to the warning colour; exactly 0 still
            // counts as good.
            drRecolor(l.markup, m && *m < 0 ? t.badStrong : t.okStrong);
        }
    }
    if (count_) count_->setText(QString::number(rows_.size()));
    if (total_) total_->setText(i18n::fmt(total()));
    const int miss = missing();
    if (missing_) missing_->setText(drT("draftMissing", {{"n", QString::number(miss)}}));
    if (missingBox_) missingBox_->setVisible(miss > 0);
    if (confirm_) {
        confirm_->setLoading(busy_);
        QPointer<AiDraftCard> self(this);
        // An empty handler makes the button do nothing, so a second tap during a request cannot
        // start another confirm. The handler holds a QPointer because the card may be gone by the
        // time it runs.
        if (!busy_ && !rows_.isEmpty())
            confirm_->setOnTap([self] {
                if (self) async::detach(self->_confirm(), QStringLiteral("ai draft confirm"));
            });
        else
            confirm_->setOnTap({});
    }
    if (cancel_) {
        if (!busy_)
            cancel_->setOnTap([self = QPointer<AiDraftCard>(this)] {
                if (self) async::detach(self->_cancel(), QStringLiteral("ai draft cancel"));
            });
        else
            cancel_->setOnTap({});
    }
}

// Discards the card's content and builds it anew from rows_ and outcome_. Input focus is lost,
// which is why refresh avoids this path for typing.
void AiDraftCard::rebuild() {
    while (QLayoutItem* it = lay_->takeAt(0)) {
        if (it->widget()) {
            it->widget()->hide();
            // Deleted later and not at once, because a rebuild often starts inside a handler of
            // one of these widgets, such as the fold button of a row. Hiding them first keeps the
            // old content from showing until then.
            it->widget()->deleteLater();
        }
        delete it;
    }
    // The entries point at labels that are about to be deleted, so they go before new ones are
    // collected by rowView.
    live_.clear();
    const AppTokens& t = tk();
    // Stored before the closing call to refresh, which compares against it; with an outdated value
    // refresh and rebuild would call each other without end.
    shape_ = outcome_.value_or(QString());
    for (const RowPtr& r : rows_) shape_ += expanded(*r) ? QLatin1Char('o') : QLatin1Char('c');

    if (outcome_) {
        // Done or dropped: one short line on a raised surface.
        setBorder(QColor(), 0);
        // Any outcome other than "done" is shown as cancelled.
        const bool done = *outcome_ == QLatin1String("done");
        const QColor c = done ? t.okStrong : t.muted;
        auto* line = new QWidget;
        auto* row = ds::rowOf(line, 8);
        auto* icon = new DsIcon(done ? QStringLiteral("check_circle") : QStringLiteral("close"), 20);
        icon->setColor(c);
        row->addWidget(icon);
        auto* text = drLabel(drT(done ? "draftDone" : "draftCancelled"), 14, 700, c, true);
        text->setObjectName(QStringLiteral("draftState"));
        row->addWidget(text, 1);
        lay_->addWidget(line);
        line->show();
        return;
    }
    setBorder(t.accentLine, 1.5);

    // The header: the turning box, the title and the popping count.
    auto* head = new QWidget;
    auto* hl = ds::rowOf(head, 8);
    hl->addWidget(new Kf(drSpin(), new Glyph(QStringLiteral("box"), 20, t.accentStrong)));
    hl->addWidget(drLabel(drT("draftTitle"), 16, 800, t.text, true), 1);
    auto* badge = new PaintedBox([](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, tk().accentSoft);
    });
    auto* bl = ds::rowOf(badge, 0);
    bl->setContentsMargins(9, 3, 9, 3);
    auto* count = drLabel(QString::number(rows_.size()), 13, 800, t.accentStrong);
    count->setObjectName(QStringLiteral("draftCount"));
    count->setAlignment(Qt::AlignCenter);
    bl->addWidget(count);
    badge->setMinimumWidth(28);
    hl->addWidget(new Kf(motions::axPop(), badge, {.period = 5s}), 0, Qt::AlignVCenter);
    count_ = count;
    lay_->addWidget(head);
    lay_->addWidget(drLabel(drT("draftHint"), 13, 400, t.muted, true));

    for (const RowPtr& r : rows_) lay_->addWidget(rowView(r));

    // The total, bouncing now and then.
    auto* totalLine = new QWidget;
    auto* tl = ds::rowOf(totalLine, 8);
    tl->setContentsMargins(theme::space::hair, theme::space::xxs, theme::space::hair, 0);
    tl->addWidget(drLabel(drT("draftTotal"), 14, 600, t.muted), 1);
    auto* total = drLabel(i18n::fmt(this->total()), 16, 800, t.text);
    total->setObjectName(QStringLiteral("draftTotalValue"));
    total_ = total;
    tl->addWidget(new Kf(motions::axBlip(), total));
    lay_->addWidget(totalLine);

    auto* missing = drLabel(drT("draftMissing", {{"n", QString::number(this->missing())}}), 13, 600, t.warnStrong, true);
    missing->setObjectName(QStringLiteral("draftMissing"));
    missing_ = missing;
    auto* missingBox = new Kf(motions::axFade(), missing);
    missingBox_ = missingBox;
    lay_->addWidget(missingBox);

    lay_->addWidget(decision());
    // New children of a card that is already visible start hidden, so they are shown explicitly.
    for (int i = 0; i < lay_->count(); ++i)
        if (QWidget* w = lay_->itemAt(i)->widget()) w->show();
    // Fills in what the builders left empty: summaries, line totals and the tap handlers of the
    // buttons. It must follow the loop above, because it hides the notice about unfinished rows
    // again when there are none.
    refresh();
}

// Builds the bottom of the card. The buttons get no tap handlers here; refresh attaches them
// according to busy_. Without the intake permission an explanation takes the confirm button's
// place and the cancel button fills the row.
QWidget* AiDraftCard::decision() {
    const AppTokens& t = tk();
    auto* box = new QWidget;
    auto* col = ds::column(box, 8);
    QPointer<AiDraftCard> self(this);
    const bool may = drMayIntake();
    if (!may) {
        // Intake is gated by its permission everywhere else; here too.
        auto* why = drLabel(i18n::tx(QStringLiteral("Tovar qabul qilish uchun ruxsat yo'q"), QStringLiteral("Нет права принимать товар")),
                           13, 500, t.muted, true);
        why->setObjectName(QStringLiteral("draftNoRight"));
        col->addWidget(why);
    }
    auto* row = new QWidget;
    auto* rl = ds::rowOf(row, 8);
    if (may) {
        auto* ok = new DsButton(drT("draftConfirm"), {}, DsButtonKind::primary);
        ok->setObjectName(QStringLiteral("draftConfirm"));
        ok->setIcon(QStringLiteral("check"));
        ok->setIconWrapper([](QWidget* icon) { return new DrawReveal(icon, DrawReveal::axDraw()); });
        ok->setButtonHeight(52);
        ok->setExpand(true);
        confirm_ = ok;
        ok->setMinimumWidth(120);
        rl->addWidget(ok, 1);
    }
    auto* cancel = new DsButton(drT("cancel"), {}, DsButtonKind::outline);
    cancel->setObjectName(QStringLiteral("draftCancel"));
    cancel->setButtonHeight(52);
    cancel_ = cancel;
    // The confirm's label may shrink or wrap; the cancel keeps its whole word.
    if (may) cancel->setMinimumWidth(cancel->sizeHint().width());
    else cancel->setExpand(true);
    rl->addWidget(cancel, may ? 0 : 1);
    col->addWidget(row);
    return box;
}

// Builds one row and registers its changeable labels in live_ for refresh. An open row has a name
// field and the input fields; a folded one has a tappable name with the summary. Handlers hold the
// card and the row weakly, because either can go before the widget does.
QWidget* AiDraftCard::rowView(const RowPtr& r) {
    const AppTokens& t = tk();
    const bool open = expanded(*r);
    QPointer<AiDraftCard> self(this);
    std::weak_ptr<Row> weak = r;
    RowLive live;
    live.row = r;

    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("draftRow"));
    card->setColor(t.surface2);
    card->setRadius(16);
    card->setPadding(QMargins(10, 6, 10, 10));
    if (open) card->setBorder(t.accentLine, 1);
    auto* body = new QWidget;
    auto* col = ds::column(body, 8);

    auto* head = new QWidget;
    head->setMinimumHeight(48);
    auto* hl = ds::rowOf(head, 6);
    auto* toggleBtn = drIconTap(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), drT(open ? "close" : "draftToggle"),
                                QStringLiteral("draftToggle"));
    toggleBtn->setOnTap([self, weak] {
        if (self) self->_toggle(weak.lock());
    });
    hl->addWidget(toggleBtn, 0, Qt::AlignVCenter);
    if (open) {
        auto* nameBox = new InputBox;
        nameBox->setObjectName(QStringLiteral("draftNameBox"));
        nameBox->setDense(true);
        QLineEdit* e = nameBox->edit();
        e->setObjectName(QStringLiteral("draftName"));
        e->setPlaceholderText(drT("name"));
        e->setText(r->nom);
        // Puts the cursor at the start so that a name longer than the field shows its beginning;
        // setText leaves it at the end.
        e->setCursorPosition(0);
        // textEdited is emitted for the user's typing only, so texts set by the program do not
        // come back here as edits.
        connect(e, &QLineEdit::textEdited, this, [self, weak](const QString& s) {
            const RowPtr row = weak.lock();
            if (!self || !row) return;
            row->nom = s;
            self->_set(row, {{"nom", s.toStdString()}});
        });
        hl->addWidget(nameBox, 1);
    } else {
        auto* block = new DsTappable;
        block->setObjectName(QStringLiteral("draftRowHead"));
        block->setOnTap([self, weak] {
            if (self) self->_toggle(weak.lock());
        });
        auto* bc = ds::column(block, 2);
        // A row without a name shows the word for name as a placeholder, and the record itself
        // stays empty.
        const QString name = r->nomV().isEmpty() ? drT("name") : r->nomV();
        auto* nl = drLabel(name, 14, 600, t.text);
        nl->setObjectName(QStringLiteral("draftRowName"));
        nl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bc->addWidget(nl);
        auto* sl = drLabel(QString(), 12.5, 500, t.muted, true);
        sl->setObjectName(QStringLiteral("draftSummary"));
        sl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bc->addWidget(sl);
        live.summary = sl;
        hl->addWidget(block, 1);
    }
    if (!r->ombordaBor()) {
        auto* badge = new PaintedBox([](QPainter& p, const QRectF& rr) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(rr, theme::radius::md, theme::radius::md);
            p.fillPath(path, tk().accentSoft);
        });
        badge->setObjectName(QStringLiteral("draftNew"));
        auto* bl = ds::rowOf(badge, 0);
        bl->setContentsMargins(7, theme::space::hair, 7, theme::space::hair);
        bl->addWidget(drLabel(drT("draftNew"), 11, 800, t.accentStrong));
        hl->addWidget(badge, 0, Qt::AlignVCenter);
    }
    auto* remove = drIconTap(QStringLiteral("close"), drT("delete"), QStringLiteral("draftRemove"));
    remove->setOnTap([self, weak] {
        if (self) async::detach(self->_removeRow(weak.lock()), QStringLiteral("ai draft remove"));
    });
    hl->addWidget(remove, 0, Qt::AlignVCenter);
    col->addWidget(head);

    QLabel* l = nullptr;
    live.factsBox = drNote(QStringLiteral("inventory_2"), t.okStrong, facts(*r), &l, QStringLiteral("draftFacts"));
    live.facts = l;
    col->addWidget(live.factsBox);
    live.unitDiffBox = drNote(QStringLiteral("warning"), t.warnStrong, unitDiff(*r), &l, QStringLiteral("draftUnitDiff"));
    live.unitDiff = l;
    col->addWidget(live.unitDiffBox);

    // Appended before fields is called, because fields completes this same entry through
    // live_.last().
    live_ << live;
    if (open) col->addWidget(fields(r));
    card->setChild(body);
    return card;
}

// Builds a labelled box that opens a menu. The shown value and the choices are fixed at build
// time; a pick only reaches onPick, and the new value appears after a rebuild.
QWidget* AiDraftCard::dropdown(const QString& label, const QString& value, const QStringList& list, const QString& name,
                               std::function<void(const QString&)> onPick) {
    auto* box = new DsTappable;
    box->setObjectName(name);
    box->setMinimumHeight(44);
    auto* frame = new PaintedBox([](QPainter& p, const QRectF& r) {
        ds::paintOutlinedBox(p, r.toRect(), tk().surface, tk().line, 12);
    });
    auto* fl = ds::rowOf(frame, 6);
    fl->setContentsMargins(theme::space::base, 0, theme::space::sm, 0);
    auto* shown = drLabel(value.isEmpty() ? QStringLiteral("—") : value, 15, 500, tk().text);
    shown->setObjectName(name + QStringLiteral("Value"));
    fl->addWidget(shown, 1);
    auto* arrow = new DsIcon(QStringLiteral("expand_more"), 20);
    arrow->setColor(tk().muted);
    fl->addWidget(arrow);
    auto* bl = ds::column(box, 0);
    bl->addWidget(frame);
    frame->setMinimumHeight(44);
    const QStringList opts = options(list, value);
    // Guards the handler against a box already deleted. The menu is a child of the box and deletes
    // itself on closing.
    QPointer<DsTappable> at(box);
    box->setOnTap([at, opts, name, onPick] {
        if (!at) return;
        auto* menu = new QMenu(at);
        menu->setObjectName(name + QStringLiteral("Menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const QString& o : opts) {
            QAction* a = menu->addAction(o.isEmpty() ? QStringLiteral("—") : o);
            a->setData(o);
            // Passes on the value and not the menu text, so the dash for no choice arrives as an
            // empty string.
            QObject::connect(a, &QAction::triggered, at, [o, onPick] { onPick(o); });
        }
        menu->popup(at->mapToGlobal(QPoint(0, at->height())));
    });
    return drLabelled(label, box);
}

// Builds the inputs of an open row: quantity and unit, both prices, then the fields the shop type
// calls for, the barcode and the expiry date. rowView must have appended this row's entry to live_
// just before, as the labels made here are stored in its last element.
QWidget* AiDraftCard::fields(const RowPtr& r) {
    const AppTokens& t = tk();
    QPointer<AiDraftCard> self(this);
    std::weak_ptr<Row> weak = r;
    RowLive& live = live_.last();
    const QString type = drShopType();
    const ShopProfile profile = shop_types::shopProfile(type);
    auto* w = new QWidget;
    auto* col = ds::column(w, 10);

    // A line edit writing one key through `_set`; `store` keeps the field's text.
    auto edit = [&](const QString& label, const QString& text, const QString& name, QString Row::*store,
                    std::function<Json(const QString&)> value, const char* key, QList<FormatterPtr> formatters = {},
                    Qt::InputMethodHints hints = Qt::ImhNone) {
        auto* box = new InputBox;
        box->setDense(true);
        QLineEdit* e = box->edit();
        e->setObjectName(name);
        e->setText(text);
        e->setInputMethodHints(hints);
        if (!formatters.isEmpty()) inputs::bind(e, formatters);
        // Copied into a std::string so that the handler owns its key and does not rely on the
        // caller's pointer.
        const std::string k = key;
        connect(e, &QLineEdit::textEdited, this, [self, weak, store, value, k](const QString& s) {
            const RowPtr row = weak.lock();
            if (!self || !row) return;
            (*row).*store = s;
            // The row keeps the text as entered while the record gets the converted value: "1,5"
            // in the quantity field stays "1,5" in miqdor and becomes 1.5 in the data.
            self->_set(row, {{k, value(s)}});
        });
        return std::pair<QWidget*, QLineEdit*>(drLabelled(label, box), e);
    };
    auto num = [](const QString& s) { return _parseNum(s); };
    auto amount = [](const QString& s) { return Json(int64_t(format::amountValue(s))); };
    auto text = [](const QString& s) { return Json(s.toStdString()); };
    // Makes a menu handler for one key. _set alone would renew only the labels listed in live_,
    // and the chosen value is not among them, so the handler rebuilds the card afterwards.
    auto pick = [self, weak](const char* key) {
        const std::string k = key;
        return [self, weak, k](const QString& v) {
            if (!self) return;
            self->_set(weak.lock(), {{k, v.toStdString()}});
            // A choice holds no focus: the card shows it in a full build.
            self->rebuild();
        };
    };

    const QList<FormatterPtr> qty{std::make_shared<QtyFormatter>(true)};
    const QList<FormatterPtr> money{std::make_shared<AmountFormatter>()};
    col->addWidget(drPair(edit(drT("draftQty"), r->miqdor, QStringLiteral("draftQty"), &Row::miqdor, num, "miqdor", qty,
                             Qt::ImhFormattedNumbersOnly)
                            .first,
                        dropdown(drT("draftUnit"), r->birlik(), unitList(type, items_), QStringLiteral("draftUnit"), pick("birlik"))));
    col->addWidget(drPair(edit(drT("draftCost"), r->kirim, QStringLiteral("draftCost"), &Row::kirim, amount, "kirim_narxi", money,
                             Qt::ImhDigitsOnly)
                            .first,
                        edit(drT("draftSell"), r->sotuv, QStringLiteral("draftSell"), &Row::sotuv, amount, "sotuv_narxi", money,
                             Qt::ImhDigitsOnly)
                            .first));

    // The line's total and its markup.
    auto* totals = new QWidget;
    totals->setObjectName(QStringLiteral("draftTotals"));
    auto* flow = new FlowLayout(totals, 14, 4);
    auto* lt = drLabel(QString(), 13, 400, t.text);
    lt->setTextFormat(Qt::RichText);
    lt->setObjectName(QStringLiteral("draftRowTotal"));
    auto* mk = drLabel(QString(), 13, 400, t.okStrong);
    mk->setTextFormat(Qt::RichText);
    mk->setObjectName(QStringLiteral("draftMarkup"));
    flow->addWidget(lt);
    flow->addWidget(mk);
    // Handed to refresh, which fills both labels and hides the whole line while there is neither a
    // total nor a markup.
    live.totalLine = totals;
    live.total = lt;
    live.markup = mk;
    col->addWidget(totals);

    if (shop_types::isGoldType(type)) {
        col->addWidget(drPair(dropdown(drT("goldProba"), json::asStr(r->data.value("proba", Json())).value_or(QString()),
                                     finenessList(), QStringLiteral("draftProba"), pick("proba")),
                            edit(drT("goldWeight"), r->massa, QStringLiteral("draftMassa"), &Row::massa, num, "massa", qty,
                                 Qt::ImhFormattedNumbersOnly)
                                .first));
        col->addWidget(drPair(edit(drT("goldSize"), r->olcham, QStringLiteral("draftSize"), &Row::olcham, text, "olcham").first,
                            edit(drT("goldStone"), r->vstavka, QStringLiteral("draftStone"), &Row::vstavka, text, "vstavka").first));
    } else if (profile.hasSizes) {
        // Shops with sizes get a free text field with a menu of common sizes beside it, so an
        // unusual size can still be typed.
        auto [sizeField, sizeEdit] = edit(drT("sizeLabel"), r->olcham, QStringLiteral("draftSize"), &Row::olcham, text, "olcham");
        sizeEdit->setPlaceholderText(drT("sizePh"));
        auto* menuBtn = drIconTap(QStringLiteral("expand_more"), drT("sizeLabel"), QStringLiteral("draftSizeMenuButton"));
        QPointer<QLineEdit> se(sizeEdit);
        QPointer<DsTappable> mb(menuBtn);
        menuBtn->setOnTap([self, weak, se, mb] {
            if (!mb) return;
            auto* menu = new QMenu(mb);
            menu->setObjectName(QStringLiteral("draftSizeMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (const QString& s : sizeList())
                QObject::connect(menu->addAction(s), &QAction::triggered, mb, [self, weak, se, s] {
                    const RowPtr row = weak.lock();
                    if (!self || !row) return;
                    // setText on the field does not emit textEdited, so a size picked from the
                    // menu has to be written to the row and the record here.
                    row->olcham = s;
                    if (se) se->setText(s);
                    self->_set(row, {{"olcham", s.toStdString()}});
                });
            menu->popup(mb->mapToGlobal(QPoint(0, mb->height())));
        });
        if (auto* box = qobject_cast<InputBox*>(sizeEdit->parentWidget())) box->addSuffix(menuBtn);
        col->addWidget(sizeField);
    }

    // The barcode: letters and digits only, looked up when the field is left or a code is scanned.
    {
        auto* box = new InputBox;
        box->setDense(true);
        QLineEdit* e = box->edit();
        e->setObjectName(QStringLiteral("draftCode"));
        e->setText(r->kod);
        e->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
        inputs::bind(e, {std::make_shared<DrCodeChars>()});
        connect(e, &QLineEdit::textEdited, this, [self, weak](const QString& s) {
            const RowPtr row = weak.lock();
            if (!self || !row) return;
            row->kod = s;
            // A changed code withdraws an agreement to move the earlier one: the flag goes back to
            // false and the former holder's name is erased. Otherwise the new code would be sent
            // as agreed without anyone being asked about it.
            self->_set(row, {{"shtrix_kod", s.toStdString()}, {"kod_kochir", false}}, {QStringLiteral("kod_eski")});
        });
        QPointer<QLineEdit> pe(e);
        new DrFocusOut(e, [self, weak, pe] {
            // Takes the text from the field at the moment it loses focus, so the look-up runs once
            // for the finished code and not for each typed character.
            if (self && pe) async::detach(self->_checkCode(weak.lock(), pe->text()), QStringLiteral("ai draft code"));
        });
        auto* scan = drIconTap(QStringLiteral("qr_code_scanner"), drT("scanner"), QStringLiteral("draftScan"));
        scan->setOnTap([self, weak] {
            if (self) async::detach(self->_scan(weak.lock()), QStringLiteral("ai draft scan"));
        });
        box->addSuffix(scan);
        // Lets refresh put a scanned, dropped or restored code into this field.
        live.kod = e;
        col->addWidget(drLabelled(drT("barcodeLabel") + QStringLiteral(" · ") + drT("optional"), box));
    }
    QLabel* l = nullptr;
    live.movingBox = drNote(QStringLiteral("swap_horiz"), t.warnStrong, movingNote(*r), &l, QStringLiteral("draftMoving"));
    live.moving = l;
    col->addWidget(live.movingBox);

    if (profile.hasExpiry) {
        auto* date = new DateField({.label = drT("expiry") + QStringLiteral(" · ") + drT("optional"), .quickDays = {}, .inlineLabel = false});
        date->setObjectName(QStringLiteral("draftExpiry"));
        // Set before the handler is connected, so filling in the stored date is not treated as an
        // edit.
        date->setText(r->srok);
        connect(date, &FieldBase::changed, this, [self, weak](const QString& s) {
            const RowPtr row = weak.lock();
            if (!self || !row) return;
            row->srok = s;
            const std::optional<QString> iso = format::maskedDateToIso(s);
            // An unfinished or impossible date is stored as empty text in the record, while
            // row->srok keeps what was typed so that the user can go on from there.
            const QString v = iso && *iso != QLatin1String("bad") ? *iso : QString();
            self->_set(row, {{"srok", v.toStdString()}});
        });
        col->addWidget(date);
    }
    return w;
}

// The row is taken by value, which keeps it alive while the question is open. Both the card and
// the row's membership are tested again afterwards, since either may have changed during the wait.
QCoro::Task<void> AiDraftCard::_removeRow(RowPtr row) {
    if (!holds(row)) co_return;
    const QString name = row->nomV().isEmpty() ? drT("name") : row->nomV();
    QPointer<AiDraftCard> self(this);
    QCoro::Task<bool> ask = sheets::confirmDialog(this, drT("draftRemoveAsk", {{"n", name}}), {.okText = drT("delete"), .danger = true});
    const bool ok = co_await std::move(ask);
    if (!ok || !self || !self->holds(row)) co_return;
    drHaptic(Haptic::Selection);
    self->rows_.removeAll(row);
    self->rebuild();
}

QCoro::Task<void> AiDraftCard::_scan(RowPtr row) {
    if (!holds(row)) co_return;
    QPointer<AiDraftCard> self(this);
    QCoro::Task<std::optional<QString>> dialog = scanner::scanBarcode(this, drT("scanner"));
    const std::optional<QString> code = co_await std::move(dialog);
    // No code means that the scanner was closed without a result, and the row keeps the code it
    // had.
    if (!code || !self || !self->holds(row)) co_return;
    const QString c = codeChars(*code);
    row->kod = c;
    self->_set(row, {{"shtrix_kod", c.toStdString()}, {"kod_kochir", false}}, {QStringLiteral("kod_eski")});
    // A scan does not make the field lose focus, so the look-up is started here.
    QCoro::Task<void> check = self->_checkCode(row, c);
    co_await std::move(check);
}

namespace {
// The product that holds a code now; none for a free code or a failed look-up.
QCoro::Task<std::optional<Product>> drHolderOf(const QObject* owner, QString code) {
    QCoro::Task<BarcodeLookup> call = Api::lookupBarcode(code);
    auto got = co_await async::attempt(owner, std::move(call));
    // A failed look-up counts as a free code, so being offline blocks neither typing nor the
    // confirm.
    if (!got.ok()) co_return std::nullopt;
    co_return got.value->product();
}
} // namespace

// Looks up who holds the code and asks the user through _warn if it is another product. A free
// code, an empty one or a failed look-up ends without a word.
QCoro::Task<void> AiDraftCard::_checkCode(RowPtr row, QString code) {
    code = code.trimmed();
    if (code.isEmpty() || !row) co_return;
    QPointer<AiDraftCard> self(this);
    QCoro::Task<std::optional<Product>> look = drHolderOf(this, code);
    const std::optional<Product> p = co_await std::move(look);
    if (!p || !self || !self->holds(row)) co_return;
    // The code belongs to the very product this row was matched to, so there is nothing to settle.
    if (p->id() == row->mavjudId()) co_return;
    drHaptic(Haptic::HeavyImpact);
    QCoro::Task<void> warn = self->_warn(row, code, p->name());
    co_await std::move(warn);
}

// Asks whether the code should move from its holder to this row and writes the answer to both the
// text and the record. The callers have tested the row, so it must not be null here.
QCoro::Task<void> AiDraftCard::_warn(RowPtr row, QString code, QString owner) {
    const QString name = row->nomV().isEmpty() ? drT("name") : row->nomV();
    auto build = [code, owner, name](QWidget* sheet) -> QWidget* {
        QPointer<QWidget> sh(sheet);
        // The sheet is watched through a QPointer, because a button may be tapped while it is
        // already closing; the answer travels back as the popped value.
        return clashView(code, owner, name, [sh](bool move) {
            if (sh)
                if (auto* nav = Navigator::of(sh)) nav->pop(QVariant(move));
        });
    };
    QPointer<AiDraftCard> self(this);
    QCoro::Task<std::optional<bool>> shown = sheets::showSheet<bool>(this, build);
    const std::optional<bool> move = co_await std::move(shown);
    if (!self || !self->holds(row)) co_return;
    drHaptic(Haptic::Selection);
    // Closing the sheet without an answer counts as dropping the code, so no row is left with an
    // unsettled clash.
    if (move.value_or(false)) {
        row->kod = code;
        // kod_eski receives the holder's name, which movingNote shows under the field; kod_kochir
        // lets _confirm pass this code without asking again.
        self->_set(row, {{"shtrix_kod", code.toStdString()}, {"kod_kochir", true}, {"kod_eski", owner.toStdString()}});
    } else {
        row->kod.clear();
        self->_set(row, {{"shtrix_kod", ""}, {"kod_kochir", false}}, {QStringLiteral("kod_eski")});
    }
}

// Checks the codes, sends the rows and shows the result. busy_ is set for the whole run and is
// taken back on each path on which the card still exists.
QCoro::Task<void> AiDraftCard::_confirm() {
    if (busy_ || outcome_ || rows_.isEmpty() || !drMayIntake()) co_return;
    QPointer<AiDraftCard> self(this);
    setBusy(true);
    drHaptic(Haptic::Selection);
    // The codes again, one line after another: the first clash stops the confirm before anything is sent.
    const QList<RowPtr> snapshot = rows_;
    for (const RowPtr& row : snapshot) {
        const QString code = json::asStr(row->data.value("shtrix_kod", Json())).value_or(QString()).trimmed();
        // Rows without a code have nothing to check, and for a moving row the user has already
        // agreed to take the code over.
        if (code.isEmpty() || row->moving()) continue;
        QCoro::Task<std::optional<Product>> look = drHolderOf(this, code);
        const std::optional<Product> p = co_await std::move(look);
        if (!self) co_return;
        if (!p || p->id() == row->mavjudId()) continue;
        // The row was removed during its look-up, so its clash no longer matters.
        if (!self->holds(row)) continue;
        drHaptic(Haptic::HeavyImpact);
        // Released before the question opens, so the card can be used again. Whatever the answer,
        // the confirm ends here and the user has to tap it once more.
        self->setBusy(false);
        QCoro::Task<void> warn = self->_warn(row, code, p->name());
        co_await std::move(warn);
        co_return;
    }
    Json items = Json::array();
    // Reads rows_ and not the copy, so rows removed during the look-ups are left out and edits
    // made meanwhile are sent.
    for (const RowPtr& row : rows_) items.push_back(row->data);
    QCoro::Task<Json> call = Api::aiIntakeConfirm(draftId_, std::move(items));
    auto got = co_await async::attempt(this, std::move(call));
    // The card is gone, so no member may be touched, not even to release busy_.
    if (got.gone || !self) co_return;
    if (got.ok()) {
        // Covers reading the reply and the onDone_ callback; an exception from either ends in a
        // notice and does not leave the card stuck in its loading state.
        try {
            const Outcome o = readAnswer(*got.value);
            outcome_ = QStringLiteral("done");
            // Every line refused is no success: the notice says so, the card and the message stay.
            if (o.done == 0 && o.failed > 0)
                Toast::error(drT("intakeNotSaved"), QString::number(o.failed) + QLatin1Char(' ') + i18n::tn(QStringLiteral("draftItems"), o.failed));
            else
                Toast::success(drT("draftDone"), QString::number(o.done) + QLatin1Char(' ') + i18n::tn(QStringLiteral("draftItems"), o.done));
            if (onDone_) onDone_(o.message);
        } catch (...) {
            toast::actionFailed(std::current_exception(), drT("intakeNotSaved"));
        }
    } else {
        toast::actionFailed(got.error, drT("intakeNotSaved"));
    }
    // onDone_ runs outside code that may delete the card, so the pointer is tested again before
    // the members are used.
    if (!self) co_return;
    // Assigned directly because a single refresh then covers both the released buttons and, after
    // a sent draft, the switch to the closing line. If the request failed, outcome_ is still empty
    // and the rows stay for another try.
    busy_ = false;
    refresh();
}

// Drops the draft on the server and folds the card to its cancelled line. A draft that is being
// sent or already has an outcome is left as it is.
QCoro::Task<void> AiDraftCard::_cancel() {
    if (busy_ || outcome_) co_return;
    QCoro::Task<Json> call = Api::aiIntakeCancel(draftId_);
    auto got = co_await async::attempt(this, std::move(call));
    if (got.gone) co_return;
    outcome_ = QStringLiteral("cancelled");
    refresh();
}
