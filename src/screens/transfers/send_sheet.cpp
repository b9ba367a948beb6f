/*
 * Runs the sheet that sends picked stock lines to another branch, from the choice of target to the
 * handling of the server's answer. showSendSheet opens the route and waits for it to close; the
 * body draws, while SendSheetState holds the choice, the note and the sending flag and makes the
 * requests. Control goes in a loop: a tap changes the state, the state emits changed, and sync
 * redraws from it. A client uid kept in the store lets a repeated attempt at the same transfer be
 * recognised as the same one. Replies may arrive after the sheet is gone, so coroutines check that
 * the state is alive and open before touching it.
 */
#include "screens/transfers/send_sheet.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/storage.h"
#include "core/units.h"
#include "screens/transfers/transfer_util.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace send_sheet {

namespace {

QString tt(const char* key) { return i18n::t(QString::fromLatin1(key)); }

// A missing key, a non-string value and a non-object all give nullopt, so callers need no type
// checks of their own.
std::optional<QString> strAt(const Json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Returns a reference into obj, or to a null value when the key is absent, so obj must outlive the
// result.
const Json& at(const Json& obj, const char* key) {
    if (!obj.is_object()) return json::nullValue();
    const auto it = obj.find(key);
    return it == obj.end() ? json::nullValue() : *it;
}

// The round marker of a branch pill: an inner dot when chosen.
class Marker : public QWidget {
public:
    explicit Marker(bool on, QWidget* parent = nullptr) : QWidget(parent), on_(on) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(on_ ? t.accent : t.muted, 2));
        p.setBrush(Qt::NoBrush);
        // With the 2 px pen centred on its edge, this circle covers 0 to 18 and just fills the
        // fixed size. The inner dot spans 5 to 13, which keeps it centred on 9.
        p.drawEllipse(QRectF(1, 1, 16, 16));
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawEllipse(QRectF(5, 5, 8, 8));
        }
    }

private:
    bool on_;
};

// One branch to send to; the chosen one in the accent.
class TargetPill : public DsTappable {
public:
    // The look is fixed at construction. A change of choice shows up because rebuildTargets makes
    // new pills, not because an old one is updated.
    TargetPill(const QString& label, bool chosen, QWidget* parent = nullptr) : DsTappable(parent), chosen_(chosen) {
        setPressScale(0.97);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
        const AppTokens& t = tk(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::base, theme::space::sm, theme::space::xl, theme::space::sm);
        row->setSpacing(theme::space::sm);
        auto* marker = new Marker(chosen);
        if (chosen) {
            GlowPulse::Opts o;
            o.period = 2600ms;
            row->addWidget(new GlowPulse(Glows::axPing(t.accent, 0.55), marker, o), 0, Qt::AlignVCenter);
        } else {
            row->addWidget(marker, 0, Qt::AlignVCenter);
        }
        text_ = new DsElidedText(label, DsType::text(15, {.color = chosen ? t.accentStrong : t.text, .weight = chosen ? 700 : 500}));
        text_->setObjectName(QStringLiteral("sendTargetName"));
        row->addWidget(text_, 1, Qt::AlignVCenter);
    }
    bool chosen() const { return chosen_; }
    QString label() const { return text_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        // The 1 px inset leaves room for the outer half of the 2 px border, which would otherwise
        // be clipped. At the minimum height of 44 the shape is 42 high and the radius 21, a full
        // pill.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = r.height() / 2;
        p.setPen(QPen(chosen_ ? t.accent : t.line, chosen_ ? 2 : 1));
        p.setBrush(chosen_ ? t.accentSoft : t.surface);
        p.drawRoundedRect(r, radius, radius);
    }

private:
    bool chosen_;
    DsElidedText* text_;
};

