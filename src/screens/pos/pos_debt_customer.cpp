/*
 * Runs the choice of a debtor as a state object and a view that redraws from it. Keypad keys, row
 * taps and the loaded customer list change the state, which emits changed(), and the view answers
 * by setting the phone text and building its right column anew. The matches, the pick, the limit
 * figures and the warning are not stored but worked out on demand from the customer list, the
 * typed digits and the selected index. Confirming emits done(), the view closes its dialog route
 * with that value, and showPosDebtCustomer() hands it to its caller.
 */
#include "screens/pos/pos_debt_customer.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace pos_ui;
using namespace std::chrono_literals;

namespace {

// The literals hold Cyrillic and are UTF-8 bytes, so they are decoded explicitly before i18n::tx
// gets the pair, Uzbek first and Russian second.
QString dtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

QString debtSum() { return dtx("so'm", "сум"); }

// Balances and limits are doubles, so they are rounded to whole units before grouping: 12499.6 is
// shown as 12500, with the group separators added.
QString debtGrouped(double v) { return i18n::group(std::round(v)); }

// The first letters of the first two words, upper-cased ("?" for a blank name).
QString debtInitials(const QString& name) {
    // Runs of spaces count as one break and empty parts are dropped, so a blank name gives no
    // words at all and falls through to the "?" below.
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString out;
    for (const QString& w : words.mid(0, 2)) {
        // A letter is taken as a whole grapheme, so one made of several QChars, such as a base
        // letter with a combining mark, is not cut in half. If no boundary is found, one QChar is
        // taken.
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, w);
        const qsizetype end = f.toNextBoundary();
        out += w.left(end > 0 ? end : 1);
    }
    return out.isEmpty() ? QStringLiteral("?") : out.toUpper();
}

// A dot in a ping ring of the tone.
QWidget* debtDot(const QString& tone) {
    // The colour is read once, when the dot is built, and copied into the painter; the right
    // column is built anew on each change, and the dot with it.
    const QColor c = tk().tone(tone).fg;
    auto* dot = new PaintedBox([c](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(r);
    });
    dot->setFixedSize(10, 10);
    return new PingRing(dot, PingRing::Opts{.tone = tone, .spread = 10, .period = 1600ms, .radius = std::nullopt,
                                            .active = true, .color = c, .alpha = 0.55});
}

} // namespace

// ---- the state ---------------------------------------------------------------------------------

PosDebtCustomerState::PosDebtCustomerState(int64_t total, int64_t paid, const QString& storedPhone, QObject* parent)
    : QObject(parent), total_(total), paid_(paid), ph_(format::phoneDigits(storedPhone)) {}

// The state can be destroyed while the request is running, because it belongs to the view. After
// the await, members are reached only through the QPointer, never through this.
QCoro::Task<void> PosDebtCustomerState::load() {
    QPointer<PosDebtCustomerState> self(this);
    try {
        QCoro::Task<QList<Customer>> asked = Api::customers();
        QList<Customer> rows = co_await std::move(asked);
        if (self) self->setCustomers(std::move(rows));
    } catch (...) {
        // Said even when the picker has closed meanwhile.
        toast::loadFailed(std::current_exception());
        // A failure also counts as loaded: the status line leaves its spinner, and the cashier can
        // still type nine digits and name a new customer.
        if (self) {
            self->loaded_ = true;
            emit self->changed();
        }
    }
}

// Replaces the whole list and ends the loading state. Digits typed before the answer came are
// kept, and the next list() call applies them to the new customers.
void PosDebtCustomerState::setCustomers(QList<Customer> customers) {
    customers_ = std::move(customers);
    loaded_ = true;
    emit changed();
}

void PosDebtCustomerState::key(const QString& k) {
    // Another key gives another set of matches, so an index kept from the old set would point at a
    // different customer.
    selected_ = 0;
    // "del" on an empty number chops nothing. Any other key is appended as it stands and the
    // result is cut to kDigits: eight digits and "00" make ten, of which the first nine stay, so
    // only one zero is added.
    if (k == QLatin1String("del")) ph_.chop(ph_.isEmpty() ? 0 : 1);
    else ph_ = (ph_ + k).left(kDigits);
    emit changed();
}

