/*
 * Shows one goods transfer between two branches and lets its viewer receive, reject or cancel it.
 * TransferDetailState holds the loaded transfer plus the typed quantities and product choices,
 * both keyed by line id; the page draws from that state, writes edits back to it and listens for
 * its changed signal. A new detail version or a flip of receiving() rebuilds the page, while other
 * changes go through refresh, which keeps the input fields alive. The mapping picker and the
 * reason sheet run as routes above the card: one hands back a choice, the other waits for the
 * decision and then closes. Requests are coroutines, so code after a wait first checks through a
 * QPointer that its object still exists.
 */
#include "screens/transfers/transfer_detail.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/barcode.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/shop_types.h"
#include "core/units.h"
#include "screens/transfers/transfer_util.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/scanner/scan_listener.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QGraphicsOpacityEffect>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace transfer_detail {

namespace {

constexpr double kEps = 1e-9;

QString tt(const char* key) { return i18n::t(QString::fromLatin1(key)); }
QString tt(const char* key, const i18n::Params& p) { return i18n::t(QString::fromLatin1(key), p); }

// A field that yields no text reads as an empty string, so callers need one isEmpty test for both
// a missing and a blank value.
QString textOf(const JsonView& v, std::string_view key) {
    return json::asStr(v[key]).value_or(QString());
}

// The dashed outline of a mapping box: dashes 5 long, gaps 4, 1.2 wide, corners 14.
class DashedRRect : public QWidget {
public:
    explicit DashedRRect(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(std::move(color)) {}
    void setColor(const QColor& c) {
        // Leaving early on an equal colour avoids a needless repaint.
        if (c == color_) return;
        color_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(color_, 1.2);
        // QPen measures dashes in pen widths, not pixels, hence the division: 5 / 1.2 is about
        // 4.17 widths, which at 1.2 wide draws 5 pixels. A change of the pen width has to be made
        // in these divisors too.
        pen.setDashPattern({5 / 1.2, 4 / 1.2});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The stroke is centred on its path, so the rectangle is inset by half the pen width
        // (0.6); without that the outer half would be clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), theme::radius::xxl, theme::radius::xxl);
    }

private:
    QColor color_;
};

// A 44 × 44 step key; drawn muted at half strength while it has no action.
class StepBtn : public DsTappable {
public:
    explicit StepBtn(QString icon, QWidget* parent = nullptr) : DsTappable(parent), icon_(std::move(icon)) {
        setFixedSize(44, 44);
        setPressScale(0.94);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        // Having a tap handler is the key's enabled state; there is no separate flag. Since the
        // look is read here at paint time, refresh calls update() after it sets or clears the
        // handler.
        QColor c = hasTap() ? t.accentStrong : t.muted;
        if (!hasTap()) c.setAlphaF(0.5);
        ds::paintIcon(p, QRectF(rect()), icon_, c, 22);
    }

private:
    QString icon_;
};

// Builds the box that says where a line's goods go, green for a new product and in the line colour
// otherwise. The box starts with an empty colour because the theme is looked up through the box
// itself, which must exist first. A trailing button gets a right margin of 4 instead of 12, and
// the layout makes it a child of the box.
QWidget* mapBox(const QString& text, bool isNew, QWidget* trailing, const char* name) {
    auto* box = new DashedRRect(QColor());
    box->setObjectName(QString::fromLatin1(name));
    const AppTokens& t = tk(box);
    box->setColor(isNew ? t.ok : t.line);
    box->setProperty("isNew", isNew);
    box->setMinimumHeight(44);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(theme::space::base, theme::space::xs, trailing ? 4 : 12, theme::space::xs);
    row->setSpacing(theme::space::sm);
    auto* label = new DsElidedText(text, DsType::text(14, {.color = isNew ? t.okStrong : t.text, .weight = 600}));
    label->setObjectName(QStringLiteral("trMapText"));
    label->setMaxLines(3);
    row->addWidget(label, 1, Qt::AlignVCenter);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    return box;
}

QWidget* warnLine(const QString& text) {
    // The style is made before the label exists, so the theme is asked without a widget.
    auto* w = new DsElidedText(text, DsType::text(13, {.color = tk(nullptr).warnStrong, .weight = 600}));
    w->setObjectName(QStringLiteral("trWarn"));
    w->setMaxLines(3);
    return w;
}

QWidget* kv(const QString& label, QWidget* value) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    auto* l = new DsElidedText(label, DsType::text(13, {.color = tk(w).muted}));
    row->addWidget(l, 0, Qt::AlignVCenter);
    // The stretch takes the spare width and so pushes the value to the right edge.
    row->addStretch(1);
    row->addWidget(value, 0, Qt::AlignVCenter);
    return w;
}

void clearBox(QLayout* l) { ds::clearLayout(l); }

} // namespace

// ---- the choice ----------------------------------------------------------------------------------

const MapChoice& MapChoice::fresh() {
    // One shared "new product" choice, built on first use. It lives until the program ends, so the
    // returned reference can be held; no product is attached to it.
    static const MapChoice c{QStringLiteral("new"), std::nullopt};
    return c;
}

// Turns the server's suggestion into the choice a line starts with. Just a suggestion in
// "existing" mode that also carries a product becomes an existing choice; {"mode":"existing"}
// without a product falls back to new. This matters because acceptLines and fillLineBelow
// dereference the product of an existing choice without another test.
MapChoice MapChoice::fromSuggestion(const std::optional<JsonView>& suggestion) {
    if (!suggestion || suggestion->s("mode") != QLatin1String("existing")) return fresh();
    const std::optional<JsonView> product = suggestion->m("product");
    if (!product) return fresh();
    return existing(TransferBrief(*product));
}

// ---- the picker's state ------------------------------------------------------------------------

MappingPickerState::MappingPickerState(int64_t transferId, TransferItem item, bool canCreate, QObject* parent)
    : QObject(parent), transferId_(transferId), item_(std::move(item)), canCreate_(canCreate) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &MappingPickerState::pollDebounce);
}

// Restarts the wait before a search on each edit. A trimmed text of two or more characters is
// stored with its number and a deadline, and the old results stay on view until the answer comes;
// a shorter one drops the results at once. Typing "ri" therefore plans a search, while going back
// to "r" cancels it and clears the list.
void MappingPickerState::changed(const QString& text) {
    debounceAt_.reset();
    timer_.stop();
    const QString q = text.trimmed();
    // The number goes up for short texts as well. Otherwise an answer still under way for the
    // earlier text could fill the list after the field had been emptied.
    const int seq = ++searchSeq_;
    if (q.size() >= 2) {
        pendingText_ = q;
        pendingSeq_ = seq;
        // The deadline is kept next to the timer because pollDebounce trusts the clock and not the
        // mere fact that the timer fired.
        debounceAt_ = clock_::monotonicMs() + kSearchDebounceMs;
        timer_.start(kSearchDebounceMs);
        return;
    }
    // Nothing is signalled when there was no list, since the view would have nothing to redraw.
    if (results_) {
        results_.reset();
        emit stateChanged();
    }
}

// Starts the planned search once its deadline has passed, and does nothing without a plan or after
// closing. If the deadline is 5300 and the timer fires at 5298, 2 ms are left and the timer is set
// again for those 2 ms.
void MappingPickerState::pollDebounce() {
    if (!debounceAt_ || !open_) return;
    const int64_t left = *debounceAt_ - clock_::monotonicMs();
    if (left > 0) {
        // A timer may fire a little early; a manual clock waits for the test.
        if (!clock_::isManual()) timer_.start(int(left));
        return;
    }
    // Cleared before the search starts, so a further call finds no deadline and cannot send the
    // same request twice.
    debounceAt_.reset();
    async::detach(search(pendingText_, pendingSeq_), QStringLiteral("transfer candidates"));
}

// Asks for candidates and stores them if they are still wanted. The text is taken by value because
// the coroutine goes on after pollDebounce has returned, when pendingText_ may already hold
// something newer.
QCoro::Task<void> MappingPickerState::search(QString text, int seq) {
    QPointer<MappingPickerState> self(this);
    try {
        QCoro::Task<QList<TransferBrief>> req = Api::transferCandidates(transferId_, item_.id(), text);
        QList<TransferBrief> list = co_await std::move(req);
        // An answer is dropped in three cases: the state is gone, the picker has closed, or the
        // text has changed since. The order counts, as the last two tests read members of self.
        if (!self || !self->open_ || self->searchSeq_ != seq) co_return;
        self->results_ = std::move(list);
        emit self->stateChanged();
    } catch (const std::exception&) {
        if (!self || !self->open_ || self->searchSeq_ != seq) co_return;
        // A failed search leaves an empty list rather than none. The view then shows its "nothing
        // found" text instead of the results of an earlier search, and the error is reported
        // separately.
        self->results_ = QList<TransferBrief>{};
        emit self->stateChanged();
        transfer_util::readFailed(std::current_exception());
    }
}

