/*
 * Turns the operations waiting in the outbox into a page where a person settles those that cannot
 * go out on their own. Free functions read each queued JSON object into an OpView and derive its
 * tone, notes and permitted actions from it, while the widgets draw those results.
 * PendingOpsPage::rebuild() runs once at construction and again on the signals of Net and Outbox;
 * it reads the queue afresh, splits it into two sections and keeps the rows whose signature is
 * unchanged. A button starts a detached coroutine that asks the person, checks that the page still
 * exists and then calls Outbox. These coroutines touch no row themselves, so rebuild() stays the
 * one place that changes the list.
 */
#include "shell/pending_page.h"

#include "core/api.h"
#include "core/async.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/net.h"
#include "core/offline.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/toast.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace std::chrono_literals;

namespace pending_page {

namespace {
// Counts the pages alive rather than holding a plain flag, so that a page
// going away never clears the mark of another one still open.
int& openFlag() {
    static int open = 0;
    return open;
}
// The two statuses that get action buttons and may bob. Any other status, an unknown one included,
// is treated as an operation that is still on its way.
bool needsPerson(const QString& status) {
    return status == QLatin1String("failed") || status == QLatin1String("unsure");
}
} // namespace

bool pageOpen() { return openFlag() > 0; }

// Both refusals come before the page is made: the constructor itself raises the open count, and a
// context without a navigator would leave a page that nobody shows.
QCoro::Task<void> openPendingOps(QWidget* context) {
    if (pageOpen()) co_return;
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    auto* page = new PendingOpsPage;
    const QString name = QStringLiteral("pendingOps");
    co_await nav->push(page, name);
}

// An unknown kind comes back unchanged, so the row shows the raw key instead of a blank.
QString kindName(const QString& kind) {
    struct Kind {
        const char* key;
        const char* uz;
        const char* ru;
    };
    // The static table keeps both languages and tx() picks one at each call, so the first language
    // used is not frozen in. The strings are UTF-8 bytes, hence fromUtf8 for the names and a
    // Latin-1 comparison for the plain keys.
    static const Kind kinds[] = {
        {"sale", "Savdo", "Продажа"},       {"debt", "Qarz", "Долг"},       {"payment", "To'lov", "Оплата"},
        {"customer", "Mijoz", "Клиент"},    {"expense", "Xarajat", "Расход"}, {"intake", "Kirim", "Приход"},
        {"return", "Qaytarish", "Возврат"},
    };
    for (const Kind& k : kinds)
        if (kind == QLatin1String(k.key)) return i18n::tx(QString::fromUtf8(k.uz), QString::fromUtf8(k.ru));
    return kind;
}

// Icon names do not depend on the language, so the finished map can be static. Kinds outside it
// fall back to the clock.
QString glyph(const QString& kind) {
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("sale"), QStringLiteral("cart")},         {QStringLiteral("debt"), QStringLiteral("note")},
        {QStringLiteral("payment"), QStringLiteral("banknote")},  {QStringLiteral("customer"), QStringLiteral("person")},
        {QStringLiteral("expense"), QStringLiteral("wallet")},    {QStringLiteral("intake"), QStringLiteral("arrowDown")},
        {QStringLiteral("return"), QStringLiteral("undo")},
    };
    return glyphs.value(kind, QStringLiteral("clock"));
}

// The last line takes "pending" and any status not tested above it, so a new status reads as
// waiting until it gets a branch here.
StatusLook statusOf(const QString& status) {
    if (status == QLatin1String("sending"))
        return {i18n::tx(QStringLiteral("Yuborilmoqda"), QStringLiteral("Отправляется")), QStringLiteral("accent")};
    if (status == QLatin1String("failed"))
        return {i18n::tx(QStringLiteral("Xato"), QStringLiteral("Ошибка")), QStringLiteral("bad")};
    if (status == QLatin1String("unsure"))
        return {i18n::tx(QStringLiteral("Noaniq"), QStringLiteral("Не ясно")), QStringLiteral("warn")};
    return {i18n::tx(QStringLiteral("Kutmoqda"), QStringLiteral("Ожидает")), QStringLiteral("accent")};
}

// Takes milliseconds since the epoch and shows local time without the year. An operation that
// carries no time arrives as 0, which in a UTC zone reads 01.01 00:00.
QString when(int64_t atMs) {
    return QDateTime::fromMSecsSinceEpoch(atMs).toLocalTime().toString(QStringLiteral("dd.MM HH:mm"));
}

// Here held is a part of problems, not an addition to it, and is shown apart from the rest. With
// waiting 2, problems 3 and held 2 the line reads "Kutmoqda: 2 · Xato / noaniq: 1 · Bog'liq: 2".
// Being offline outranks problems in the tone.
StripLook stripLook(bool offline, bool syncing, int waiting, int problems, int held) {
    StripLook s;
    s.tone = offline ? QStringLiteral("bad") : problems == 0 ? QStringLiteral("ok") : QStringLiteral("warn");
    s.icon = offline ? QStringLiteral("wifi_off") : QStringLiteral("wifi");
    s.fading = offline;
    s.title = offline ? i18n::tx(QStringLiteral("Internet yo'q"), QStringLiteral("Нет интернета"))
                      : i18n::tx(QStringLiteral("Internet bor"), QStringLiteral("Интернет есть"));
    // Limits held to the problems it belongs to, so that the difference below does not drop under
    // zero: held 5 with problems 3 becomes 3 and leaves 0. The inner max keeps the upper bound
    // from falling below the lower one, for which std::clamp is undefined.
    held = std::clamp(held, 0, std::max(problems, 0));
    s.counts = i18n::tx(QStringLiteral("Kutmoqda: "), QStringLiteral("Ожидает: ")) + QString::number(waiting) +
               QStringLiteral(" · ") + i18n::tx(QStringLiteral("Xato / noaniq: "), QStringLiteral("Ошибки: ")) +
               QString::number(problems - held);
    if (held > 0)
        s.counts += QStringLiteral(" · ") + i18n::tx(QStringLiteral("Bog'liq: "), QStringLiteral("Зависят: ")) +
                    QString::number(held);
    // Problems alone do not enable sending, since they need a decision first; at least one waiting
    // operation does. A replay already running disables it.
    s.sendEnabled = waiting >= 1 && !syncing;
    s.spinner = syncing;
    // During a replay the value stays 1.0 although sendEnabled is false; 0.5 is for the idle case
    // with nothing to send.
    s.sendOpacity = s.sendEnabled || syncing ? 1.0 : 0.5;
    return s;
}