// The picked lines: as high as they need, at most 240, scrolling beyond.
class LinesBox : public QScrollArea {
public:
    explicit LinesBox(QWidget* inner, QWidget* parent = nullptr) : QScrollArea(parent) {
        setObjectName(QStringLiteral("sendLines"));
        setWidget(inner);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        inner->setAutoFillBackground(false);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Layouts ask for heightForWidth only when the size policy says so; without this flag the
        // cap below would not follow the width.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    static constexpr int kMax = 240;
    bool hasHeightForWidth() const override { return true; }
    // Content needing 130 px gives 130, content needing 600 gives 240 and scrolls.
    int heightForWidth(int w) const override {
        QWidget* inner = widget();
        const int h = inner->hasHeightForWidth() ? inner->heightForWidth(w) : inner->sizeHint().height();
        return std::min(h, kMax);
    }
    // Before the first layout the width can be 0, so 360 stands in to get a usable height for the
    // content.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), heightForWidth(width() > 0 ? width() : 360)}; }
    QSize minimumSizeHint() const override { return {80, std::min(kMax, 48)}; }

protected:
    // The sheet scrolls as a whole: the lines are never squeezed below what they need.
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        const int h = heightForWidth(width());
        // Raising the minimum only when it differs keeps a resize from setting off another layout
        // pass for nothing.
        if (minimumHeight() != h) setMinimumHeight(h);
    }
};

} // namespace

// ---- the request and its client id -------------------------------------------------------------

Json transferItems(const QList<PickLine>& lines) {
    // Keeps the order of the picked lines, and the signature is built from the result, so the same
    // products in another order count as another transfer. A product without an id is sent as
    // null.
    Json items = Json::array();
    for (const PickLine& l : lines) {
        Json item = Json::object();
        const std::optional<int64_t> id = l.product.id();
        item["product_id"] = id ? Json(*id) : Json(nullptr);
        item["qty"] = double(l.qty);
        items.push_back(std::move(item));
    }
    return items;
}

// The note is left out on purpose of matching: editing it between two attempts keeps the same uid,
// while another branch, product or quantity yields a new one.
QString transferSignature(int64_t toShopId, const Json& items) {
    Json sig = Json::object();
    sig["to_shop_id"] = toShopId;
    sig["items"] = items;
    return QString::fromStdString(sig.dump());
}

// Reuses the stored uid when the signature matches and the record is younger than kUidReuseMs;
// otherwise makes a new one. The record is saved before the caller sends anything, so an attempt
// cut short can be repeated under the same uid.
QString transferUid(const QString& signature) {
    const int64_t now = clock_::nowMs();
    QString uid;
    try {
        if (const std::optional<QString> raw = Store::get(QString::fromLatin1(kUidKey))) {
            std::optional<Json> parsed = json::parse(*raw);
            const Json rec = parsed && parsed->is_object() ? *parsed : Json::object();
            const std::optional<QString> sig = strAt(rec, "sig");
            const std::optional<QString> stored = strAt(rec, "uid");
            const Json& atValue = at(rec, "at");
            const std::optional<double> when = atValue.is_number() ? std::optional<double>(atValue.get<double>())
                                                                   : std::nullopt;
            if (sig && *sig == signature && stored && !stored->isEmpty() && when) {
                const double age = double(now) - *when;
                // A negative age means the clock was set back since the record was written. The
                // age can't be relied on then, so a new uid is made.
                if (age >= 0 && age < double(kUidReuseMs)) uid = *stored;
            }
        }
    } catch (const std::exception&) {
        // A store or parse failure while reading is treated as having no record.
        uid.clear();
    }
    if (uid.isEmpty()) uid = api::newClientUid();
    Json rec = Json::object();
    rec["sig"] = signature.toStdString();
    rec["uid"] = uid.toStdString();
    // The time is renewed on reuse too, so the reuse window runs from the latest attempt, not the
    // first.
    rec["at"] = now;
    Store::set(QString::fromLatin1(kUidKey), QString::fromStdString(rec.dump()));
    return uid;
}

void forgetTransferUid() { Store::remove(QString::fromLatin1(kUidKey)); }

// A row without an id still becomes a target: it is listed, but pill gives it no tap action. A
// missing name becomes an empty string.
Target Target::from(const Json& row) {
    Target t;
    t.id = json::asInt(at(row, "id"));
    t.name = json::asStr(at(row, "name")).value_or(QString());
    t.isMain = json::asBool(at(row, "is_main"));
    return t;
}

// ---- the state ---------------------------------------------------------------------------------

SendSheetState::SendSheetState(QList<PickLine> lines, std::function<void()> reload, QObject* parent)
    : QObject(parent), lines_(std::move(lines)), reload_(std::move(reload)) {}