void MappingPickerState::markClosed() {
    // With open_ false, pollDebounce returns early and an answer still under way is ignored, so no
    // signal reaches a view that is being destroyed.
    open_ = false;
    debounceAt_.reset();
    timer_.stop();
}

// ---- the picker's view -------------------------------------------------------------------------

QString MappingPicker::candidateDetail(const TransferBrief& c) {
    // Picks the short description after a candidate's name. A proba or a non-zero weight selects
    // the gold line, which includes the size; failing that the size stands alone, and with neither
    // the result is empty. With no proba, weight 0 and size "17", the result is the size label
    // followed by 17.
    const QString proba = c.proba().value_or(QString()).trimmed();
    const std::optional<double> weight = c.weightG();
    const QString size = c.size().value_or(QString()).trimmed();
    if (!proba.isEmpty() || (weight && *weight != 0)) return shop_types::goldLine(proba, size, weight);
    if (!size.isEmpty()) return tt("sizeShort") + QLatin1Char(' ') + size;
    return {};
}

// Builds the fixed part once: hint, search field and, where creating is allowed, the button for a
// new product. Results have a layout of their own, so rebuildResults can empty it without touching
// the field or its focus. The state is a child of this widget and lives as long as it does.
MappingPicker::MappingPicker(int64_t transferId, TransferItem item, bool canCreate, QWidget* parent)
    : QWidget(parent), state_(new MappingPickerState(transferId, std::move(item), canCreate, this)) {
    setObjectName(QStringLiteral("trPicker"));
    const AppTokens& t = tk(this);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    auto* hint = new DsElidedText(tt("trPickHint"), DsType::text(13, {.color = t.muted}));
    hint->setMaxLines(3);
    col->addWidget(hint);
    SearchField::Params sp;
    sp.hint = tt("trPickPh");
    sp.autofocus = true;
    auto* search = new SearchField(sp);
    search->setObjectName(QStringLiteral("trPickField"));
    field_ = search->edit();
    connect(search, &FieldBase::changed, state_, &MappingPickerState::changed);
    col->addWidget(search);
    if (canCreate) {
        auto* fresh = new DsButton(tt("trPickNew"), [this] { choose(MapChoice::fresh()); }, DsButtonKind::ghost);
        fresh->setObjectName(QStringLiteral("trPickNew"));
        fresh->setIcon(QStringLiteral("add"));
        fresh->setButtonHeight(44);
        col->addWidget(fresh);
    }
    auto* resultsHost = new QWidget;
    results_ = new QVBoxLayout(resultsHost);
    results_->setContentsMargins(0, 0, 0, 0);
    results_->setSpacing(theme::space::sm);
    col->addWidget(resultsHost);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The content sits inside the scan listener, so a barcode read while the picker is up goes
    // into its search by way of takeCode.
    lay->addWidget(new RouteScanListener(inner, [this](const QString& code) { takeCode(code); }));
    connect(state_, &MappingPickerState::stateChanged, this, &MappingPicker::rebuildResults);
    rebuildResults();
}

// Runs before Qt deletes the child objects, so the state is still alive here and can be told to
// ignore late answers.
MappingPicker::~MappingPicker() { state_->markClosed(); }

// Puts a scanned code into the field and tells the state directly, so the search does not depend
// on the field reporting a text set by code. Should the field report it too, the second call
// merely restarts the wait and one search runs.
void MappingPicker::takeCode(const QString& code) {
    field_->setText(code);
    state_->changed(code);
}

// Draws one of three situations: no list yet shows nothing, an empty list shows a message, and a
// filled one shows a card per candidate. The navigator is then asked to lay out again because the
// sheet's content has changed height.
void MappingPicker::rebuildResults() {
    clearBox(results_);
    const std::optional<QList<TransferBrief>>& r = state_->results();
    if (r && r->isEmpty()) {
        auto* empty = new DsElidedText(tt("trPickEmpty"), DsType::text(14, {.color = tk(this).muted}));
        empty->setObjectName(QStringLiteral("trPickEmpty"));
        results_->addWidget(empty);
    } else if (r) {
        for (const TransferBrief& c : *r) results_->addWidget(row(c));
    }
    if (Navigator* n = Navigator::of(this)) n->relayout();
}

// Makes the card of one candidate: picture, name with its short description, and stock. Its tap
// either closes the picker with this product or, while the product is being counted, explains why
// it cannot be chosen.
QWidget* MappingPicker::row(const TransferBrief& c) {
    const AppTokens& t = tk(this);
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("trCand-%1").arg(c.id()));
    card->setRadius(14);
    card->setPadding(QMargins(10, 8, 12, 8));
    card->setBorder(t.line, 1);
    card->setColor(t.surface);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    row->addWidget(new ProductThumb(c.imageUrl(), c.name(), 34), 0, Qt::AlignVCenter);
    const QString detail = candidateDetail(c);
    auto* title = new DsElidedText(detail.isEmpty() ? c.name() : c.name() + QStringLiteral(" · ") + detail,
                                   DsType::text(15, {.color = t.text, .weight = 700}));
    title->setObjectName(QStringLiteral("trCandTitle"));
    title->setMaxLines(2);
    row->addWidget(title, 1, Qt::AlignVCenter);
    auto* stock = new DsElidedText(tt("stock") + QStringLiteral(": ") + units::qtyWithUnit(c.stock(), c.unit()),
                                   DsType::text(12, {.color = t.muted}));
    stock->setObjectName(QStringLiteral("trCandStock"));
    row->addWidget(stock, 0, Qt::AlignVCenter);
    card->setChild(body);
    // A product in a stocktake stays in the list, dimmed, so the user sees that it exists; its tap
    // shows a message and leaves the picker open.
    if (c.inStocktake()) {
        auto* fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.45);
        card->setGraphicsEffect(fade);
        card->setProperty("inStocktake", true);
        card->setOnTap([] { Toast::info(tt("trW_in_stocktake")); });
    } else {
        // The handler needs its own copy: c refers into the result list, which the next search
        // replaces.
        const TransferBrief picked = c;
        card->setOnTap([this, picked] { choose(MapChoice::existing(picked)); });
    }
    return card;
}

// Closes the picker's route with the choice as its result, which showMappingPicker then returns.
// The isOpen test keeps a second tap during closing from closing the route again.
void MappingPicker::choose(const MapChoice& choice) {
    if (Navigator* n = Navigator::of(this))
        if (Route* r = n->routeOf(this); r && r->isOpen()) n->close(r, QVariant::fromValue(choice));
}

// Opens the picker for one line and waits for it. An empty result means that nothing was picked,
// and openPicker then leaves the line's current choice alone.
QCoro::Task<std::optional<MapChoice>> showMappingPicker(QWidget* context, int64_t transferId, TransferItem item,
                                                        bool canCreate) {
    sheets::SheetOpts opts;
    opts.title = tt("trPickTitle");
    opts.subtitle = item.name() + QStringLiteral(" · ") + units::unitName(item.unit());
    QCoro::Task<std::optional<MapChoice>> sheet = sheets::showSheet<MapChoice>(
        context, [transferId, item, canCreate](QWidget*) -> QWidget* { return new MappingPicker(transferId, item, canCreate); },
        opts);
    co_return co_await std::move(sheet);
}

// ---- the card's state --------------------------------------------------------------------------

TransferDetailState::TransferDetailState(int64_t id, std::function<void()> onClose, std::function<void()> onChanged,
                                         QObject* parent)
    : QObject(parent), id_(id), onClose_(std::move(onClose)), onChanged_(std::move(onChanged)) {
    highlightTimer_.setSingleShot(true);
    connect(&highlightTimer_, &QTimer::timeout, this, &TransferDetailState::pollHighlight);
}

// Fetches the transfer and puts it in place. Loads are numbered and the latest one counts: if load
// 1 answers after load 2 has started, its answer is dropped. A failure is reported and then closes
// the card, and this holds for a reload from actErr as well as for the first load.
QCoro::Task<void> TransferDetailState::load() {
    const int seq = ++loadSeq_;
    QPointer<TransferDetailState> self(this);
    try {
        QCoro::Task<TransferDetail> req = Api::transfer(id_);
        const TransferDetail d = co_await std::move(req);
        if (!self || !self->open_ || self->loadSeq_ != seq) co_return;
        self->apply(d);
        emit self->changed();
    } catch (const std::exception&) {
        if (!self || !self->open_ || self->loadSeq_ != seq) co_return;
        transfer_util::readFailed(std::current_exception());
        // The callback is copied before the call because closing may destroy this state, and with
        // it the function object that would be running.
        const std::function<void()> close = self->onClose_;
        if (close) close();
    }
}