// Whole days are rounded down: 2.9 gives no banner, 4.8 gives a title with 4.
std::optional<QString> ageBannerTitle(double ageDays) {
    // Written as a negated comparison so that a NaN age also gives no banner; a plain "less than"
    // test would let it through to the floor and the integer cast.
    if (!(ageDays >= 3.0)) return std::nullopt;
    const QString d = QString::number(static_cast<long long>(std::floor(ageDays)));
    return i18n::tx(d + QStringLiteral(" kundan beri yuborilmagan amallar bor"),
                    QStringLiteral("Есть операции, не отправленные ") + d + QStringLiteral(" дн."));
}

// The title goes by the oldest operation of all, this text by the age passed as sendable. If the
// oldest is 9 days old but the sendable age is 1, the last text is chosen. The 7 days are written
// out in the strings and not taken from Outbox::kMaxAgeDays, so changing that constant means
// editing the texts too.
QString ageBannerText(double sendableDays) {
    if (sendableDays > Outbox::kMaxAgeDays)
        return i18n::tx(QStringLiteral("Yangi oflayn amallar qabul qilinmaydi: navbatda 7 kundan eski amallar bor. "
                                       "Internetga ulanib, «Hozir yuborish»ni bosing."),
                        QStringLiteral("Новые офлайн-операции не принимаются: в очереди есть операции старше 7 дней. "
                                       "Подключитесь к интернету и нажмите «Отправить»."));
    // The test above is strict, so an age of exactly kMaxAgeDays still lands here.
    if (sendableDays >= 3.0)
        return i18n::tx(QStringLiteral("Oflayn ma'lumot 7 kungacha saqlanadi — internetga ulaning."),
                        QStringLiteral("Офлайн-данные хранятся до 7 дней — подключитесь к интернету."));
    // Only operations that wait on a person are old: reconnecting sends none of them.
    return i18n::tx(QStringLiteral("Bu amallar o'zi yuborilmaydi — quyida har birini hal qiling: qayta yuboring, serverda "
                                   "borligini tasdiqlang yoki o'chiring."),
                    QStringLiteral("Сами они не отправятся — решите по каждой ниже: отправьте снова, подтвердите, что она "
                                   "есть на сервере, или удалите."));
}

// Reads one queued operation on its own and puts defaults in place of absent values. It leaves
// dependents and holdTitle unset, because they need the whole queue; viewsOf() fills them. A view
// made here alone, as in the button coroutines, therefore reports blocks() as false, and those
// coroutines ask Outbox::heldOn() instead.
OpView OpView::of(const Json& op) {
    // The null default makes an absent key read the same as an explicit null.
    auto text = [&](const char* key) { return json::asStr(op.value(key, Json())); };
    OpView v;
    v.id = text("id").value_or(QString());
    v.kind = text("kind").value_or(QString());
    v.status = text("status").value_or(QStringLiteral("pending"));
    // Kept optional, so that a missing label stays distinct from an empty one; rowSignature()
    // relies on that.
    v.label = text("label");
    const auto amount = json::asNum(op.value("amount", Json()));
    v.amount = amount ? amount->get<double>() : 0;
    v.at = json::asInt(op.value("at", Json())).value_or(0);
    v.error = text("error").value_or(QString());
    v.code = text("code").value_or(QString());
    v.hold = text("hold").value_or(QString());
    return v;
}

// True for a record that has writes waiting on it and needs a decision itself. A record that is
// merely pending does not count, since it can still go out unaided. Nor does one that is held in
// turn: if A failed, B is held on A and C on B, then A alone blocks, although B has a dependent as
// well.
bool OpView::blocks() const { return dependents > 0 && !held() && needsPerson(status); }

// Works in two passes, because a hold may name an operation at any place in the queue: the first
// pass indexes each id, the second links held writes to their record. The result has the order of
// ops, which rebuild() needs to pair the two vectors by index.
std::vector<OpView> viewsOf(const std::vector<Json>& ops) {
    std::vector<OpView> views;
    views.reserve(ops.size());
    QHash<QString, int> at;
    for (const Json& op : ops) {
        views.push_back(OpView::of(op));
        at.insert(views.back().id, int(views.size()) - 1);
    }
    for (OpView& v : views) {
        if (!v.held()) continue;
        const auto it = at.constFind(v.hold);
        // The record may have left the queue already; then nobody's count rises and holdTitle
        // stays empty.
        if (it == at.constEnd()) continue;
        // This reference and v point into the same vector, which is fine because nothing is
        // appended during this pass. The count covers direct dependents, not writes held on those
        // in turn.
        OpView& record = views[size_t(*it)];
        ++record.dependents;
        v.holdTitle = record.title();
    }
    return views;
}

// The hold wins over the status, so a held write that is marked failed is shown as dependent in
// the warn tone, not as an error.
StatusLook lookOf(const OpView& op) {
    if (op.held()) return {i18n::tx(QStringLiteral("Bog'liq"), QStringLiteral("Зависит")), QStringLiteral("warn")};
    return statusOf(op.status);
}