// Empty until the list has loaded, and also when the chosen id is not in the current list.
std::optional<Target> SendSheetState::chosen() const {
    if (!toShopId_ || !targets_) return std::nullopt;
    for (const Target& t : *targets_)
        if (t.id == toShopId_) return t;
    return std::nullopt;
}

// Emits nothing, so typing does not trigger a redraw on each key.
void SendSheetState::setNote(const QString& text) { note_ = text.left(kNoteMax); }

void SendSheetState::choose(int64_t id) {
    // The choice is frozen during a request, so the button goes on naming the branch the transfer
    // is being sent to.
    if (sending_) return;
    if (toShopId_ == id) return;
    toShopId_ = id;
    emit changed();
}

QString SendSheetState::buttonLabel() const {
    QString label = tt("trSendBtn");
    if (const std::optional<Target> c = chosen(); c && !c->name.isEmpty())
        label += QStringLiteral(" · ") + c->name;
    return label;
}

// The flag first marks the load made on opening; the reload after an unavailable target passes
// false. It decides both whether a lone target is picked and whether a failure is shown.
QCoro::Task<void> SendSheetState::loadTargets(bool first) {
    QPointer<SendSheetState> self(this);
    try {
        QCoro::Task<Json> req = Api::transferTargets();
        const Json list = co_await std::move(req);
        // The state can be destroyed during the wait, or still exist after its sheet has closed,
        // so both checks are needed before any member is used.
        if (!self || !self->open_) co_return;
        QList<Target> out;
        if (list.is_array())
            for (const Json& row : list)
                if (row.is_object()) out << Target::from(row);
        self->applyTargets(std::move(out), first);
    } catch (const std::exception&) {
        // A failed reload stays silent and keeps the old list on screen.
        if (!self || !self->open_ || !first) co_return;
        // An empty list, unlike an unset one, ends the loading skeleton and shows the banner for
        // no targets.
        self->targets_ = QList<Target>{};
        emit self->changed();
        transfer_util::readFailed(std::current_exception());
    }
}

void SendSheetState::applyTargets(QList<Target> targets, bool first) {
    // A single branch is picked at once on opening: one target with id 7 sets toShopId_ to 7, two
    // targets leave it unset. After a reload the user must tap even a lone branch, since the
    // previous choice was just refused.
    if (first && targets.size() == 1 && targets.first().id) toShopId_ = targets.first().id;
    targets_ = std::move(targets);
    emit changed();
}