// Takes over a server answer and resets the inputs to it: each line starts with the full sent
// quantity and the suggested product, so accepting an untouched card receives everything. Typed
// values are overwritten, which is why accept stores its answer without calling this. The version
// step makes the page rebuild on the next changed signal.
void TransferDetailState::apply(const TransferDetail& detail) {
    detail_ = detail;
    ++detailVersion_;
    for (const TransferItem& line : detail.items()) {
        recv_[line.id()] = units::qtyText(line.qtySent());
        choices_[line.id()] = MapChoice::fromSuggestion(line.suggestion());
    }
}

// None means that the line has no entry, and buildLine then draws it read-only. An empty string is
// different: the line is known and its field has been cleared.
std::optional<QString> TransferDetailState::recvText(int64_t lineId) const {
    const auto it = recv_.find(lineId);
    if (it == recv_.end()) return std::nullopt;
    return it->second;
}

// Stores what was typed, exactly as typed. Unknown lines are ignored, so entries arise in apply
// alone, and an equal text sends no signal and causes no redraw.
void TransferDetailState::setRecvText(int64_t lineId, const QString& text) {
    const auto it = recv_.find(lineId);
    if (it == recv_.end() || it->second == text) return;
    it->second = text;
    emit changed();
}

MapChoice TransferDetailState::choiceOf(int64_t lineId) const {
    const auto it = choices_.find(lineId);
    // A line without a stored choice counts as a new product, the same fallback as for a line
    // without a usable suggestion.
    return it == choices_.end() ? MapChoice::fresh() : it->second;
}

void TransferDetailState::setChoice(int64_t lineId, MapChoice choice) {
    choices_[lineId] = std::move(choice);
    emit changed();
}

// The quantity that counts for a line: the typed text parsed for its unit and capped at what was
// sent. With 5 sent and 7 typed it is 5. The text itself is left alone so that typing is not
// disturbed; blurRecv puts it right later. Sums, shortages and the request all go through this
// method.
double TransferDetailState::qOf(const TransferItem& line) const {
    const double q = units::parseQty(recvText(line.id()).value_or(QString()), line.unit());
    return std::min(q, line.qtySent());
}

// Rewrites the text in its normal form when the field is left, so that it agrees with what qOf has
// been counting. With 5 sent and 12 typed, the field changes to the text for 5.
void TransferDetailState::blurRecv(const TransferItem& line) {
    const std::optional<QString> text = recvText(line.id());
    if (!text) return;
    const double value = std::min(units::parseQty(*text, line.unit()), line.qtySent());
    const QString shown = units::qtyText(value);
    if (shown != *text) setRecvText(line.id(), shown);
}

// Moves a quantity by one step and keeps it between 0 and the amount sent. With 2.5 sent, a step
// up from 2 gives 3 and is held at 2.5; a step down from 0.4 gives -0.6 and ends at 0.
void TransferDetailState::stepRecv(const TransferItem& line, int step) {
    const std::optional<QString> text = recvText(line.id());
    if (!text) return;
    double value = transfer_util::r3(units::parseQty(*text, line.unit()) + step);
    value = std::max(0.0, std::min(value, line.qtySent()));
    setRecvText(line.id(), units::qtyText(value));
}

// Value of the sent goods at selling price, or 0 before the transfer is loaded.
double TransferDetailState::sentSum() const {
    double sum = 0;
    if (detail_)
        for (const TransferItem& l : detail_->items()) sum += l.qtySent() * l.sellPrice();
    return sum;
}

// The same sum over the quantities from qOf, so a number typed above the sent amount adds no
// value.
double TransferDetailState::receivedSum() const {
    double sum = 0;
    if (detail_)
        for (const TransferItem& l : detail_->items()) sum += qOf(l) * l.sellPrice();
    return sum;
}

// Counts lines, not units, that fall short by more than the tolerance. With 3, 2 and 1 sent and 3,
// 1 and 0 received, the result is 2.
int TransferDetailState::shortCount() const {
    int n = 0;
    if (detail_)
        for (const TransferItem& l : detail_->items()) n += qOf(l) < l.qtySent() - kEps ? 1 : 0;
    return n;
}

// True while quantities may be edited: this branch receives, the transfer is still pending and the
// user may accept it. Once accept stores an answer with another status this turns false, and the
// page goes over to its read-only form.
bool TransferDetailState::receiving() const {
    return detail_ && detail_->side() == QLatin1String("receiver") &&
           detail_->transfer().status() == QLatin1String("pending") && detail_->canAccept();
}

// Builds the request's lines in the order of the transfer's items, which accept relies on when it
// pairs them by index. A line at 0 is still sent, but without a target, since there is nothing to
// put anywhere: {"item_id": 7, "qty_received": 0.0}. Lines above 0 name an existing product or ask
// for a new one.
Json TransferDetailState::acceptLines() const {
    Json out = Json::array();
    if (!detail_) return out;
    for (const TransferItem& l : detail_->items()) {
        Json line = Json::object();
        line["item_id"] = l.id();
        const double q = qOf(l);
        // Kept as a double so that a whole number also goes out as a real.
        line["qty_received"] = double(q);
        if (q > 0) {
            const MapChoice c = choiceOf(l.id());
            Json target = Json::object();
            if (c.isExisting()) {
                target["mode"] = "existing";
                target["product_id"] = c.product->id();
            } else {
                target["mode"] = "new";
            }
            line["target"] = std::move(target);
        }
        out.push_back(std::move(line));
    }
    return out;
}

// Receives the transfer: checks the lines, asks about missing goods, sends the request and stores
// the answer. It refuses to start before loading or while another action runs. The outcome is
// shown through toasts and the changed signal, as the caller gets no result.
QCoro::Task<void> TransferDetailState::accept(QWidget* context) {
    if (!detail_ || busy_) co_return;
    // The lines are fixed before the question is asked, so what the user confirms is exactly what
    // is sent.
    const Json lines = acceptLines();
    const QList<TransferItem> items = detail_->items();
    bool anyReceived = false, needsCreate = false;
    int shortLines = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const double q = lines[i]["qty_received"].get<double>();
        if (q > 0) anyReceived = true;
        // The quantity has to be tested first: a line at 0 has no "target", and reading a missing
        // key from a constant JSON object is not allowed.
        if (q > 0 && lines[i]["target"]["mode"] == "new" && !detail_->canCreate()) needsCreate = true;
        if (int(i) < items.size() && q < items.at(int(i)).qtySent() - kEps) ++shortLines;
    }
    // Stops before the question and the request, so the user can choose existing products with the
    // typed quantities intact.
    if (needsCreate) {
        Toast::error(tt("trNeedProductAdd"));
        co_return;
    }
    QPointer<TransferDetailState> self(this);
    QPointer<QWidget> ctx(context);
    // A complete delivery needs no question. With 4 and 1 sent, receiving 4 and 0 asks about one
    // short line; receiving 0 and 0 asks the zero question instead, in the danger style, although
    // both lines are short too.
    if (!anyReceived || shortLines > 0) {
        sheets::ConfirmOpts o;
        o.okText = tt("ok");
        o.danger = !anyReceived;
        o.message = !anyReceived ? tt("trAcceptZeroAsk") : tt("trAcceptShortAsk", {{QStringLiteral("n"), QString::number(shortLines)}});
        QCoro::Task<bool> ask = sheets::confirmDialog(ctx.data(), tt("trAccept"), o);
        const bool yes = co_await std::move(ask);
        if (!yes || !self || !self->open_) co_return;
    }
    // Set after the question, so a refusal leaves nothing to undo. The signal makes the page show
    // the accept button as loading and take the tap away from reject and cancel.
    busy_ = true;
    emit changed();
    try {
        QCoro::Task<TransferDetail> req = Api::acceptTransfer(id_, lines);
        const TransferDetail answer = co_await std::move(req);
        if (self && self->open_) {
            // Not applied: the typed quantities and choices stay; the status ends receiving.
            self->detail_ = answer;
            // Together with the changed signal below, this makes the page rebuild and show the
            // outcome of each line.
            ++self->detailVersion_;
            Toast::success(tt("trAccepted"));
            const std::function<void()> changedCb = self->onChanged_;
            if (changedCb) changedCb();
        }
    } catch (const std::exception&) {
        if (self && self->open_) self->actErr(std::current_exception(), tt("trAcceptFailed"));
    }
    // Checked again because the callback above may have closed or destroyed the card.
    if (!self || !self->open_) co_return;
    self->busy_ = false;
    emit self->changed();
    // Comes last because it may call onClose_, after which this state may no longer exist. It acts
    // if actErr has found that the transfer is gone.
    self->maybeLeave();
}

QCoro::Task<bool> TransferDetailState::reject(QString reason) { return decide(true, std::move(reason)); }
QCoro::Task<bool> TransferDetailState::cancel(QString reason) { return decide(false, std::move(reason)); }