// A held write gets a single note and nothing else. Otherwise there are at most two: the error, or
// a stock text for an unsure operation without one, followed by the advice on dependents. A failed
// record with an error and 2 waiting writes gives a "bad" note with the error and then a "warn"
// note with k = 2.
std::vector<Note> notesOf(const OpView& op) {
    std::vector<Note> notes;
    if (op.held()) {
        // Its own error is the dependent-operation text: the note says on what it waits, and where to decide.
        const QString title = op.holdTitle.isEmpty() ? kindName(QString()) : op.holdTitle;
        notes.push_back({i18n::tx(QStringLiteral("«{t}» hal bo'lishini kutmoqda — qarorni yuqorida, «Qaror kerak» bo'limida "
                                                 "qiling."),
                                  QStringLiteral("Ждёт решения по «{t}» — решите выше, в разделе «Нужно решение»."),
                                  {{QStringLiteral("t"), title}}),
                         QStringLiteral("warn")});
        return notes;
    }
    if (op.status == QLatin1String("unsure") && op.error.isEmpty())
        notes.push_back({i18n::tx(QStringLiteral("Javob kelmadi — server qabul qilgan bo'lishi mumkin. Tekshirib, qayta "
                                                 "yuboring yoki o'chiring."),
                                  QStringLiteral("Ответ не пришёл — сервер мог принять. Проверьте и отправьте снова или "
                                                 "удалите.")),
                         QStringLiteral("warn")});
    // Red is kept for a definite failure; an error on an operation of any other status is shown as
    // a warning.
    if (!op.error.isEmpty())
        notes.push_back({op.error, op.status == QLatin1String("failed") ? QStringLiteral("bad") : QStringLiteral("warn")});
    if (op.blocks())
        notes.push_back({i18n::tx(QStringLiteral("Shu yozuvni {k} ta amal kutmoqda. Serverda yo'q bo'lsa — «Qayta yuborish», "
                                                 "bor bo'lsa — «Serverda bor», kerak bo'lmasa — «O'chirish»."),
                                  QStringLiteral("От этой записи зависят операции: {k}. Если её нет на сервере — «Отправить "
                                                 "снова», если есть — «Есть на сервере», если не нужна — «Удалить»."),
                                  {{QStringLiteral("k"), QString::number(op.dependents)}}),
                         QStringLiteral("warn")});
    return notes;
}

// Returns action names in the order the buttons appear, and makeRow() turns them into buttons. A
// failed sale with code "insufficient_stock" and dependents gives retry, confirm, sellAnyway,
// delete; a failed payment without dependents gives retry, editAmount, delete.
QStringList actionsOf(const OpView& op) {
    if (!needsPerson(op.status)) return {};
    // A held write waits for the decision on its record, so sending it again by itself is not
    // offered; it can still be dropped.
    if (op.held()) return {QStringLiteral("delete")};
    QStringList out{QStringLiteral("retry")};
    // Confirming makes sense just for a record that others wait on, as its purpose is to settle
    // what happens to them.
    if (op.blocks()) out << QStringLiteral("confirm");
    if (op.kind == QLatin1String("sale") && op.code == QLatin1String("insufficient_stock"))
        out << QStringLiteral("sellAnyway");
    if (op.kind == QLatin1String("debt") || op.kind == QLatin1String("payment") || op.kind == QLatin1String("expense"))
        out << QStringLiteral("editAmount");
    out << QStringLiteral("delete");
    return out;
}