// Sends the transfer and settles the uid, the toast and the sheet according to the answer. Toasts,
// and the stock reload if the state is still there, happen even if the sheet closed meanwhile; the
// state is changed only while it is alive and open.
QCoro::Task<void> SendSheetState::send() {
    if (sending_ || !toShopId_ || lines_.isEmpty()) co_return;
    // Everything the request needs is copied into locals before the wait, because the state may be
    // gone when it resumes.
    const Json items = transferItems(lines_);
    const int64_t to = *toShopId_;
    const QString signature = transferSignature(to, items);
    const QString note = note_.trimmed();
    // Set before the first suspension, so a second tap returns at the guard above instead of
    // starting another request.
    sending_ = true;
    emit changed();
    QPointer<SendSheetState> self(this);
    const QString uid = transferUid(signature);
    std::exception_ptr error;
    try {
        QCoro::Task<TransferDetail> req = Api::sendTransfer(uid, items, note, to);
        const TransferDetail answer = co_await std::move(req);
        // The server has answered for this uid. Dropping it makes a later transfer with identical
        // lines a new one rather than a repeat.
        forgetTransferUid();
        const TransferRow row = answer.transfer();
        // A duplicate means an earlier attempt had already got through. If it has since left
        // pending, its number and present status are shown; if it is still pending, the user sees
        // the ordinary success message.
        if (answer.duplicate() && row.status() != QLatin1String("pending")) {
            // Any status other than accepted or rejected is shown as cancelled.
            const QString status = row.status() == QLatin1String("accepted")   ? tt("trStAccepted")
                                   : row.status() == QLatin1String("rejected") ? tt("trStRejected")
                                                                               : tt("trStCancelled");
            Toast::info(tt("trAlreadySent"), QStringLiteral("#") + QString::number(row.id()) + QStringLiteral(" · ") + status);
        } else {
            Toast::success(tt("trSent"), row.toName());
        }
        if (self && self->open_) {
            // Cleared before onSent, which closes the route, because the guard set in
            // showSendSheet refuses a pop while sending() is true.
            self->sending_ = false;
            if (self->onSent) self->onSent();
        }
        co_return;
    } catch (const std::exception&) {
        error = std::current_exception();
    }
    // The reload may outlive the sheet: the stock screen owns it.
    const std::function<void()> reload = self ? self->reload_ : std::function<void()>();
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        // A 4xx status is a definite refusal, so the next attempt gets a new uid. With no status
        // or a 5xx the transfer may have been recorded: a lost connection keeps the uid, a 409
        // drops it.
        if (e.status && *e.status >= 400 && *e.status <= 499) forgetTransferUid();
        const QString code = e.code.value_or(QString());
        const Json itemsOf = json::asMapList(at(e.details, "items"));
        if (code == QLatin1String("insufficient_stock")) {
            QStringList parts;
            for (const Json& it : itemsOf) {
                const Json& stock = at(it, "stock");
                // Each short product is listed with the stock the server reports; a missing or
                // non-numeric stock reads as 0.
                parts << json::asStr(at(it, "name")).value_or(QString()) + QStringLiteral(": ") +
                             units::qtyText(stock.is_number() ? stock.get<double>() : 0.0);
            }
            Toast::fail(tt("trStockShort"), parts.join(QStringLiteral(", ")));
            // The refusal shows that the stock on the screen behind is out of date.
            if (reload) reload();
        } else if (code == QLatin1String("in_stocktake")) {
            QStringList names;
            for (const Json& it : itemsOf) names << json::asStr(at(it, "name")).value_or(QString());
            Toast::fail(api::errorText(&e), names.join(QStringLiteral(", ")));
        } else if (code == QLatin1String("product_not_found")) {
            Toast::fail(tt("trProductGone"));
            if (reload) reload();
        } else if (code == QLatin1String("target_unavailable")) {
            Toast::fail(api::errorText(&e));
            if (self && self->open_) {
                // The refused branch is unpicked before the list is read again, so a retry can't
                // go to it without a new tap.
                self->toShopId_.reset();
                async::detach(self->loadTargets(false), QStringLiteral("transfer targets"));
            }
        } else {
            toast::actionFailed(e, tt("trSendFailed"));
        }
    } catch (const std::exception& e) {
        toast::actionFailed(e, tt("trSendFailed"));
    }
    if (self && self->open_) {
        // Reached after each failure kind; clearing the flag and emitting changed brings back the
        // pills, the note field and the button.
        self->sending_ = false;
        emit self->changed();
    }
}

// ---- the view ----------------------------------------------------------------------------------