// Shared path of reject and cancel. The result tells the reason sheet whether to close: true after
// success, or after an error that leaves nothing to decide; false keeps the sheet open with its
// text, as it does when nothing is loaded or another action runs.
QCoro::Task<bool> TransferDetailState::decide(bool reject, QString reason) {
    if (!detail_ || busy_) co_return false;
    const int64_t id = detail_->transfer().id();
    busy_ = true;
    emit changed();
    QPointer<TransferDetailState> self(this);
    bool answer = false;
    try {
        if (reject) {
            QCoro::Task<Json> req = Api::rejectTransfer(id, reason);
            co_await std::move(req);
        } else {
            QCoro::Task<Json> req = Api::cancelTransfer(id, reason);
            co_await std::move(req);
        }
        // Shown even if the card has gone in the meantime, since the decision has taken effect on
        // the server.
        Toast::success(tt(reject ? "trRejected" : "trCancelled"));
        if (self) {
            const std::function<void()> changedCb = self->onChanged_;
            if (changedCb) changedCb();
        }
        // The card is marked for leaving and not closed here, because the reason sheet still lies
        // above it; openReason calls maybeLeave once that sheet has closed. The pointer is tested
        // again as the callback may have destroyed the state.
        if (self) self->leave_ = true;
        answer = true;
    } catch (const std::exception&) {
        if (self) answer = self->actErr(std::current_exception(), tt(reject ? "trRejectFailed" : "trCancelFailed"));
    }
    if (self && self->open_) {
        self->busy_ = false;
        emit self->changed();
    }
    co_return answer;
}

// Reports a failed action in a way that suits its error code. True means that the action has
// become pointless, so the reason sheet can close; false means that the user may correct something
// and try again. The accept path ignores the result.
bool TransferDetailState::actErr(std::exception_ptr error, const QString& title) {
    std::optional<QString> code;
    Json details = Json::object();
    QString text = api::errorText(error);
    try {
        // Rethrowing is how the type behind an exception_ptr is found out. An error that is not an
        // ApiError leaves the code empty and ends in the general message at the bottom.
        if (error) std::rethrow_exception(error);
    } catch (const ApiError& e) {
        code = e.code;
        if (e.details.is_object()) details = e.details;
    } catch (...) {
    }
    const QString c = code.value_or(QString());
    const std::function<void()> changedCb = onChanged_;
    // The transfer was decided elsewhere in the meantime. That is told as information, not as a
    // failure, and the card is loaded again to show the real status.
    if (c == QLatin1String("transfer_not_pending")) {
        Toast::info(text);
        async::detach(load(), QStringLiteral("transfer card reload"));
        if (changedCb) changedCb();
        return true;
    }
    // Names the products being counted, since the user has to know which lines hold the transfer
    // up.
    if (c == QLatin1String("in_stocktake")) {
        QStringList names;
        for (const Json& it : json::asMapList(details.contains("items") ? details["items"] : Json()))
            names << json::asStr(it.contains("name") ? it["name"] : Json()).value_or(QString());
        Toast::fail(text, names.join(QStringLiteral(", ")));
        return false;
    }
    if (c == QLatin1String("mapping_invalid") || c == QLatin1String("bad_qty")) {
        Toast::fail(text, json::asStr(details.contains("name") ? details["name"] : Json()).value_or(QString()));
        return false;
    }
    if (c == QLatin1String("no_permission")) {
        // A missing right to add products concerns lines set to "new", so the card stays as it is
        // and another product can be chosen. For other missing rights the card is loaded again,
        // which also resets the typed quantities.
        const bool productAdd = json::asStr(details.contains("permission") ? details["permission"] : Json()).value_or(QString()) ==
                                QLatin1String("product_add");
        Toast::fail(productAdd ? tt("trNeedProductAdd") : tt("noPermission"));
        if (!productAdd) async::detach(load(), QStringLiteral("transfer card reload"));
        return false;
    }
    if (c == QLatin1String("not_found")) {
        Toast::fail(title, tt("trNotFound"));
        // Just a mark: accept and openReason call maybeLeave later, when nothing more has to be
        // done with this state.
        leave_ = true;
        if (changedCb) changedCb();
        return true;
    }
    toast::actionFailed(error, title);
    return false;
}

// Closes the card if an earlier step asked for it. The mark is cleared first so that the close
// happens once, and the callback is copied because it may destroy this state.
void TransferDetailState::maybeLeave() {
    if (!leave_ || !open_) return;
    leave_ = false;
    const std::function<void()> close = onClose_;
    if (close) close();
}

// Looks for the scanned code among a line's main and further barcodes, marks the first line that
// fits and scrolls to it. The received quantity is not changed. A code that fits no line gives a
// stronger vibration and a message, and leaves an earlier mark in place.
void TransferDetailState::onScan(const QString& code) {
    if (!detail_) return;
    for (const TransferItem& line : detail_->items()) {
        bool hit = barcode::kodlarTeng(code, line.barcode().value_or(QString()));
        for (const QString& c : line.barcodes()) hit = hit || barcode::kodlarTeng(code, c);
        if (!hit) continue;
        highlight_ = line.id();
        // A new hit moves the deadline and restarts the timer, so the latest line gets the full
        // highlight time.
        highlightUntil_ = clock_::monotonicMs() + kHighlightMs;
        highlightTimer_.stop();
        highlightTimer_.start(kHighlightMs);
        emit changed();
        // Sent after changed, so the page has brought its cards up to date before it looks up the
        // one to scroll to.
        emit scrollToLine(line.id());
        if (Toast::haptic) Toast::haptic(Haptic::MediumImpact);
        return;
    }
    if (Toast::haptic) Toast::haptic(Haptic::HeavyImpact);
    Toast::info(tt("trNotInTransfer"), code);
}

// Removes the mark when its deadline has passed. As in pollDebounce, a timer that fires early is
// set again for the remaining time, except under a manual clock.
void TransferDetailState::pollHighlight() {
    if (!highlightUntil_ || !open_) return;
    const int64_t left = *highlightUntil_ - clock_::monotonicMs();
    if (left > 0) {
        if (!clock_::isManual()) highlightTimer_.start(int(left));
        return;
    }
    highlightUntil_.reset();
    highlight_.reset();
    emit changed();
}

void TransferDetailState::markClosed() {
    open_ = false;
    highlightTimer_.stop();
}

// ---- the card's view ---------------------------------------------------------------------------