// Only a negative index is refused here. One past the end is stored as given, and pickedIndex()
// and picked() clamp it when they read it.
void PosDebtCustomerState::pick(int index) {
    if (index < 0) return;
    selected_ = index;
    emit changed();
}

// Filters afresh on each call and keeps the order in which the customers were loaded. Callers that
// need several facts about the same matches should hold on to one result, as rebuildRight() does.
QList<Customer> PosDebtCustomerState::list() const {
    QList<Customer> out;
    for (const Customer& c : customers_) {
        // A phone without a digit (a malformed row) is no phone.
        const QString digits = format::phoneDigits(c.s("phone"));
        // Every string starts with an empty one, so before the first digit is typed the first
        // customers that have a phone are listed, and the first of them is already picked.
        if (digits.isEmpty() || !digits.startsWith(ph_)) continue;
        out << c;
        if (out.size() == kMaxMatches) break;
    }
    return out;
}

// With two matches and a selected_ of 3 the result is 1, the last row. The clamp must stay the
// same as in picked(), or the lit row and the confirmed customer would differ.
int PosDebtCustomerState::pickedIndex() const {
    const qsizetype n = list().size();
    return n == 0 ? -1 : int(std::min<qsizetype>(selected_, n - 1));
}

std::optional<Customer> PosDebtCustomerState::picked() const {
    const QList<Customer> l = list();
    if (l.isEmpty()) return std::nullopt;
    return l[std::min<qsizetype>(selected_, l.size() - 1)];
}

// A payment above the total leaves no debt instead of a negative one: a total of 50000 with 60000
// paid gives 0.
int64_t PosDebtCustomerState::newDebt() const { return std::max<int64_t>(0, total_ - paid_); }

// Gives 0 without a pick, so the sums in overLimit() and fill() need no optional; those two test
// for the pick themselves.
double PosDebtCustomerState::balance() const {
    const auto c = picked();
    return c ? c->n("balance") : 0;
}

double PosDebtCustomerState::limit() const {
    const auto c = picked();
    return c ? c->creditLimit() : 0;
}

bool PosDebtCustomerState::blocked() const {
    const auto c = picked();
    return c && c->isBlocked();
}

// A limit of 0 or less means that no limit is set. Reaching the limit exactly is still within it:
// a balance of 300000 and a new debt of 200000 against a limit of 500000 give no warning, while a
// new debt of 200001 does.
bool PosDebtCustomerState::overLimit() const {
    return picked() && limit() > 0 && balance() + double(newDebt()) > limit();
}

// The early return also keeps the division away from a zero limit. A balance of 300000 with 100000
// of new debt and a limit of 500000 fills 0.8 of the bar; past the limit it stays at 1.0, and a
// negative sum gives 0.
double PosDebtCustomerState::fill() const {
    if (!picked() || limit() <= 0) return 0;
    return std::clamp((balance() + double(newDebt())) / limit(), 0.0, 1.0);
}

// Drops the first five characters, the length of "+998 ", which refresh() puts back in front. A
// formatted text shorter than six has nothing after that prefix.
QString PosDebtCustomerState::phoneText() const {
    const QString f = format::formatPhone(ph_);
    return f.size() < 6 ? QStringLiteral("…") : f.mid(5);
}

// Names what the button will do, along the same branches as confirm(). A warning changes only the
// wording, since canConfirm() does not look at it. The text asking for the phone appears exactly
// when canConfirm() is false.
QString PosDebtCustomerState::confirmText() const {
    const auto c = picked();
    if (!c)
        return nineDigits() ? dtx("Ismini yozish va qarzga", "Ввести имя и в долг")
                            : dtx("Avval telefon raqamini kiriting", "Сначала введите телефон");
    if (warning()) return dtx("Baribir qarzga yozish", "Всё равно в долг");
    return c->s("name") + QStringLiteral(" — ") + dtx("qarzga yozish", "записать в долг");
}