// Gives a positive finite number or nothing. White space and commas are taken as grouping marks
// and removed, and the point is the decimal mark: "1,250.5" becomes "1250.5" and yields 1250.5. An
// empty answer fails the pattern.
std::optional<double> parseAmount(const QString& answer) {
    // Every white space, no-break spaces of pasted grouped figures too.
    static const QRegularExpression blanksAndCommas(QStringLiteral("[\\s,]"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    QString s = answer;
    s.remove(blanksAndCommas);
    if (!decimal.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = s.toDouble(&ok);
    // A long run of digits passes the pattern but can exceed the range of a double, hence the
    // checks on ok and on finiteness. The sign allowed above is of use for "+5"; zero and negative
    // amounts end here.
    if (!ok || !std::isfinite(v) || v <= 0) return std::nullopt;
    return v;
}

// The position runs on from the decision section into the queue, so the first kBobbingRows places
// belong to the page as a whole and not to each section.
bool bobs(const OpView& op, int position) { return position < kBobbingRows && needsPerson(op.status) && !op.held(); }

} // namespace pending_page

using namespace pending_page;

namespace {

ToneColors toneOf(const QWidget* w, const QString& tone) { return tk(w).tone(tone); }

// The track begins and ends at 0, so one round joins the next without a jump; the peak of -2 comes
// at half of the 3200 ms, after 1600 ms, and is upward because y grows downward.
KfSpec pendingBobSpec() {
    KfSpec k;
    k.name = QStringLiteral("axBob");
    k.period = 3200ms;
    k.curve = anim::Curve::easeInOut();
    k.ty = anim::Track{{0, 0}, {0.5, -2}, {1, 0}};
    return k;
}

// The strong shade of the tone is the text colour and its soft shade the ground. Both are read
// from the theme of parent while the box is being built.
QWidget* noteBox(const Note& note, QWidget* parent) {
    const ToneColors c = toneOf(parent, note.tone);
    auto* text = ds::plainLabel(note.text, DsType::text(13, {.color = c.strong, .height = 1.4, .weight = 600}), true);
    text->setObjectName(QStringLiteral("pendingNoteText"));
    auto* box = new DsCard(text, parent);
    box->setObjectName(QStringLiteral("pendingNote"));
    box->setProperty("tone", note.tone);
    box->setRadius(14);
    box->setPadding(QMargins(12, 9, 12, 9));
    box->setColor(c.soft);
    return box;
}

// The leading tile: the kind's glyph on the status tone.
class PendingTile : public QWidget {
public:
    PendingTile(QString glyphName, QString tone, QWidget* parent)
        : QWidget(parent), glyph_(std::move(glyphName)), tone_(std::move(tone)) {
        setObjectName(QStringLiteral("pendingTile"));
        setFixedSize(36, 36);
    }

protected:
    // The tile stores the name of the tone and looks up the colours on each paint, so it needs no
    // rebuilding when they change.
    void paintEvent(QPaintEvent*) override {
        const ToneColors c = tk(this).tone(tone_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.soft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
        glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(glyph_), 18, c.strong);
    }

private:
    QString glyph_, tone_;
};

// Identifies a row by what makeRow() draws and by what its buttons use later. Equal signatures let
// rebuild() keep the widget, so any further field that makeRow() or a coroutine starts to read
// from the operation must be added here, or an outdated row stays on the page.
QString rowSignature(const OpView& v, bool bob) {
    // The control character stands for a missing label, keeping it apart from an empty one.
    // Seventeen significant digits tell any two different doubles apart, so the smallest
    // correction of an amount gives a new row.
    return QStringList{v.id, v.kind, v.status, v.label.value_or(QStringLiteral("\x01")), QString::number(v.amount, 'g', 17),
                       QString::number(v.at), v.error, v.code, bob ? QStringLiteral("b") : QString(), v.hold, v.holdTitle,
                       QString::number(v.dependents)}
        .join(QChar(0x1F));
}

QWidget* sectionCaption(const QString& text, QWidget* parent, const char* name) {
    auto* caption = new DsElidedText(text.toUpper(), DsType::text(13, {.color = tk(parent).muted, .spacing = 0.52, .weight = 700}),
                                     parent);
    caption->setObjectName(QString::fromLatin1(name));
    return caption;
}

} // namespace

// ---- PendingSendButton --------------------------------------------------------

PendingSendButton::PendingSendButton(QWidget* parent) : DsTappable(parent) {
    setObjectName(QStringLiteral("pendingSend"));
    setPressScale(0.97);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The callback asks for a repaint just while the spinner is shown, so a tick that comes after
    // it was switched off costs nothing.
    spin_ = new anim::Loop(this, 900ms, [this](double t) {
        spinT_ = t;
        if (spinner_) update();
    }, false);
    // The replay is detached and the handler captures nothing, so the button may be destroyed
    // while sending goes on. The button does not set its own spinner: that arrives through
    // setState() when the page rebuilds on syncingChanged.
    setOnTap([] { async::detach(Outbox::sync(), QStringLiteral("outbox replay")); });
}

// The two fields are written before tapEnabled() is asked for the cursor, so that the answer can
// reflect the new state.
void PendingSendButton::setState(bool enabled, bool spinner) {
    enabled_ = enabled;
    spinner_ = spinner;
    spin_->setEnabled(spinner);
    setCursor(tapEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QFont PendingSendButton::labelFont() const { return DsType::text(14, {.weight = 700}).font; }

// The width follows the label in the current language and ignores the spinner, so the strip does
// not shift when sending starts. A label 98.3 wide is rounded up to 99 and gets 32 for the sides,
// 131 in all.
QSize PendingSendButton::sizeHint() const {
    const QString label = i18n::tx(QStringLiteral("Hozir yuborish"), QStringLiteral("Отправить"));
    return QSize(qCeil(QFontMetricsF(labelFont()).horizontalAdvance(label)) + 32, 44);
}

void PendingSendButton::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    applyPress(p);
    // The half pixel inset keeps the smoothed edge inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawRoundedRect(box, theme::radius::xxl, theme::radius::xxl);
    if (spinner_) {
        const QRectF s(box.center().x() - 9, box.center().y() - 9, 18, 18);
        p.setPen(QPen(t.text, 2.2, Qt::SolidLine, Qt::RoundCap));
        // The square is inset by 1.1, half the pen width of 2.2, so the stroke stays within 18
        // pixels. drawArc() counts in sixteenths of a degree and anticlockwise; the negative start
        // turns the arc clockwise, so spinT_ = 0.25 starts it at -90 degrees. A span of 270 leaves
        // a quarter open.
        p.setBrush(Qt::NoBrush);
        p.drawArc(s.adjusted(1.1, 1.1, -1.1, -1.1), int(-spinT_ * 360 * 16), 270 * 16);
        // The spinner replaces the label, so nothing below may run in this state.
        return;
    }
    p.setPen(t.text);
    p.setFont(labelFont());
    const QString label = i18n::tx(QStringLiteral("Hozir yuborish"), QStringLiteral("Отправить"));
    p.drawText(box, Qt::AlignCenter, QFontMetricsF(labelFont()).elidedText(label, Qt::ElideRight, box.width() - 16));
}

// ---- PendingStrip -------------------------------------------------------------

PendingStrip::PendingStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pendingStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::lg, theme::space::lg);
    row->setSpacing(theme::space::base);
    icon_ = new DsIcon(QStringLiteral("wifi"), 22);
    // The animation wraps the icon, and so it is the wrapper that goes into the layout. It starts
    // switched off, and setLook() turns it on while offline.
    fade_ = new Kf(Kfs::opacityPulse(QStringLiteral("axFade"), 2400ms, 0.55), icon_, {.enabled = false}, this);
    row->addWidget(fade_, 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(theme::space::hair);
    title_ = ds::plainLabel({}, DsType::text(14, {.weight = 800}), true, this);
    title_->setObjectName(QStringLiteral("pendingStripTitle"));
    counts_ = ds::plainLabel({}, DsType::text(13, {.weight = 600}), true, this);
    counts_->setObjectName(QStringLiteral("pendingStripCounts"));
    col->addWidget(title_);
    col->addWidget(counts_);
    // The texts take all the spare width, which leaves the button at its own size.
    row->addLayout(col, 1);
    send_ = new PendingSendButton(this);
    row->addWidget(send_, 0, Qt::AlignVCenter);
}

// Applies one complete look, so no part of the strip can lag behind another. The look is also
// stored, because paintEvent() takes the ground colour from its tone later.
void PendingStrip::setLook(const StripLook& look) {
    look_ = look;
    const ToneColors c = toneOf(this, look.tone);
    icon_->setName(look.icon);
    icon_->setColor(c.strong);
    fade_->setLoopEnabled(look.fading);
    for (QLabel* l : {title_, counts_}) {
        // Changes a copy of the label's own palette, so its other colours are kept.
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c.strong);
        l->setPalette(pal);
    }
    title_->setText(look.title);
    counts_->setText(look.counts);
    send_->setState(look.sendEnabled, look.spinner);
    update();
}

void PendingStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(toneOf(this, look_.tone).soft);
    p.drawRoundedRect(QRectF(rect()), theme::radius::x3l, theme::radius::x3l);
}