SendSheetBody::SendSheetBody(QList<PickLine> lines, std::function<void()> reload, QWidget* sheet, QWidget* parent)
    : QWidget(parent), state_(new SendSheetState(std::move(lines), std::move(reload), this)) {
    // The state is a child of this widget and dies with it. The picked lines are laid out once
    // here, since they don't change while the sheet is open; targets, note and button are
    // refreshed by sync.
    setObjectName(QStringLiteral("sendSheet"));
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);

    auto* caption = new DsElidedText(tt("trTarget"), DsType::text(13, {.color = t.muted, .weight = 600}));
    caption->setObjectName(QStringLiteral("sendTargetCaption"));
    col->addWidget(caption);

    targetsHost_ = new QWidget;
    targetsHost_->setObjectName(QStringLiteral("sendTargets"));
    targetsLay_ = new QVBoxLayout(targetsHost_);
    targetsLay_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(targetsHost_);

    auto* inner = new QWidget;
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(theme::space::lg, theme::space::xxs, theme::space::lg, theme::space::xxs);
    rows->setSpacing(0);
    const QList<PickLine>& picked = state_->lines();
    for (int i = 0; i < picked.size(); ++i) {
        const PickLine& l = picked.at(i);
        if (i > 0) {
            auto* rule = new QFrame;
            rule->setFixedHeight(1);
            rule->setStyleSheet(QStringLiteral("background:%1;").arg(t.line.name(QColor::HexArgb)));
            rows->addWidget(rule);
        }
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("sendLine"));
        auto* lr = new QHBoxLayout(line);
        lr->setContentsMargins(0, theme::space::md, 0, theme::space::md);
        lr->setSpacing(theme::space::base);
        auto* name = new DsElidedText(l.product.name(), DsType::text(15, {.color = t.text, .weight = 500}));
        name->setObjectName(QStringLiteral("sendLineName"));
        name->setMaxLines(2);
        lr->addWidget(name, 1, Qt::AlignVCenter);
        auto* qty = new DsElidedText(units::qtyWithUnit(l.qty, l.product.s("unit", QStringLiteral("dona"))),
                                     DsType::text(15, {.color = t.text, .weight = 600}).withTabularFigures());
        qty->setObjectName(QStringLiteral("sendLineQty"));
        qty->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lr->addWidget(qty, 0, Qt::AlignVCenter);
        rows->addWidget(line);
    }
    auto* linesCard = new DsCard;
    linesCard->setRadius(16);
    linesCard->setPadding(0);
    linesCard->setBorder(t.line, 1);
    linesCard->setChild(new LinesBox(inner));
    col->addWidget(linesCard);

    note_ = new InputBox;
    note_->setObjectName(QStringLiteral("sendNote"));
    note_->setFloatingLabel(tt("trNotePh"));
    // The same limit as in setNote, so the field and the state hold the same text and sync has
    // nothing to write back.
    note_->edit()->setMaxLength(kNoteMax);
    connect(note_->edit(), &QLineEdit::textChanged, this, [this](const QString& text) { state_->setNote(text); });
    col->addWidget(note_);

    actions_ = new QWidget;
    actions_->setObjectName(QStringLiteral("sendActions"));
    auto* act = new QVBoxLayout(actions_);
    act->setContentsMargins(0, 0, 0, 0);
    act->setSpacing(theme::space::sm);
    send_ = new DsButton(tt("trSendBtn"));
    send_->setObjectName(QStringLiteral("sendButton"));
    send_->setIcon(QStringLiteral("send"));
    send_->setExpand(true);
    act->addWidget(send_);
    auto* hint = new DsElidedText(tt("trSendHint"), DsType::text(12, {.color = t.muted}));
    hint->setObjectName(QStringLiteral("sendHint"));
    hint->setMaxLines(3);
    act->addWidget(hint);
    col->addWidget(actions_);
    // Without a sheet the actions simply stay at the end of the column.
    if (sheet) sheets::pinActions(sheet, actions_);

    connect(state_, &SendSheetState::changed, this, &SendSheetBody::sync);
    // The first call draws the loading state, as the targets are requested only after the sheet is
    // built.
    sync();
}

// Brings the widgets in line with the state and can be called at any time. The target area is
// rebuilt only when its key changes, so other updates leave the pills and their running glow
// alone.
void SendSheetBody::sync() {
    QString key;
    if (!state_->targets()) key = QStringLiteral("loading");
    else {
        key = QStringLiteral("%1|%2|").arg(state_->sending()).arg(state_->toShopId().value_or(-1));
        // Holds whatever the pills show: a main branch 3 named A and a branch 5 named B add
        // "3A*5B,". The sending flag is in the key as well, because pills built during a request
        // get no tap action.
        for (const Target& t : *state_->targets()) key += QString::number(t.id.value_or(-1)) + t.name + QLatin1Char(t.isMain ? '*' : ',');
    }
    if (key != builtKey_) {
        builtKey_ = key;
        rebuildTargets();
    }
    // Setting equal text would still move the cursor to the end, so the field is written only when
    // it differs.
    if (note_->edit()->text() != state_->note()) note_->edit()->setText(state_->note());
    note_->setEnabled(!state_->sending());
    send_->setLabel(state_->buttonLabel());
    send_->setLoading(state_->sending());
    // While sending, neither branch runs and the earlier tap action stays; a tap then ends at the
    // guard in send().
    if (state_->canSend() && !state_->sending()) {
        QPointer<SendSheetState> st(state_);
        send_->setOnTap([st] {
            if (st) async::detach(st->send(), QStringLiteral("transfer send"));
        });
    } else if (!state_->sending()) {
        send_->setOnTap({});
    }
    // Banner, skeleton and wrapped pills differ in height, so the route has to be measured again.
    if (Navigator* n = Navigator::of(this)) n->relayout();
}