QString PosDebtCustomerState::limitTitle() const {
    if (!picked()) return dtx("Mijoz tanlanmagan", "Клиент не выбран");
    // The block is tested before the limit, so a customer who is both blocked and over the limit
    // gets the line about the block.
    if (blocked()) return dtx("Bu mijozga qarz berish to'xtatilgan", "Долг этому клиенту запрещён");
    if (overLimit()) return dtx("Qarz limitidan oshadi", "Превысит лимит долга");
    return dtx("Limit ichida", "В пределах лимита");
}

QString PosDebtCustomerState::limitFigures() const {
    if (!picked()) return {};
    // This is the debt before the sale, while the bar from fill() already includes the new debt,
    // so the bar can stand higher than these figures suggest.
    const QString debt = dtx("hozirgi qarz", "текущий долг") + QLatin1Char(' ') + debtGrouped(balance());
    if (limit() > 0) return dtx("Limit", "Лимит") + QLatin1Char(' ') + debtGrouped(limit()) + QStringLiteral(", ") + debt;
    return debt;
}

// Judges the customer's record alone: a block outranks an open debt, and the debt of the current
// sale does not count. A row can therefore be "warn" while the limit card already shows the limit
// passed.
QString PosDebtCustomerState::rowStatus(const Customer& c, QString* tone) {
    auto set = [tone](const char* t) {
        if (tone) *tone = QString::fromLatin1(t);
    };
    if (c.isBlocked()) {
        set("bad");
        return dtx("Bu mijozga qarz berish to'xtatilgan", "Долг этому клиенту запрещён");
    }
    if (c.n("balance") > 0) {
        set("warn");
        return dtx("Bu mijozning ochiq qarzi", "Открытый долг");
    }
    set("ok");
    return dtx("Ochiq qarzi yo'q", "Долгов нет");
}

QCoro::Task<void> PosDebtCustomerState::confirm(QWidget* context) {
    // While the name prompt is open, a second call ends here, so two prompts cannot stack up and
    // done() cannot come twice from them.
    if (asking_) co_return;
    // A match wins over the typed digits, even with fewer than nine of them: after typing "90" the
    // picked customer can be confirmed at once, with no name asked.
    if (const auto c = picked()) {
        PosDebtCustomer out;
        // A row without a real id is sold to by its name and phone: an id of 0 names no customer.
        if (const int64_t id = c->id(); id > 0) out.id = id;
        out.name = c->s("name");
        const QString phone = c->s("phone");
        out.phone = format::phoneDigits(phone.isEmpty() ? ph_ : phone);
        emit done(out);
        co_return;
    }
    // The view gives its button no handler in this case; the check here keeps the rule for any
    // other caller of confirm().
    if (!nineDigits()) {
        Toast::error(i18n::t(QStringLiteral("phoneRequired")));
        co_return;
    }
    QPointer<PosDebtCustomerState> self(this);
    const QString label = i18n::t(QStringLiteral("customerName"));
    asking_ = true;
    QCoro::Task<std::optional<QString>> asked = sheets::promptDialog(context, label, label);
    const std::optional<QString> typed = co_await std::move(asked);
    // The dialog, and the state with it, may have gone while the prompt was open; then there is
    // nobody left to tell and no member may be touched.
    if (!self) co_return;
    // Cleared before the name is checked, so that after a blank answer the cashier can press
    // confirm again.
    self->asking_ = false;
    // A dismissed prompt and a name of spaces both become an empty string here and are refused
    // alike.
    const QString name = typed.value_or(QString()).trimmed();
    if (name.isEmpty()) {
        Toast::error(i18n::t(QStringLiteral("debtNeedsCustomer")));
        co_return;
    }
    // No id marks a new customer. Exactly nine digits were required above, before the name was
    // asked.
    emit self->done(PosDebtCustomer{std::nullopt, name, self->ph_});
}

// ---- the view ----------------------------------------------------------------------------------