TransferDetailPage::TransferDetailPage(int64_t id, std::function<void()> onClose, std::function<void()> onChanged,
                                       bool autoLoad, QWidget* parent)
    : QWidget(parent), state_(new TransferDetailState(id, std::move(onClose), std::move(onChanged), this)) {
    setObjectName(QStringLiteral("trDetail"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    // A rebuild replaces the input fields and so loses focus and cursor. It is therefore kept for
    // a new answer or a switch between editable and read-only; typing, steps, choices and
    // highlights go through refresh.
    connect(state_, &TransferDetailState::changed, this, [this] {
        if (state_->detailVersion() != builtVersion_ || state_->receiving() != builtReceiving_) rebuild();
        else refresh();
    });
    connect(state_, &TransferDetailState::scrollToLine, this, &TransferDetailPage::scrollTo);
    // Nothing is loaded yet, so this first call draws the loading view.
    rebuild();
    if (autoLoad) async::detach(state_->load(), QStringLiteral("transfer card"));
}

// The state is a child of the page and still exists here; closing it keeps late answers from
// signalling a page that is being destroyed.
TransferDetailPage::~TransferDetailPage() { state_->markClosed(); }

QLineEdit* TransferDetailPage::recvField(int64_t lineId) const {
    const auto it = lines_.find(lineId);
    // Null for an unknown line and also for a read-only one, which has no field.
    return it == lines_.end() ? nullptr : it->second.field;
}

// Replaces the whole page content from the state. Without a loaded transfer that is the loading
// view; otherwise it makes the frame, the line cards and empty slots for totals and bottom bar,
// and leaves the filling to refresh.
void TransferDetailPage::rebuild() {
    const std::optional<TransferDetail>& d = state_->detail();
    builtVersion_ = state_->detailVersion();
    builtReceiving_ = state_->receiving();
    // These pointers lead into the old page, so they are cleared before it goes. Paths that build
    // no cancel button or bottom bar leave them null, and refresh tests for that.
    lines_.clear();
    cancel_ = nullptr;
    totalsSlot_ = nullptr;
    barSlot_ = nullptr;
    scroll_ = nullptr;
    if (page_) {
        page_->hide();
        page_->setParent(nullptr);
        // A rebuild can be set off by a signal from a widget inside this page, so deleting at once
        // could destroy the object that is still running. The page is hidden and detached now and
        // deleted when control returns to the event loop.
        page_->deleteLater();
        page_ = nullptr;
    }
    SubPage::Params p;
    p.title = tt("trDetailTitle", {{QStringLiteral("id"), QString::number(state_->id())}});
    if (!d) {
        auto* loading = new LoadingView(4);
        loading->setObjectName(QStringLiteral("trDetailLoading"));
        p.body = loading;
        page_ = new SubPage(p);
        outer_->addWidget(page_);
        page_->show();
        return;
    }
    const AppTokens& t = tk(this);
    const TransferRow tr = d->transfer();
    const bool receiving = state_->receiving();
    auto* badge = new DsBadge(transfer_util::transferStatusText(tr), transfer_util::transferStatusTone(tr), std::nullopt, 28);
    badge->setObjectName(QStringLiteral("trDetailBadge"));
    p.actions << badge;

    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(theme::space::xl, theme::space::base, theme::space::xl, theme::space::x4l);
    col->setSpacing(theme::space::base);

    // The route: who sent what where, and the decision once taken.
    {
        auto* card = new DsCard;
        card->setObjectName(QStringLiteral("trRoute"));
        card->setRadius(20);
        card->setShadow(true);
        auto* body = new QWidget;
        auto* rc = new QVBoxLayout(body);
        rc->setContentsMargins(0, 0, 0, 0);
        rc->setSpacing(theme::space::xs);
        auto* route = new QWidget;
        auto* rr = new QHBoxLayout(route);
        rr->setContentsMargins(0, 0, 0, 0);
        rr->setSpacing(theme::space::sm);
        auto* from = new DsElidedText(tr.fromName(), DsType::text(16, {.color = t.text, .weight = 700}));
        from->setObjectName(QStringLiteral("trRouteFrom"));
        rr->addWidget(from, 0);
        auto* arrow = new DsIcon(QStringLiteral("arrow_forward"), 18);
        arrow->setColor(t.muted);
        rr->addWidget(arrow, 0, Qt::AlignVCenter);
        auto* to = new DsElidedText(tr.toName(), DsType::text(16, {.color = t.text, .weight = 700}));
        to->setObjectName(QStringLiteral("trRouteTo"));
        rr->addWidget(to, 0);
        rr->addStretch(1);
        rc->addWidget(route);
        auto line = [&](const QString& text, const char* name, const QColor& color) {
            auto* l = new DsElidedText(text, DsType::text(13, {.color = color}));
            l->setObjectName(QString::fromLatin1(name));
            l->setMaxLines(4);
            rc->addWidget(l);
        };
        // A missing name and an empty one both show the owner label. The dereference is reached
        // just when the name has text.
        const QString sender = tr.createdByName().value_or(QString()).isEmpty() ? tt("staffOwner") : *tr.createdByName();
        line(tt("trSentBy", {{QStringLiteral("name"), sender}}) + QStringLiteral(" · ") + format::fmtDateTime(tr.createdAt()),
             "trRouteSent", t.muted);
        if (const QString note = tr.note().value_or(QString()); !note.isEmpty()) line(note, "trRouteNote", t.text);
        if (tr.decidedAt()) {
            const QString st = tr.status();
            // A decision that is neither accepted nor rejected is worded as cancelled.
            const char* key = st == QLatin1String("accepted")   ? "trAcceptedBy"
                              : st == QLatin1String("rejected") ? "trRejectedBy"
                                                                : "trCancelledBy";
            const QString who = tr.decidedByName().value_or(QString()).isEmpty() ? tt("staffOwner") : *tr.decidedByName();
            line(tt(key, {{QStringLiteral("name"), who}}) + QStringLiteral(" · ") + format::fmtDateTime(*tr.decidedAt()),
                 "trRouteDecided", t.muted);
        }
        // The note is shown as a reason after a rejection or a cancellation; with another status
        // it is left out.
        const QString reason = tr.decisionNote().value_or(QString());
        if (!reason.isEmpty() && (tr.status() == QLatin1String("rejected") || tr.status() == QLatin1String("cancelled")))
            line(tt("trReasonLabel") + QStringLiteral(": ") + reason, "trRouteReason", t.text);
        card->setChild(body);
        col->addWidget(card);
    }

    for (const TransferItem& item : d->items()) col->addWidget(buildLine(*d, item, receiving));

    // Merely a slot: refresh puts the totals in and replaces them on each change, since they
    // depend on the typed quantities.
    auto* totalsHost = new QWidget;
    totalsSlot_ = new QVBoxLayout(totalsHost);
    totalsSlot_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(totalsHost);

    const QString side = d->side();
    const bool pending = tr.status() == QLatin1String("pending");
    auto infoBanner = [&](const QString& text, const char* name) {
        DsBanner::Opts o;
        o.tone = QStringLiteral("accent");
        o.icon = glyph::icons::infoOutline;
        auto* b = new DsBanner(text, o);
        b->setObjectName(QString::fromLatin1(name));
        col->addWidget(b);
    };
    // Tells a receiver why the quantities cannot be edited, since receiving() is false without
    // this right.
    if (side == QLatin1String("receiver") && pending && !d->canAccept()) infoBanner(tt("trNeedIntake"), "trNeedIntake");
    if (d->canCancel()) {
        // Its action follows the busy flag (refresh).
        auto* cancel = new DsButton(tt("trCancel"), {}, DsButtonKind::danger);
        cancel->setObjectName(QStringLiteral("trCancelBtn"));
        cancel->setExpand(true);
        cancel_ = cancel;
        col->addWidget(cancel);
    }
    if (side == QLatin1String("viewer") && pending)
        infoBanner(tt("trSwitchHint", {{QStringLiteral("name"), tr.toName()}}), "trSwitchHint");
    col->addStretch(1);

    auto* constrained = new Constrained(inner, 860);
    scroll_ = verticalScroller(nullptr, constrained);
    scroll_->setObjectName(QStringLiteral("trDetailScroll"));
    QPointer<TransferDetailState> st(state_);
    p.body = new RouteScanListener(scroll_, [st](const QString& code) {
        if (st) st->onScan(code);
    });
    // The bar exists just while receiving, so a null barSlot_ tells refresh that there is nothing
    // to fill.
    if (receiving) {
        auto* bar = new QWidget;
        bar->setObjectName(QStringLiteral("trBottomBar"));
        barSlot_ = new QVBoxLayout(bar);
        barSlot_->setContentsMargins(0, 0, 0, 0);
        p.bottomBar = bar;
    }
    page_ = new SubPage(p);
    outer_->addWidget(page_);
    // Filled while still hidden, so the page appears complete; showing it then shows its children
    // too, and the explicit show loop in refresh is not needed.
    refresh();
    page_->show();
}

// Builds one line's card: picture, texts and sent quantity, then either the input row or the
// read-only outcome. The widgets that change later are kept in lines_ under the line's id, where
// refresh and scrollTo find them.
QWidget* TransferDetailPage::buildLine(const TransferDetail& d, const TransferItem& line, bool receiving) {
    const AppTokens& t = tk(this);
    LineViews lv;
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("trLine-%1").arg(line.id()));
    card->setRadius(18);
    card->setPadding(QMargins(14, 12, 14, 12));
    card->setShadow(true);
    lv.card = card;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);

    const JsonView meta = line.meta();
    auto* head = new QWidget;
    auto* hr = new QHBoxLayout(head);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(theme::space::md);
    hr->addWidget(new ProductThumb(meta.sN("image_url"), line.name(), 40), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new DsElidedText(line.name(), DsType::text(15, {.color = t.text, .weight = 700}));
    name->setObjectName(QStringLiteral("trLineName"));
    name->setMaxLines(2);
    texts->addWidget(name);
    QStringList parts;
    const QString proba = textOf(meta, "proba");
    const std::optional<double> weight = meta.nN("weight_g");
    const QString size = textOf(meta, "size");
    // The same choice as in candidateDetail, with the stone added: gold line first, then the size
    // alone. Pieces that come out empty are removed below so that no stray separator appears.
    if (!proba.isEmpty() || (weight && *weight != 0)) parts << shop_types::goldLine(proba, size, weight, textOf(meta, "stone"));
    else if (!size.isEmpty()) parts << tt("sizeShort") + QLatin1Char(' ') + size;
    if (const QString imei = textOf(meta, "imei"); !imei.isEmpty()) parts << QStringLiteral("IMEI ") + imei;
    parts.removeAll(QString());
    if (!parts.isEmpty()) {
        auto* detail = new DsElidedText(parts.join(QStringLiteral(" · ")), DsType::text(13, {.color = t.muted}));
        detail->setObjectName(QStringLiteral("trLineDetail"));
        detail->setMaxLines(2);
        texts->addWidget(detail);
    }
    QStringList slices;
    for (const JsonView& s : line.slices()) {
        const QString date = textOf(s, "expiry_date");
        // Slices without an expiry date are left out. The first ten characters of a date are its
        // yyyy-MM-dd part, so a time behind it does no harm.
        if (date.isEmpty()) continue;
        slices << format::isoToMasked(date.left(10)) + QStringLiteral(" (") + units::qtyText(s.n("qty")) + QLatin1Char(')');
    }
    if (!slices.isEmpty()) {
        auto* exp = new DsElidedText(tt("expiry") + QStringLiteral(": ") + slices.join(QStringLiteral(", ")),
                                     DsType::text(13, {.color = t.muted}));
        exp->setObjectName(QStringLiteral("trLineExpiry"));
        exp->setMaxLines(2);
        texts->addWidget(exp);
    }
    hr->addLayout(texts, 1);
    auto* sent = new QVBoxLayout;
    sent->setSpacing(theme::space::hair);
    auto* sentLabel = new DsElidedText(tt("trSentQty"), DsType::text(12, {.color = t.muted}));
    sentLabel->setAlignment(Qt::AlignRight);
    sent->addWidget(sentLabel);
    auto* sentQty = new DsElidedText(units::qtyWithUnit(line.qtySent(), line.unit()),
                                     DsType::text(15, {.color = t.text, .weight = 700}).withTabularFigures());
    sentQty->setObjectName(QStringLiteral("trLineSent"));
    sentQty->setAlignment(Qt::AlignRight);
    sent->addWidget(sentQty);
    hr->addLayout(sent, 0);
    col->addWidget(head);

    // Receiving alone is not enough: without a stored text there would be nothing for the field to
    // edit, and the line is drawn read-only.
    const bool editable = receiving && state_->recvText(line.id()).has_value();
    if (editable) {
        auto* gotLabel = new DsElidedText(tt("trGotQty"), DsType::text(13, {.color = t.muted}));
        gotLabel->setObjectName(QStringLiteral("trGotLabel"));
        col->addWidget(gotLabel);
        auto* row = new QWidget;
        auto* rr = new QHBoxLayout(row);
        rr->setContentsMargins(0, 0, 0, 0);
        rr->setSpacing(theme::space::sm);
        auto* stepper = new PaintedBox([](QPainter& p, const QRectF& r) {
            const AppTokens& tok = tk();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(tok.line, 1));
            p.setBrush(tok.surface2);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
        });
        auto* sr = new QHBoxLayout(stepper);
        sr->setContentsMargins(theme::space::hair, theme::space::hair, theme::space::hair, theme::space::hair);
        sr->setSpacing(0);
        auto* minus = new StepBtn(QStringLiteral("remove"));
        minus->setObjectName(QStringLiteral("trMinus"));
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("trRecv"));
        field->setFixedWidth(64);
        field->setAlignment(Qt::AlignCenter);
        field->setPlaceholderText(QStringLiteral("0"));
        field->setFrame(false);
        // Lets through digits, dots and commas, and an empty field too. What the text means is
        // left to units::parseQty, and the upper limit to qOf.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\d.,]*")), field));
        field->setInputMethodHints(units::isFractional(line.unit()) ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
        DsType::text(16, {.color = t.text, .weight = 700}).withTabularFigures().applyTo(field);
        field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
        field->setText(state_->recvText(line.id()).value_or(QString()));
        auto* plus = new StepBtn(QStringLiteral("add"));
        plus->setObjectName(QStringLiteral("trPlus"));
        sr->addWidget(minus);
        sr->addWidget(field);
        sr->addWidget(plus);
        rr->addWidget(stepper, 0, Qt::AlignVCenter);
        auto* money = new DsElidedText(QString(), DsType::text(15, {.color = t.text, .weight = 700}).withTabularFigures());
        money->setObjectName(QStringLiteral("trLineMoney"));
        money->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        money->setSmallestSize(12);
        rr->addWidget(money, 1, Qt::AlignVCenter);
        col->addWidget(row);
        QPointer<TransferDetailState> st(state_);
        const int64_t lineId = line.id();
        // Copied for the handlers, which live longer than the reference passed in.
        const TransferItem item = line;
        // textEdited fires for the user's typing and not for setText, so the text that refresh
        // writes does not come back here as an edit.
        connect(field, &QLineEdit::textEdited, state_, [st, lineId](const QString& text) {
            if (st) st->setRecvText(lineId, text);
        });
        // Fires on Enter and when the focus leaves, which is when a number above the sent amount
        // is replaced in the field.
        connect(field, &QLineEdit::editingFinished, state_, [st, item] {
            if (st) st->blurRecv(item);
        });
        lv.field = field;
        lv.minus = minus;
        lv.plus = plus;
        lv.money = money;
        // What stands here changes with the quantity and the choice. It has its own layout so that
        // fillLineBelow can empty it while the field next to it keeps its focus.
        auto* below = new QWidget;
        lv.below = new QVBoxLayout(below);
        lv.below->setContentsMargins(0, 0, 0, 0);
        lv.below->setSpacing(theme::space::xs);
        col->addWidget(below);
    } else {
        // Read-only: what arrived and where it went.
        const std::optional<double> got = line.qtyReceived();
        if (got) {
            auto* v = new DsElidedText(units::qtyWithUnit(*got, line.unit()),
                                       DsType::text(15, {.color = t.text, .weight = 700}).withTabularFigures());
            v->setObjectName(QStringLiteral("trLineGot"));
            col->addWidget(kv(tt("trGotQty"), v));
            if (*got < line.qtySent() - kEps) {
                auto* b = new DsBadge(tt("trShortQty", {{QStringLiteral("q"), units::qtyWithUnit(transfer_util::r3(line.qtySent() - *got), line.unit())}}),
                                      QStringLiteral("bad"));
                b->setObjectName(QStringLiteral("trShortBadge"));
                col->addWidget(b, 0, Qt::AlignLeft);
            }
        }
        if (const std::optional<JsonView> out = line.outcome()) {
            const QString mode = out->s("mode");
            QString target = line.name();
            // The name of the receiving product is preferred; if it is missing or blank, the
            // line's own name stands in.
            if (const std::optional<JsonView> tp = line.toProduct(); tp && !textOf(*tp, "name").isEmpty()) target = textOf(*tp, "name");
            if (mode == QLatin1String("existing"))
                col->addWidget(mapBox(tt("trOutExisting", {{QStringLiteral("name"), target}}), false, nullptr, "trOutBox"));
            else if (mode == QLatin1String("new"))
                col->addWidget(mapBox(tt("trOutNew", {{QStringLiteral("name"), target}}), true, nullptr, "trOutBox"));
            else if (mode == QLatin1String("returned"))
                col->addWidget(mapBox(tt("trOutReturned"), false, nullptr, "trOutBox"));
            if (const QString code = textOf(*out, "code_generated"); !code.isEmpty())
                col->addWidget(warnLine(tt("trOutCodeGen", {{QStringLiteral("code"), code}})));
            QStringList skipped;
            for (const JsonView& c : out->l("codes_skipped")) skipped << textOf(c, "code");
            if (!skipped.isEmpty())
                col->addWidget(warnLine(tt("trOutCodesSkipped", {{QStringLiteral("codes"), skipped.join(QStringLiteral(", "))}})));
            if (out->b("imei_dropped")) col->addWidget(warnLine(tt("trOutImei")));
        }
    }
    card->setChild(body);
    // For a read-only line just the card is set, and refresh takes the null field as the sign to
    // stop after the highlight.
    lines_[line.id()] = lv;
    Q_UNUSED(d);
    return card;
}