void SendSheetBody::rebuildTargets() {
    ds::clearLayout(targetsLay_);
    const std::optional<QList<Target>>& targets = state_->targets();
    // An unset list means still loading; a loaded but empty one means there is nowhere to send.
    if (!targets) {
        auto* bar = new DsSkeleton(std::nullopt, 44, 22);
        bar->setObjectName(QStringLiteral("sendTargetsLoading"));
        targetsLay_->addWidget(bar);
    } else if (targets->isEmpty()) {
        DsBanner::Opts o;
        o.tone = QStringLiteral("warn");
        auto* banner = new DsBanner(tt("trNoTargets"), o);
        banner->setObjectName(QStringLiteral("sendNoTargets"));
        targetsLay_->addWidget(banner);
    } else {
        auto* wrap = new QWidget;
        auto* flow = new FlowLayout(wrap, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const Target& target : *targets) flow->addWidget(pill(target));
        targetsLay_->addWidget(wrap);
    }
    // Qt shows widgets added to a visible parent only later, and layouts skip hidden ones. Showing
    // them now lets the relayout at the end of sync count their height.
    if (isVisible())
        for (QWidget* w : targetsHost_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->show();
}

QWidget* SendSheetBody::pill(const Target& target) {
    // The id is checked first because two unset ids compare equal, which would mark a row without
    // an id as chosen when nothing is picked.
    const bool chosen = target.id && target.id == state_->toShopId();
    QString label = target.name;
    if (target.isMain) label += QStringLiteral(" · ") + tt("trMainShop");
    auto* p = new TargetPill(label, chosen);
    p->setObjectName(QStringLiteral("sendTarget-%1").arg(target.id.value_or(0)));
    p->setProperty("chosen", chosen);
    if (!state_->sending() && target.id) {
        QPointer<SendSheetState> st(state_);
        // Copied, because the target belongs to a list that a reload replaces while the tap action
        // may still exist.
        const int64_t id = *target.id;
        p->setOnTap([st, id] {
            if (st) st->choose(id);
        });
    }
    if (!chosen) return p;
    // The chosen pill is returned inside its glow, so the widget in the flow is the wrapper; the
    // pill itself keeps the plain object name.
    auto* breath = new BreathKf(p, {.radius = theme::radius::x5l});
    breath->setObjectName(p->objectName() + QStringLiteral("-glow"));
    return breath;
}

// ---- the sheet ---------------------------------------------------------------------------------

QCoro::Task<bool> showSendSheet(QWidget* context, QList<PickLine> lines, std::function<void()> reload) {
    // Completes when the route closes. The result is true only if onSent closed it after a
    // successful send.
    QPointer<SendSheetBody> body;
    sheets::SheetOpts opts;
    opts.title = tt("trSendTitle");
    opts.subtitle = i18n::t(QStringLiteral("trSendSub"), {{QStringLiteral("n"), QString::number(lines.size())}});
    // The builder reports the new body through the reference. The code after openSheet relies on
    // that to reach the state, and skips its wiring if no body was made.
    Route* r = sheets::openSheet(context, [&body, lines, reload](QWidget* sheet) -> QWidget* {
        auto* b = new SendSheetBody(lines, reload, sheet);
        body = b;
        return b;
    }, opts);
    if (!r) co_return false;
    r->setObjectName(QStringLiteral("sendSheetRoute"));
    QPointer<SendSheetState> state = body ? body->state() : nullptr;
    // No closing while the request is on its way.
    r->setWillPop([state] { return !(state && state->sending()); });
    // Shared ownership keeps the result readable after the route itself is gone.
    std::shared_ptr<RouteState> st = r->state();
    if (state) {
        QPointer<SendSheetBody> view = body;
        // The route is looked up again at the time of closing and must still be open, so a sheet
        // already on its way out is not closed twice.
        state->onSent = [view] {
            if (!view) return;
            if (Navigator* n = Navigator::of(view))
                if (Route* own = n->routeOf(view); own && own->isOpen()) n->close(own, QVariant(true));
        };
        // Started apart from this coroutine, so the sheet is on screen with its skeleton while the
        // targets load.
        async::detach(state->loadTargets(true), QStringLiteral("transfer targets"));
    }
    RouteAwaiter closed{st.get()};
    co_await closed;
    if (state) state->markClosed();
    // A sheet dismissed without a value counts as not sent.
    co_return Navigator::valueAs<bool>(st->value).value_or(false);
}

} // namespace send_sheet