PosDebtCustomerView::PosDebtCustomerView(PosDebtCustomerState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("posDebtDialog"));
    // The state now dies with the view. That is what clears the QPointers held by load() and
    // confirm() when the dialog closes.
    state_->setParent(this);
    const AppTokens& t = tk();
    auto* col = pos_ui::posColumn(this);

    const QString subtitle = dtx("Jami", "Итого") + QLatin1Char(' ') + i18n::group(double(state_->total())) +
                             QLatin1Char(' ') + debtSum() + QStringLiteral(" · ") +
                             dtx("Mijoz ismi qarz daftariga yoziladi", "Имя клиента запишется в долговую книгу");
    auto* head = new PosDialogHead(icons::person, t.warnSoft, t.warnStrong,
                                   dtx("Mijoz tanlash — qarzga", "Выбор клиента — в долг"), subtitle);
    head->setObjectName(QStringLiteral("posDebtHead"));
    col->addWidget(head);
    col->addSpacing(theme::space::xxl);

    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xxl);
    row->addWidget(leftColumn(), 0, Qt::AlignTop);
    auto* right = new QWidget;
    rightLay_ = pos_ui::posColumn(right);
    row->addWidget(right, 1, Qt::AlignTop);
    col->addLayout(row);

    connect(state_, &PosDebtCustomerState::changed, this, [this] { refresh(); });
    QPointer<PosDebtCustomerView> self(this);
    // The result travels as a QVariant, which is why PosDebtCustomer is declared as a metatype. If
    // the view is in no navigator or has no route there, nothing is closed.
    connect(state_, &PosDebtCustomerState::done, this, [self](const PosDebtCustomer& c) {
        if (!self) return;
        if (Navigator* nav = Navigator::of(self))
            if (Route* r = nav->routeOf(self)) nav->close(r, QVariant::fromValue(c));
    });
    // The first drawing is made here, without waiting for a signal: the customers are not loaded
    // yet, so the right column starts with the spinner.
    refresh();
}

// Built once and kept for the life of the view. Later changes reach only phone_, whose text
// refresh() sets, so the keypad is not replaced under the finger that is pressing it.
QWidget* PosDebtCustomerView::leftColumn() {
    const AppTokens& t = tk();
    auto* left = new QWidget;
    left->setFixedWidth(kLeftWidth);
    auto* col = pos_ui::posColumn(left, {}, 14);

    auto* box = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        pos_ui::posFill(p, r, 20, tt.surface, tt.accent, 2);
    });
    box->setObjectName(QStringLiteral("posDebtPhoneBox"));
    auto* bc = pos_ui::posColumn(box, QMargins(18, 14, 18, 14), 6);
    bc->addWidget(new PosLabel(dtx("Qarzdorning telefoni", "Телефон должника"), posText(t.muted, 14, {.weight = 700})));
    DsTextStyle mono = DsType::mono(t.text, 25, 0.04, 700);
    phone_ = new PosLabel(QString(), mono);
    phone_->setObjectName(QStringLiteral("posDebtPhone"));
    bc->addWidget(phone_);
    col->addWidget(box);

    QPointer<PosDebtCustomerView> self(this);
    auto* pad = new PosKeypad([self](const QString& k) { if (self) self->state_->key(k); }, 60, QStringLiteral("00"));
    pad->setObjectName(QStringLiteral("posDebtKeypad"));
    col->addWidget(pad);

    auto* hint = new QWidget;
    auto* hr = pos_ui::posRow(hint, {}, 10);
    hr->addWidget(new PosIcon(icons::phone, 18, t.muted), 0, Qt::AlignTop);
    auto* hintText = new PosLabel(dtx("Qarzni eslatish kerak bo'lganda shu raqamga o'zingiz qo'ng'iroq qilasiz",
                                      "По этому номеру вы напомните о долге"),
                                  posText(t.muted, 13), 3, Qt::AlignLeft | Qt::AlignTop);
    hintText->setObjectName(QStringLiteral("posDebtHint"));
    hr->addWidget(hintText, 1);
    col->addWidget(hint);
    return left;
}