// Rebuilds the part under the input: a shortage badge, the target of the goods and the warnings
// that fit the current choice. With 5 sent and 3 received the badge shows 2.
void TransferDetailPage::fillLineBelow(const TransferDetail& d, const TransferItem& line, QVBoxLayout* box) {
    clearBox(box);
    const double q = state_->qOf(line);
    if (q < line.qtySent() - kEps) {
        auto* b = new DsBadge(tt("trShortQty", {{QStringLiteral("q"), units::qtyWithUnit(transfer_util::r3(line.qtySent() - q), line.unit())}}),
                              QStringLiteral("bad"));
        b->setObjectName(QStringLiteral("trShortBadge"));
        box->addWidget(b, 0, Qt::AlignLeft);
    }
    // Nothing arrives, so there is nothing to assign and no warning applies. acceptLines leaves
    // out the target under the same condition.
    if (q <= 0) {
        box->addWidget(mapBox(tt("trMapSkip"), false, nullptr, "trMapSkip"));
        return;
    }
    const MapChoice choice = state_->choiceOf(line.id());
    QPointer<TransferDetailPage> self(this);
    const TransferItem item = line;
    const bool canCreate = d.canCreate();
    auto* change = new DsButton(tt("trMapChange"), [self, item, canCreate] {
        if (self) async::detach(self->openPicker(item, canCreate), QStringLiteral("transfer picker"));
    }, DsButtonKind::ghost);
    change->setObjectName(QStringLiteral("trMapChange"));
    change->setButtonHeight(36);
    if (choice.isExisting())
        box->addWidget(mapBox(tt("trMapExisting", {{QStringLiteral("name"), choice.product->name()},
                                                   {QStringLiteral("stock"), units::qtyWithUnit(choice.product->stock(), choice.product->unit())}}),
                              false, change, "trMapBox"));
    else
        box->addWidget(mapBox(tt("trMapNew"), true, change, "trMapBox"));
    const std::optional<JsonView> sug = line.suggestion();
    bool imeiWarned = false;
    if (sug) {
        std::optional<int64_t> suggestedId;
        if (const std::optional<JsonView> sp = sug->m("product")) suggestedId = sp->i("id");
        // True while the chosen product is the suggested one. Warnings about a stocktake or a
        // differing name speak of that product: if 12 was suggested and the user picked 15, they
        // are skipped, while other warnings stay.
        const bool onSuggested = choice.isExisting() && suggestedId && choice.product->id() == *suggestedId;
        for (const JsonView& w : sug->l("warnings")) {
            const QString code = textOf(w, "code");
            if ((code == QLatin1String("in_stocktake") || code == QLatin1String("name_differs")) && !onSuggested) continue;
            // Remembered so that the plan for a new product does not bring up the same IMEI
            // trouble a second time below.
            if (code == QLatin1String("imei_taken")) imeiWarned = true;
            box->addWidget(warnLine(i18n::t(QStringLiteral("trW_") + code,
                                            {{QStringLiteral("name"), textOf(w, "name")}, {QStringLiteral("count"), textOf(w, "count")}})));
        }
    }
    // These warnings describe what happens when a product is created, so they disappear as soon as
    // an existing one is chosen.
    if (!choice.isExisting()) {
        if (sug)
            if (const std::optional<JsonView> plan = sug->m("new_plan")) {
                QStringList taken;
                for (const JsonView& c : plan->l("codes_taken")) taken << textOf(c, "code");
                if (!taken.isEmpty())
                    box->addWidget(warnLine(tt("trPlanCodesTaken", {{QStringLiteral("codes"), taken.join(QStringLiteral(", "))}})));
                if (plan->b("code_generated")) box->addWidget(warnLine(tt("trPlanCodeGen")));
                if (plan->b("imei_dropped") && !imeiWarned) box->addWidget(warnLine(tt("trPlanImeiDropped")));
            }
        if (line.meta().b("has_plu")) box->addWidget(warnLine(tt("trPlanNoPlu")));
        if (!d.canCreate()) box->addWidget(warnLine(tt("trNeedProductAdd")));
    }
}