// ---- PendingOpsPage -----------------------------------------------------------

namespace {
// The body has to exist before the base class of the page is constructed, when no member can be
// set yet. It is therefore built here with an empty column, which the constructor finds again by
// its object name and fills.
QWidget* pendingBody() {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pendingColumn"));
    auto* inner = new QWidget;
    auto* innerLay = new QVBoxLayout(inner);
    innerLay->setContentsMargins(0, 0, 0, 0);
    innerLay->addWidget(new Constrained(column, 860, inner));
    // The stretch keeps a short list at the top of the page.
    innerLay->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pendingScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content follow the width of the viewport; with horizontal scroll bars off, anything
    // wider would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    scroll->setWidget(inner);
    return scroll;
}
} // namespace

PendingOpsPage::PendingOpsPage(QWidget* parent)
    : SubPage({.title = i18n::tx(QStringLiteral("Kutilayotgan amallar"), QStringLiteral("Ожидающие операции")),
               .body = pendingBody()},
              parent) {
    setObjectName(QStringLiteral("pendingOpsPage"));
    // Paired with the decrement in the destructor; pageOpen() depends on the two staying balanced.
    ++pending_page::openFlag();
    // The name must match the one set in pendingBody(), as the lookup gives null otherwise.
    auto* column = body()->findChild<QWidget*>(QStringLiteral("pendingColumn"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(theme::space::xl, theme::space::sm, theme::space::xl, theme::space::page);
    col->setSpacing(theme::space::base);
    strip_ = new PendingStrip(column);
    col->addWidget(strip_);
    // The banner's own holder: it hides while there is no banner.
    auto* bannerHolder = new QWidget(column);
    bannerBox_ = new QVBoxLayout(bannerHolder);
    bannerBox_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(bannerHolder);
    const QMargins room = theme::cardShadowRoom();
    // First the records that writes wait on, each with its decision; then the whole queue.
    decideCaption_ = sectionCaption(i18n::tx(QStringLiteral("Qaror kerak"), QStringLiteral("Нужно решение")), column,
                                    "pendingDecideCaption");
    col->addWidget(decideCaption_);
    decide_ = new QVBoxLayout;
    decide_->setContentsMargins(0, 0, 0, 0);
    // The room kept for card shadows already parts two rows, so it is taken off the wanted gap of
    // 8. With 2 above and 4 below, 2 remain; with more than 8 in total the gap is 0 and not
    // negative. The queue's list uses the same sum.
    decide_->setSpacing(qMax(0, 8 - room.top() - room.bottom()));
    col->addLayout(decide_);
    caption_ = sectionCaption(i18n::tx(QStringLiteral("Navbat"), QStringLiteral("Очередь")), column, "pendingCaption");
    col->addWidget(caption_);
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(qMax(0, 8 - room.top() - room.bottom()));
    col->addLayout(list_);
    empty_ = new EmptyState(QStringLiteral("check"), i18n::tx(QStringLiteral("Hammasi yuborilgan"), QStringLiteral("Всё отправлено")),
                            i18n::tx(QStringLiteral("Internet uzilsa savdo, qarz, kirim va xarajatlar shu yerda navbatga turadi."),
                                     QStringLiteral("При обрыве связи продажи, долги, приход и расходы встают здесь в очередь.")),
                            nullptr, column);
    col->addWidget(empty_);

    // With this page as context the connections end when it is destroyed, so no signal reaches a
    // dead page.
    connect(&Net::instance(), &Net::offlineChanged, this, [this] { rebuild(); });
    connect(&Outbox::instance(), &Outbox::changed, this, [this] { rebuild(); });
    connect(&Outbox::instance(), &Outbox::syncingChanged, this, [this] { rebuild(); });
    // Has to come last, as rebuild() uses the strip, the banner box, both captions, both lists and
    // the empty state.
    rebuild();
}

PendingOpsPage::~PendingOpsPage() { --pending_page::openFlag(); }

// Lists the row widgets as they stand on the page, decisions first. The pointers are good until
// the next rebuild(), which may delete some of them.
QList<QWidget*> PendingOpsPage::rows() const {
    QList<QWidget*> out;
    for (QVBoxLayout* box : {decide_, list_})
        for (int i = 0; i < box->count(); ++i)
            if (QWidget* w = box->itemAt(i)->widget()) out << w;
    return out;
}

// Derives the whole page from the outbox each time instead of applying single changes, so it does
// not matter which signal came or how many were missed. Reusing rows by signature is what keeps
// untouched ones, and their animations, from restarting.
void PendingOpsPage::rebuild() {
    strip_->setLook(stripLook(Net::isOffline(), Outbox::syncing(), Outbox::waiting(), Outbox::problems(), Outbox::held()));

    const auto title = ageBannerTitle(Outbox::oldestDays());
    DsBanner* banner = nullptr;
    if (title) {
        banner = new DsBanner(*title, {.text = ageBannerText(Outbox::sendableDays()), .tone = QStringLiteral("bad")});
        banner->setObjectName(QStringLiteral("pendingAgeBanner"));
    }
    ds::setBanners(bannerBox_, {banner});

    std::vector<Json> ops = Outbox::ops();
    // The views are made in queue order and then both vectors are reversed alike, so ops[i] and
    // views[i] remain the same operation. Reversing just one would give buttons the wrong
    // operation.
    std::vector<OpView> views = viewsOf(ops);
    std::reverse(ops.begin(), ops.end());
    std::reverse(views.begin(), views.end());
    // Newest first in each section; the records writes wait on are taken out of the queue's list.
    std::vector<size_t> decideAt, queueAt;
    // The index i is stored instead of the view, since makeRow() needs the JSON at the same place
    // too.
    for (size_t i = 0; i < views.size(); ++i) (views[i].blocks() ? decideAt : queueAt).push_back(i);
    decideCaption_->setVisible(!decideAt.empty());
    caption_->setVisible(!queueAt.empty());
    empty_->setVisible(ops.empty());

    while (QLayoutItem* item = decide_->takeAt(0)) delete item;
    while (QLayoutItem* item = list_->takeAt(0)) delete item;
    // Taking items out of a layout deletes the items and not their widgets, so the old rows are
    // still alive at this point and can be reached through rowsBySig_.
    QHash<QString, QPointer<QWidget>> kept;
    int position = 0;
    for (auto [box, at] : {std::pair{decide_, &decideAt}, std::pair{list_, &queueAt}})
        for (const size_t i : *at) {
            const OpView& v = views[i];
            // The bobbing is part of the signature because it depends on the place: a row pushed
            // beyond the last bobbing place is built again without it.
            const QString sig = rowSignature(v, bobs(v, position));
            // Taking the row out of the old map means that whatever is left there after the loop
            // is out of date. If an operation goes from sending to failed, its signature differs,
            // a new row is made and the old one is found among the leftovers.
            QPointer<QWidget> row = rowsBySig_.take(sig);
            if (!row || kept.contains(sig)) row = makeRow(ops[i], v, position);
            kept.insert(sig, row);
            box->addWidget(row);
            row->show();
            ++position;
        }
    // A row may be gone while one of its buttons is still in its tap handler.
    for (const QPointer<QWidget>& old : std::as_const(rowsBySig_))
        if (old) {
            // Hidden at once, because it has left the layout and would otherwise stay painted at
            // its old place until the deferred deletion.
            old->hide();
            old->deleteLater();
        }
    rowsBySig_ = std::move(kept);
}

// Builds the card for one operation. The view supplies what is drawn, the JSON goes to the
// buttons, and position serves the bobbing alone. The card starts as a child of the page and moves
// to the column when rebuild() adds it to a list.
QWidget* PendingOpsPage::makeRow(const Json& op, const OpView& v, int position) {
    const StatusLook status = lookOf(v);
    const AppTokens& t = tk(this);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    auto* top = new QHBoxLayout;
    top->setSpacing(theme::space::base);
    QWidget* tile = new PendingTile(pending_page::glyph(v.kind), status.tone, content);
    // The animated wrapper takes the tile's place, so the layout below handles both cases alike.
    if (bobs(v, position)) tile = new Kf(pendingBobSpec(), tile, {}, content);
    top->addWidget(tile, 0, Qt::AlignTop);

    auto* mid = new QVBoxLayout;
    mid->setSpacing(theme::space::xxs);
    auto* titleText = new DsElidedText(v.title(), DsType::text(14, {.color = t.text, .weight = 700}), content);
    titleText->setObjectName(QStringLiteral("pendingTitle"));
    mid->addWidget(titleText);
    auto* kindLine = new QHBoxLayout;
    kindLine->setSpacing(theme::space::sm);
    auto* kind = new DsElidedText(kindName(v.kind), DsType::text(13, {.color = t.muted}), content);
    kind->setObjectName(QStringLiteral("pendingKind"));
    kindLine->addWidget(kind, 0);
    auto* badge = new DsBadge(status.name, status.tone, std::nullopt, 20, content);
    badge->setObjectName(QStringLiteral("pendingStatus"));
    kindLine->addWidget(badge, 0, Qt::AlignVCenter);
    kindLine->addStretch(1);
    mid->addLayout(kindLine);
    top->addLayout(mid, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(theme::space::xxs);
    // An absent amount reads as 0 and gets no label, while the time is shown for each operation.
    if (v.amount > 0) {
        auto* amount = ds::plainLabel(i18n::fmt(v.amount), DsType::text(14, {.color = t.text, .weight = 800}), false, content);
        amount->setObjectName(QStringLiteral("pendingAmount"));
        amount->setAlignment(Qt::AlignRight);
        right->addWidget(amount, 0, Qt::AlignRight);
    }
    auto* time = ds::plainLabel(when(v.at), DsType::text(13, {.color = t.muted}), false, content);
    time->setObjectName(QStringLiteral("pendingWhen"));
    right->addWidget(time, 0, Qt::AlignRight);
    right->addStretch(1);
    top->addLayout(right);
    col->addLayout(top);

    for (const Note& n : notesOf(v)) col->addWidget(noteBox(n, content));

    const QStringList actions = actionsOf(v);
    if (!actions.isEmpty()) {
        auto* buttons = new QWidget(content);
        buttons->setObjectName(QStringLiteral("pendingActions"));
        auto* flow = new FlowLayout(nullptr, 8);
        buttons->setLayout(flow);
        // Each handler captures its own copy of op, because the vector in rebuild() is gone by the
        // time of a tap, and a guarded pointer to the page.
        QPointer<PendingOpsPage> self(this);
        for (const QString& a : actions) {
            DsButton* b = nullptr;
            if (a == QLatin1String("retry")) {
                b = new DsButton(i18n::tx(QStringLiteral("Qayta yuborish"), QStringLiteral("Отправить снова")),
                                 [self, op] { if (self) self->run(self->_retry(op), QStringLiteral("retry")); },
                                 DsButtonKind::secondary);
                b->setIcon(QStringLiteral("refresh"));
            } else if (a == QLatin1String("confirm")) {
                b = new DsButton(i18n::tx(QStringLiteral("Serverda bor"), QStringLiteral("Есть на сервере")),
                                 [self, op] { if (self) self->run(self->_confirm(op), QStringLiteral("confirm")); },
                                 DsButtonKind::outline);
                b->setIcon(QStringLiteral("cloud_done"));
            } else if (a == QLatin1String("sellAnyway")) {
                b = new DsButton(i18n::tx(QStringLiteral("Baribir sotish"), QStringLiteral("Всё равно продать")),
                                 [self, op] { if (self) self->run(self->_sellAnyway(op), QStringLiteral("sell anyway")); },
                                 DsButtonKind::outline);
                b->setIcon(QStringLiteral("check"));
            } else if (a == QLatin1String("editAmount")) {
                b = new DsButton(i18n::tx(QStringLiteral("Summani tuzatish"), QStringLiteral("Исправить сумму")),
                                 [self, op] { if (self) self->run(self->_editAmount(op), QStringLiteral("amount fix")); },
                                 DsButtonKind::outline);
                b->setIcon(QStringLiteral("edit"));
            } else {
                // This branch takes every name not matched above, so a new action in actionsOf()
                // needs a branch of its own, or it would appear as a delete button.
                b = new DsButton(i18n::tx(QStringLiteral("O'chirish"), QStringLiteral("Удалить")),
                                 [self, op] { if (self) self->run(self->_delete(op), QStringLiteral("delete")); },
                                 DsButtonKind::danger);
                b->setIcon(QStringLiteral("delete"));
            }
            b->setObjectName(QStringLiteral("pending-") + a);
            b->setButtonHeight(40);
            flow->addWidget(b);
        }
        col->addWidget(buttons);
    }

    auto* card = new DsCard(content, this);
    card->setObjectName(QStringLiteral("pendingRow"));
    card->setProperty("opId", v.id);
    if (v.held()) card->setProperty("holdOn", v.hold);
    card->setRadius(18);
    card->setPadding(QMargins(14, 14, 14, 14));
    card->setShadow(true);
    return card;
}

// Nobody waits for the task, so it can go on after the page has closed. That is why each coroutine
// holds a QPointer to the page and tests it after a dialog or a lookup.
void PendingOpsPage::run(QCoro::Task<void>&& task, const QString& what) {
    async::detach(std::move(task), QStringLiteral("pending operation ") + what);
}

// The operation is taken by value, here and in the other coroutines: the frame then owns it across
// each co_await, even when a rebuild deletes the row whose button started it.
QCoro::Task<void> PendingOpsPage::_retry(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    // Without a reply the operation may already be recorded, and sending it again could write it
    // twice, so the person is asked first. A failed one is sent again without a question.
    if (v.status == QLatin1String("unsure")) {
        const QString title = i18n::tx(QStringLiteral("Qayta yuborilsinmi?"), QStringLiteral("Отправить повторно?"));
        const sheets::ConfirmOpts opts{
            .message = i18n::tx(QStringLiteral("Aloqa uzilgan paytda bu amal serverga yetib borgan bo'lishi mumkin. Avval "
                                               "tarix / mijoz kartochkasida tekshiring — ikki marta yozilmasin."),
                                QStringLiteral("Во время обрыва связи действие могло дойти до сервера. Сначала проверьте "
                                               "историю / карточку клиента, чтобы не записать дважды.")),
            .okText = i18n::tx(QStringLiteral("Yuborish"), QStringLiteral("Отправить"))};
        const bool ok = co_await sheets::confirmDialog(this, title, opts);
        // Stops on a refusal and also when the page went away during the question, so an abandoned
        // dialog sends nothing.
        if (!ok || !self) co_return;
    }
    co_await Outbox::retry(v.id);
}

// The question shows the operation's own error text, so the person sees what is being overridden.
// On agreement the operation is retried with allow_negative added as a patch.
QCoro::Task<void> PendingOpsPage::_sellAnyway(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    const QString title = i18n::tx(QStringLiteral("Baribir sotilsinmi?"), QStringLiteral("Всё равно продать?"));
    const sheets::ConfirmOpts opts{.message = v.error, .okText = i18n::tx(QStringLiteral("Sotish"), QStringLiteral("Продать"))};
    const bool ok = co_await sheets::confirmDialog(this, title, opts);
    if (!ok || !self) co_return;
    Json patch = Json::object();
    patch["allow_negative"] = true;
    co_await Outbox::retry(v.id, std::move(patch));
}

// Starts from the current amount. A cancelled prompt ends silently, a figure that parseAmount()
// refuses ends with a toast, and in both cases the operation stays as it was.
QCoro::Task<void> PendingOpsPage::_editAmount(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    const QString label = i18n::tx(QStringLiteral("Summa"), QStringLiteral("Сумма"));
    const QString title = i18n::tx(QStringLiteral("Summani tuzatish"), QStringLiteral("Исправить сумму"));
    const sheets::PromptOpts opts{.initial = format::numText(v.amount), .keyboardType = sheets::KeyboardType::Decimal};
    const std::optional<QString> answer = co_await sheets::promptDialog(this, label, title, opts);
    if (!answer || !self) co_return;
    const std::optional<double> value = parseAmount(*answer);
    if (!value) {
        Toast::error(i18n::tx(QStringLiteral("Summa noto'g'ri"), QStringLiteral("Неверная сумма")));
        co_return;
    }
    Json patch = Json::object();
    // A whole amount stays an integer in the queued body.
    const double whole = std::floor(*value);
    // Below 9e15, which is under 2^53, a double holds each whole number exactly and the cast
    // cannot overflow. So 15000.0 is stored as 15000, while 12.5 and larger values stay doubles.
    if (whole == *value && std::fabs(whole) < 9e15)
        patch["amount"] = static_cast<int64_t>(whole);
    else
        patch["amount"] = *value;
    co_await Outbox::retry(v.id, std::move(patch));
}

// Asks before removal, since this cannot be undone, and names the number of dependent operations
// that will not be sent either.
QCoro::Task<void> PendingOpsPage::_delete(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    const QString title = i18n::tx(QStringLiteral("Amal o'chirilsinmi?"), QStringLiteral("Удалить операцию?"));
    const sheets::ConfirmOpts opts{
        .message = i18n::tx(QStringLiteral("Bu amal serverga YUBORILMAYDI va qaytarib bo'lmaydi. Telefondagi oldindan "
                                           "ko'rsatilgan o'zgarish internet kelganda server ma'lumoti bilan almashadi."),
                            QStringLiteral("Операция НЕ будет отправлена, отменить нельзя. Локальные изменения заменятся "
                                           "данными сервера при подключении.")),
        .okText = i18n::tx(QStringLiteral("O'chirish"), QStringLiteral("Удалить")),
        .danger = true};
    sheets::ConfirmOpts asked = opts;
    // Counted at the time of the tap and not taken from the view, whose dependents are unset here.
    // With 3 held writes a second paragraph with 3 is added; with none the message stays as it is.
    if (const int k = Outbox::heldOn(v.id); k > 0)
        asked.message = asked.message.value_or(QString()) + QStringLiteral("\n\n") + i18n::tx(QStringLiteral("Unga bog'liq {k} ta amal ham yuborilmaydi."),
                                                            QStringLiteral("Зависящие от неё операции ({k}) тоже не будут отправлены."),
                                                            {{QStringLiteral("k"), QString::number(k)}});
    const bool ok = co_await sheets::confirmDialog(this, title, asked);
    if (!ok || !self) co_return;
    co_await Outbox::remove(v.id);
}

// Settles a record that others wait on, with three outcomes of the lookup: found with an id,
// searched without a match, or not searchable. Each leads to its own question, and nothing in the
// outbox is changed before the person agrees.
QCoro::Task<void> PendingOpsPage::_confirm(Json op) {
    QPointer<PendingOpsPage> self(this);
    const OpView v = OpView::of(op);
    const i18n::Params named{{QStringLiteral("t"), v.title()}};
    // The service is asked for the record first: its real id lets the held writes go out.
    Outbox::Found found;
    // The error text is kept until the page has been checked, so a failure that arrives after
    // closing raises no toast.
    std::optional<QString> failure;
    try {
        found = co_await Outbox::lookUp(v.id);
    } catch (const ApiError& e) {
        failure = e.offline ? offline::needInternetText() : e.message;
    } catch (const std::exception& e) {
        failure = api::errorText(&e);
    }
    if (!self) co_return;
    if (failure) {
        Toast::error(*failure);
        co_return;
    }
    // Counted after the lookup, because the queue may have changed while the answer was awaited.
    const int k = Outbox::heldOn(v.id);
    i18n::Params p = named;
    p.append({QStringLiteral("k"), QString::number(k)});
    QString title, message, okText;
    bool danger = false;
    if (found.id) {
        // Added in this branch alone, as the other texts have no {id} to fill.
        p.append({QStringLiteral("id"), QString::number(*found.id)});
        title = i18n::tx(QStringLiteral("Serverda topildi"), QStringLiteral("Найдено на сервере"));
        message = i18n::tx(QStringLiteral("«{t}» serverda bor (№{id}). U qayta yuborilmaydi, unga bog'liq {k} ta amal shu raqam "
                                          "bilan yuboriladi."),
                           QStringLiteral("«{t}» есть на сервере (№{id}). Её не отправят снова, а зависящие операции ({k}) "
                                          "уйдут с этим номером."),
                           p);
        okText = i18n::tx(QStringLiteral("Tasdiqlash"), QStringLiteral("Подтвердить"));
    } else {
        title = found.searched ? i18n::tx(QStringLiteral("Serverda topilmadi"), QStringLiteral("На сервере не найдено"))
                               : i18n::tx(QStringLiteral("Serverda bormi?"), QStringLiteral("Есть на сервере?"));
        message = found.searched
                      ? i18n::tx(QStringLiteral("«{t}» serverda topilmadi — ehtimol u yetib bormagan: unda «Qayta yuborish»ni "
                                                "bosing. Baribir tasdiqlasangiz, unga bog'liq {k} ta amal yuborilmaydi."),
                                 QStringLiteral("«{t}» не найдено на сервере — возможно, не дошло: тогда нажмите «Отправить "
                                                "снова». Если всё же подтвердить, зависящие операции ({k}) не отправятся."),
                                 p)
                      : i18n::tx(QStringLiteral("«{t}» navbatdan olinadi. Uning serverdagi raqamini bilib bo'lmaydi, shuning "
                                                "uchun unga bog'liq {k} ta amal yuborilmaydi."),
                                 QStringLiteral("«{t}» уйдёт из очереди. Её номер на сервере узнать нельзя, поэтому зависящие "
                                                "операции ({k}) не отправятся."),
                                 p);
        okText = i18n::tx(QStringLiteral("Baribir tasdiqlash"), QStringLiteral("Всё равно подтвердить"));
        // Agreeing here gives up the dependent writes, so the dialog is marked as dangerous,
        // unlike the case with a known id.
        danger = true;
    }
    const sheets::ConfirmOpts opts{.message = message, .okText = okText, .danger = danger};
    const bool ok = co_await sheets::confirmDialog(this, title, opts);
    if (!ok || !self) co_return;
    // Passes on the id just as the lookup gave it: set, so that the held writes can go out with
    // it, or empty after the person accepted that they will not.
    co_await Outbox::confirm(v.id, found.id);
}