void PosDebtCustomerView::refresh() {
    phone_->setText(QStringLiteral("+998 ") + state_->phoneText());
    rebuildRight();
}

// Throws the old column away and builds a new one from the state on every change. The painters and
// labels below may therefore keep plain copies of values: the next change replaces them together
// with their widgets.
void PosDebtCustomerView::rebuildRight() {
    if (rightBody_) {
        // Out of the tree at once, deleted later: the tap that got us here may be inside it.
        rightBody_->hide();
        rightLay_->removeWidget(rightBody_);
        rightBody_->setParent(nullptr);
        rightBody_->deleteLater();
    }
    const AppTokens& t = tk();
    rightBody_ = new QWidget;
    auto* col = pos_ui::posColumn(rightBody_, {}, 12);
    rightLay_->addWidget(rightBody_);
    // The destructor runs when the function returns, so the body is shown only after all its
    // children are in place. A child hidden explicitly, such as the empty figures label, stays
    // hidden.
    struct ShowWhenBuilt {
        QWidget* w;
        ~ShowWhenBuilt() { w->show(); }
    } showWhenBuilt{rightBody_};
    QPointer<PosDebtCustomerView> self(this);
    // The matches and the picked index are read together, with no change to the state in between,
    // so pickedAt is a valid row of this list or -1 when it is empty.
    const QList<Customer> matches = state_->list();
    const int pickedAt = state_->pickedIndex();

    // Status line.
    auto* status = new QWidget;
    auto* sr = pos_ui::posRow(status, QMargins(4, 0, 0, 0), 10);
    const bool found = !matches.isEmpty();
    const ToneColors tone = t.tone(found ? QStringLiteral("ok") : QStringLiteral("warn"));
    QString statusText;
    QColor statusColor = tone.strong;
    // Loading is tested first, because until the answer comes the list is empty and would
    // otherwise be announced as a new customer.
    if (!state_->loaded()) {
        sr->addWidget(new PosSpinner(18, 2.4, t.accent), 0, Qt::AlignVCenter);
        statusText = i18n::t(QStringLiteral("loading"));
        statusColor = t.muted;
    } else {
        sr->addWidget(debtDot(found ? QStringLiteral("ok") : QStringLiteral("warn")), 0, Qt::AlignVCenter);
        statusText = found ? dtx("Bu mijoz bazada bor", "Клиент есть в базе") + QStringLiteral(" · ") +
                                 QString::number(matches.size()) + QLatin1Char(' ') + dtx("ta mos keldi", "совпад.")
                           : dtx("Yangi mijoz — ismini yozing", "Новый клиент — введите имя");
    }
    auto* statusLabel = new PosLabel(statusText, posText(statusColor, 15, {.weight = 700}));
    statusLabel->setObjectName(QStringLiteral("posDebtStatus"));
    sr->addWidget(statusLabel, 1);
    col->addWidget(status);

    // Match rows.
    for (int i = 0; i < matches.size(); ++i) {
        const Customer& c = matches[i];
        const bool on = i == pickedAt;
        auto* face = new PaintedBox([this, on](QPainter& p, const QRectF& r) {
            const AppTokens& tt = tk(this);
            pos_ui::posFill(p, r, 18, on ? tt.accentSoft : tt.surface2, on ? tt.accent : QColor(Qt::transparent), 2);
        });
        face->setFixedHeight(kRowHeight);
        auto* fr = pos_ui::posRow(face, QMargins(14, 0, 16, 0), 12);
        // The initials are copied into the avatar's painter, since painting happens after this
        // function has returned and the local list of matches is gone.
        const QString initials = debtInitials(c.s("name"));
        auto* avatar = new PaintedBox([this, on, initials](QPainter& p, const QRectF& r) {
            const AppTokens& tt = tk(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(on ? tt.accent : tt.surface);
            p.drawEllipse(r);
            p.setPen(on ? QColor(Qt::white) : tt.text);
            p.setFont(DsType::font(15, 700));
            p.drawText(r, Qt::AlignCenter, initials);
        });
        avatar->setFixedSize(44, 44);
        fr->addWidget(avatar, 0, Qt::AlignVCenter);
        auto* names = new QVBoxLayout;
        names->setSpacing(theme::space::hair);
        auto* name = new PosLabel(c.s("name"), posText(t.text, 16, {.weight = 700}));
        name->setObjectName(QStringLiteral("posDebtRowName"));
        names->addWidget(name);
        names->addWidget(new PosLabel(format::formatPhone(c.s("phone")), posText(t.muted, 14)));
        fr->addLayout(names, 1);
        QString rowTone;
        const QString st = PosDebtCustomerState::rowStatus(c, &rowTone);
        const ToneColors rt = t.tone(rowTone);
        auto* figures = new QVBoxLayout;
        figures->setSpacing(theme::space::hair);
        auto* stLabel = new PosLabel(st, posText(rt.strong, 12, {.weight = 600}), 1, Qt::AlignRight | Qt::AlignVCenter);
        stLabel->setObjectName(QStringLiteral("posDebtRowStatus"));
        figures->addWidget(stLabel);
        auto* amount = new PosLabel(debtGrouped(c.n("balance")) + QLatin1Char(' ') + debtSum(),
                                    posText(rowTone == QLatin1String("ok") ? t.text : rt.strong, 16, {.weight = 800}), 1,
                                    Qt::AlignRight | Qt::AlignVCenter);
        // The amount may not shrink below its full text, so on a tight row the name column, which
        // has the stretch, gives way instead.
        amount->setMinimumWidth(amount->sizeHint().width());
        figures->addWidget(amount);
        fr->addLayout(figures);

        QWidget* body = face;
        if (on) body = new GlowPulse(PosGlows::qSel(), face, GlowPulse::Opts{.radius = theme::radius::x3l});
        // The index belongs to the matches as listed now. That is enough, because any key or load
        // that changes them also replaces these rows and their handlers.
        auto* tap = new PosTap(body, [self, i] { if (self) self->state_->pick(i); }, 0.98);
        tap->setObjectName(QStringLiteral("posDebtRow-") + QString::number(i));
        tap->setProperty("picked", on);
        col->addWidget(tap);
    }

    // Limit card.
    const bool warn = state_->warning();
    auto* card = new PaintedBox([this, warn](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        pos_ui::posFill(p, r, 18, warn ? tt.badSoft : tt.surface2, warn ? tt.bad : tt.line, 1);
    });
    card->setObjectName(QStringLiteral("posDebtLimit"));
    card->setProperty("warning", warn);
    auto* cc = pos_ui::posColumn(card, QMargins(16, 12, 16, 14), 10);
    auto* lr = new QHBoxLayout;
    lr->setSpacing(theme::space::base);
    auto* title = new PosLabel(state_->limitTitle(), posText(warn ? t.badStrong : t.text, 15, {.weight = 700}));
    title->setObjectName(QStringLiteral("posDebtLimitTitle"));
    // The state's line keeps its room; the figures wrap beside it on a narrow desk.
    title->setMinimumWidth(std::min(title->sizeHint().width(), 300));
    lr->addWidget(title, 0, Qt::AlignVCenter);
    const QString figuresText = state_->limitFigures();
    auto* figures = new PosLabel(figuresText, posText(warn ? t.badStrong : t.muted, 13, {.weight = 600}), 2,
                                 Qt::AlignRight | Qt::AlignVCenter);
    figures->setObjectName(QStringLiteral("posDebtLimitFigures"));
    figures->setVisible(!figuresText.isEmpty());
    lr->addWidget(figures, 1);
    cc->addLayout(lr);
    const double fill = state_->fill();
    auto* bar = new PaintedBox([this, fill, warn](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        p.setRenderHint(QPainter::Antialiasing);
        pos_ui::posFill(p, r, 4, tt.dark ? tt.bg : tt.line);
        // The filled part is a share of the bar's width: with a fill of 0.8 a bar 400 wide is
        // coloured over 320. At 0 only the track is drawn.
        if (fill > 0) pos_ui::posFill(p, QRectF(r.left(), r.top(), r.width() * fill, r.height()), 4, warn ? tt.bad : tt.ok);
    });
    bar->setObjectName(QStringLiteral("posDebtLimitBar"));
    bar->setProperty("fill", fill);
    bar->setFixedHeight(8);
    cc->addWidget(bar);
    col->addWidget(card);

    // Paid now and the new debt.
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(theme::space::base);
    // Makes one box with a caption over a value. The value label takes the box's object name with
    // "Value" added, so "posDebtNew" holds "posDebtNewValue".
    auto sumBox = [this](const QString& label, const QString& value, bool warnTone, const QString& name) {
        auto* b = new PaintedBox([this, warnTone](QPainter& p, const QRectF& r) {
            const AppTokens& tt = tk(this);
            pos_ui::posFill(p, r, 18, warnTone ? tt.warnSoft : tt.surface2);
        });
        b->setObjectName(name);
        const AppTokens& tt = tk();
        auto* bc = pos_ui::posColumn(b, QMargins(16, 12, 16, 12), 4);
        bc->addWidget(new PosLabel(label, posText(warnTone ? tt.warnStrong : tt.muted, 13, {.weight = 700})));
        auto* v = new PosLabel(value, posText(warnTone ? tt.warnStrong : tt.text, 20, {.weight = 800}));
        v->setObjectName(name + QStringLiteral("Value"));
        bc->addWidget(v);
        return b;
    };
    boxes->addWidget(sumBox(dtx("Mijoz hozir qancha berdi", "Клиент заплатил сейчас"),
                            i18n::group(double(state_->paid())) + QStringLiteral(" · ") + dtx("Naqd", "Наличные"), false,
                            QStringLiteral("posDebtPaid")),
                     1);
    boxes->addWidget(sumBox(dtx("Qarzga yoziladi", "Запишется в долг"),
                            i18n::group(double(state_->newDebt())) + QLatin1Char(' ') + debtSum(), true,
                            QStringLiteral("posDebtNew")),
                     1);
    col->addLayout(boxes);

    // The handler is set only for a picked match or nine typed digits. Each key rebuilds this
    // column, so the button gains or loses it as the number grows or shrinks.
    DsTap onConfirm;
    if (state_->canConfirm())
        onConfirm = [self] {
            // The coroutine is detached because a tap handler cannot await it. The view serves as
            // the context over which the name prompt opens.
            if (self) async::detach(self->state_->confirm(self), QStringLiteral("pos debt customer: confirm"));
        };
    auto* ok = new PosButton({.label = state_->confirmText(), .icon = icons::check, .onTap = onConfirm, .height = 60,
                              .fontSize = 18, .primary = true});
    ok->setObjectName(QStringLiteral("posDebtConfirm"));
    col->addWidget(ok);
}

namespace pos_debt_customer {

QCoro::Task<std::optional<PosDebtCustomer>> showPosDebtCustomer(QWidget* context, int64_t paidNow, QString phone,
                                                                int64_t total) {
    // The arguments are copied into the builder, so it does not depend on the caller's variables.
    auto build = [paidNow, phone, total](QWidget*) -> QWidget* {
        // The constructor takes the total first and the paid sum second, the reverse of this
        // function's parameters; both are int64_t, so the compiler would not notice a swap.
        auto* state = new PosDebtCustomerState(total, paidNow, phone);
        auto* view = new PosDebtCustomerView(state);
        // Started after the view exists, so the state already has its owner and the view is
        // connected to changed() before any answer can arrive.
        async::detach(state->load(), QStringLiteral("pos debt customer: customers"));
        return view;
    };
    QCoro::Task<std::optional<PosDebtCustomer>> shown =
        pos_dialog::showPosDialog<PosDebtCustomer>(context, build, PosDebtCustomerView::kWidth);
    std::optional<PosDebtCustomer> chosen = co_await std::move(shown);
    co_return chosen;
}

} // namespace pos_debt_customer