// Makes the totals card anew from the state. While receiving, the received sum follows the typed
// quantities; after acceptance it comes from the transfer itself. With 100 sent and 80 received,
// the short line shows 20.
QWidget* TransferDetailPage::buildTotals(const TransferDetail& d) {
    const AppTokens& t = tk(this);
    const TransferRow tr = d.transfer();
    const bool receiving = state_->receiving();
    auto* card = new DsCard;
    card->setObjectName(QStringLiteral("trTotals"));
    card->setRadius(20);
    card->setShadow(true);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xs);
    auto row = [&](const QString& text, const char* name, const QColor& color, int weight = 600) {
        auto* l = new DsElidedText(text, DsType::text(14, {.color = color, .weight = weight}).withTabularFigures());
        l->setObjectName(QString::fromLatin1(name));
        l->setMaxLines(2);
        col->addWidget(l);
    };
    const double sent = state_->sentSum();
    row(tt("trTotSent", {{QStringLiteral("n"), QString::number(d.items().size())}, {QStringLiteral("sum"), i18n::fmt(sent)}}) +
            QLatin1Char(' ') + tt("trAtSell"),
        "trTotSent", t.text);
    if (receiving) {
        const double got = state_->receivedSum();
        row(tt("trTotGot", {{QStringLiteral("sum"), i18n::fmt(got)}}), "trTotGot", t.text, 700);
        if (const int n = state_->shortCount(); n > 0)
            row(tt("trTotShort", {{QStringLiteral("n"), QString::number(n)}, {QStringLiteral("sum"), i18n::fmt(sent - got)}}),
                "trTotShort", t.badStrong);
    }
    if (tr.status() == QLatin1String("accepted")) {
        const double got = tr.receivedSell().value_or(0);
        row(tt("trTotGotDone", {{QStringLiteral("sum"), i18n::fmt(got)}}), "trTotGotDone", t.text, 700);
        if (const int64_t n = tr.shortageLines().value_or(0); n > 0)
            row(tt("trTotShort", {{QStringLiteral("n"), QString::number(n)}, {QStringLiteral("sum"), i18n::fmt(tr.totalSell() - got)}}),
                "trTotShort", t.badStrong);
    }
    // Cost appears when the transfer carries it and nothing is being edited. An accepted transfer
    // shows the cost of what arrived, others the cost of what was sent.
    if (tr.hasCost() && !receiving) {
        const double cost = tr.status() == QLatin1String("accepted") ? tr.receivedCost().value_or(0) : tr.totalCost().value_or(0);
        row(tt("trTotCost", {{QStringLiteral("sum"), i18n::fmt(cost)}}), "trTotCost", t.muted, 400);
    }
    card->setChild(body);
    return card;
}

// Made anew on each refresh, so the sum, the number of short lines and the busy look need no
// separate updating.
QWidget* TransferDetailPage::buildBottomBar() {
    const AppTokens& t = tk(this);
    auto* bar = new PaintedBox([](QPainter& p, const QRectF& r) {
        const AppTokens& tok = tk();
        p.fillRect(r, tok.surface);
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), tok.line);
    });
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(theme::space::xl, theme::space::md, theme::space::xl, theme::space::base);
    col->setSpacing(theme::space::sm);
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    auto* got = new DsElidedText(tt("trTotGot", {{QStringLiteral("sum"), i18n::fmt(state_->receivedSum())}}),
                                 DsType::text(15, {.color = t.text, .weight = 700}).withTabularFigures());
    got->setObjectName(QStringLiteral("trBarGot"));
    top->addWidget(got, 1);
    if (const int n = state_->shortCount(); n > 0) {
        auto* s = new DsElidedText(tt("trShortN", {{QStringLiteral("n"), QString::number(n)}}),
                                   DsType::text(13, {.color = t.badStrong, .weight = 600}));
        s->setObjectName(QStringLiteral("trBarShort"));
        top->addWidget(s, 0);
    }
    col->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::md);
    QPointer<TransferDetailPage> self(this);
    auto* reject = new DsButton(tt("trReject"), {}, DsButtonKind::danger);
    reject->setObjectName(QStringLiteral("trRejectBtn"));
    reject->setExpand(true);
    // Without a handler the button does nothing while a request runs, so no second decision can be
    // started from here.
    if (!state_->busy())
        reject->setOnTap([self] {
            if (self) async::detach(self->openReason(true), QStringLiteral("transfer reject"));
        });
    auto* accept = new DsButton(tt("trAccept"), [self] {
        if (self) async::detach(self->state()->accept(self), QStringLiteral("transfer accept"));
    });
    accept->setObjectName(QStringLiteral("trAcceptBtn"));
    accept->setIcon(QStringLiteral("check"));
    accept->setExpand(true);
    accept->setLoading(state_->busy());
    buttons->addWidget(reject, 1);
    buttons->addWidget(accept, 2);
    col->addLayout(buttons);
    return bar;
}

// Brings the existing widgets in line with the state without replacing the input fields. The parts
// without input, meaning the area under a field, the totals and the bar, are emptied and built
// again. Before loading there is nothing to update.
void TransferDetailPage::refresh() {
    const std::optional<TransferDetail>& d = state_->detail();
    if (!d) return;
    const AppTokens& t = tk(this);
    for (const TransferItem& line : d->items()) {
        const auto it = lines_.find(line.id());
        if (it == lines_.end()) continue;
        LineViews& lv = it->second;
        lv.card->setColor(state_->highlight() == line.id() ? t.okSoft : QColor());
        lv.card->setProperty("highlighted", state_->highlight() == line.id());
        if (!lv.field) continue;
        const QString text = state_->recvText(line.id()).value_or(QString());
        // Written just when it differs, because setText moves the cursor to the end; doing it
        // after each keystroke would disturb typing in the middle of a number.
        if (lv.field->text() != text) lv.field->setText(text);
        const double q = state_->qOf(line);
        QPointer<TransferDetailState> st(state_);
        const TransferItem item = line;
        // The step keys have a handler just while a step can change something: minus above 0, plus
        // below the sent amount. With 3 sent and 3 received, plus is drawn muted.
        if (q > 0) lv.minus->setOnTap([st, item] { if (st) st->stepRecv(item, -1); });
        else lv.minus->setOnTap({});
        if (q < line.qtySent()) lv.plus->setOnTap([st, item] { if (st) st->stepRecv(item, +1); });
        else lv.plus->setOnTap({});
        lv.minus->update();
        lv.plus->update();
        lv.money->setText(i18n::fmt(line.sellPrice() * q));
        fillLineBelow(*d, line, lv.below);
    }
    if (cancel_) {
        QPointer<TransferDetailPage> self(this);
        // The cancel button is kept from rebuild, so its handler is taken away during a request
        // and put back afterwards.
        if (state_->busy()) cancel_->setOnTap({});
        else
            cancel_->setOnTap([self] {
                if (self) async::detach(self->openReason(false), QStringLiteral("transfer cancel"));
            });
    }
    if (totalsSlot_) {
        clearBox(totalsSlot_);
        totalsSlot_->addWidget(buildTotals(*d));
    }
    if (barSlot_) {
        clearBox(barSlot_);
        barSlot_->addWidget(buildBottomBar());
    }
    // Widgets added to a parent that is already visible do not show at once, so the freshly built
    // parts are shown here. On a first build the page is still hidden, and showing it later does
    // the same.
    if (page_ && page_->isVisible()) {
        for (QLayout* slot : {static_cast<QLayout*>(totalsSlot_), static_cast<QLayout*>(barSlot_)})
            if (slot)
                for (int i = 0; i < slot->count(); ++i)
                    if (QWidget* w = slot->itemAt(i)->widget()) w->show();
        for (auto& [id, lv] : lines_)
            if (lv.below)
                for (int i = 0; i < lv.below->count(); ++i)
                    if (QWidget* w = lv.below->itemAt(i)->widget()) w->show();
    }
}

// Brings a line's card to the middle of the view. A card centred at 900 in a viewport 600 high
// gives 900 - 300 = 600, which is then held within the scroll bar's range, so the first and last
// cards stop at the ends.
void TransferDetailPage::scrollTo(int64_t lineId) {
    const auto it = lines_.find(lineId);
    if (it == lines_.end() || !scroll_ || !it->second.card) return;
    QWidget* card = it->second.card;
    QWidget* content = scroll_->widget();
    // mapTo needs the content widget to be an ancestor of the card, so this is checked before the
    // position is worked out.
    if (!content || !content->isAncestorOf(card)) return;
    const int centre = card->mapTo(content, QPoint(0, card->height() / 2)).y();
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int target = std::clamp(centre - scroll_->viewport()->height() / 2, bar->minimum(), bar->maximum());
    // Owned by the scroll bar and deleted when it stops, so it cannot outlive the bar that it
    // moves.
    auto* anim = new QVariantAnimation(bar);
    anim->setDuration(300);
    anim->setStartValue(bar->value());
    anim->setEndValue(target);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QScrollBar> guard(bar);
    connect(anim, &QVariantAnimation::valueChanged, bar, [guard](const QVariant& v) {
        if (guard) guard->setValue(v.toInt());
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Lets the user choose the product for one line. The line is taken by value because the card may
// be rebuilt while the picker is open.
QCoro::Task<void> TransferDetailPage::openPicker(TransferItem line, bool canCreate) {
    if (!state_->detail()) co_return;
    QPointer<TransferDetailPage> self(this);
    QCoro::Task<std::optional<MapChoice>> pick = showMappingPicker(this, state_->id(), line, canCreate);
    const std::optional<MapChoice> choice = co_await std::move(pick);
    // No choice leaves the line as it was. The page may also have gone or closed during the wait,
    // and then there is nothing to store it in.
    if (!choice || !self || !self->state_->isOpen()) co_return;
    self->state_->setChoice(line.id(), *choice);
}

// Asks for the reason of a rejection or cancellation, waits until the sheet has closed and then
// lets the card leave if the decision went through. The request itself runs from within the sheet,
// so an error leaves the typed reason in place.
QCoro::Task<void> TransferDetailPage::openReason(bool reject) {
    QPointer<TransferDetailPage> self(this);
    QPointer<TransferDetailState> st(state_);
    QPointer<ReasonSheet> body;
    sheets::SheetOpts opts;
    opts.title = tt(reject ? "trRejectTitle" : "trCancelTitle");
    opts.subtitle = tt(reject ? "trRejectHint" : "trCancelHint");
    // The builder writes to the local body by reference and its value is read right below, so it
    // has to run during this call and not later.
    Route* r = sheets::openSheet(this, [&body, reject, st](QWidget*) -> QWidget* {
        auto* b = new ReasonSheet(reject, tt(reject ? "trReject" : "trCancel"), [st, reject](QString reason) -> QCoro::Task<bool> {
            if (!st) co_return false;
            // The captures are read before the wait on purpose: in a coroutine lambda they belong
            // to the lambda object and not to the coroutine's frame.
            QCoro::Task<bool> t = reject ? st->reject(reason) : st->cancel(reason);
            co_return co_await std::move(t);
        });
        body = b;
        return b;
    }, opts);
    if (!r) co_return;
    r->setObjectName(QStringLiteral("trReasonRoute"));
    QPointer<ReasonSheet> guard = body;
    // The sheet cannot be dismissed while its request runs, so the user is there to see how it
    // ends.
    r->setWillPop([guard] { return !(guard && guard->busy()); });
    // The shared pointer keeps the route's state alive during the wait, as the awaiter holds just
    // a raw pointer to it and the route may be gone by then.
    std::shared_ptr<RouteState> rs = r->state();
    RouteAwaiter closed{rs.get()};
    co_await closed;
    // Run after the sheet has closed, so the card is not closed from under it.
    if (self && st) st->maybeLeave();
}

// ---- the reason sheet ------------------------------------------------------------------------

ReasonSheet::ReasonSheet(bool reject, QString label, Submit onSubmit, QWidget* parent)
    : QWidget(parent), reject_(reject), onSubmit_(std::move(onSubmit)) {
    setObjectName(QStringLiteral("trReasonSheet"));
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    field_ = new QPlainTextEdit;
    field_->setObjectName(QStringLiteral("trReason"));
    field_->setPlaceholderText(tt("trReasonPh"));
    field_->setTabChangesFocus(true);
    DsType::text(15, {.color = t.text}).applyTo(field_);
    const int line = field_->fontMetrics().lineSpacing();
    // Room for three lines, worked out after the font is set because it depends on the line
    // spacing. With a spacing of 20, a document margin of 4 and a frame of 1 it is 60 + 8 + 2 + 4
    // = 74.
    field_->setFixedHeight(3 * line + 2 * int(field_->document()->documentMargin()) + 2 * field_->frameWidth() + 4);
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:1px solid %2;border-radius:14px;padding:4px 8px;}")
                              .arg(t.surface2.name(QColor::HexArgb), t.line.name(QColor::HexArgb)));
    // No counter: the text simply stops at the limit.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = field_->toPlainText();
        if (text.size() <= kReasonMax) return;
        QTextCursor c = field_->textCursor();
        const int pos = std::min(int(c.position()), kReasonMax);
        // Setting the text would fire textChanged again, so the signal is blocked for the rest of
        // the handler.
        QSignalBlocker block(field_);
        field_->setPlainText(text.left(kReasonMax));
        c = field_->textCursor();
        // setPlainText puts the cursor at the start, so the earlier position is restored, held to
        // the limit in case it lay in the part cut off.
        c.setPosition(pos);
        field_->setTextCursor(c);
    });
    col->addWidget(field_);
    button_ = new DsButton(label, {}, DsButtonKind::danger);
    button_->setObjectName(QStringLiteral("trReasonSubmit"));
    button_->setExpand(true);
    button_->setButtonHeight(56);
    col->addWidget(button_);
    sync();
}

// Puts the field and the button in line with busy_. The tap handler stays in place during a
// request, and submit turns a repeated tap away itself.
void ReasonSheet::sync() {
    field_->setEnabled(!busy_);
    button_->setLoading(busy_);
    QPointer<ReasonSheet> self(this);
    button_->setOnTap([self] {
        if (self) async::detach(self->submit(), QStringLiteral("transfer reason"));
    });
}

// Checks the reason, passes it on and closes the sheet if the decision is settled. A rejection
// needs some text besides spaces, while a cancellation may go without.
QCoro::Task<void> ReasonSheet::submit() {
    if (busy_) co_return;
    const QString reason = field_->toPlainText().trimmed();
    if (reject_ && reason.isEmpty()) {
        Toast::error(tt("trReasonRequired"));
        co_return;
    }
    busy_ = true;
    sync();
    QPointer<ReasonSheet> self(this);
    bool done = false;
    if (onSubmit_) {
        QCoro::Task<bool> t = onSubmit_(reason);
        done = co_await std::move(t);
    }
    if (!self) co_return;
    // The sheet may have been closed during the wait, so its route is looked up again and used
    // just while it is open.
    Navigator* n = Navigator::of(self);
    Route* own = n ? n->routeOf(self) : nullptr;
    if (!own || !own->isOpen()) co_return;
    if (done) {
        // Cleared before closing, because the guard set in openReason refuses to let the sheet go
        // while it is busy.
        self->busy_ = false;
        n->close(own, QVariant(true));
        co_return;
    }
    // The decision did not go through: the sheet stays with its text, and the field and button can
    // be used for another try.
    self->busy_ = false;
    self->sync();
}

} // namespace transfer_detail
