/*
 * Holds the rules for the assistant's quota and its two special states: the daily limit reached
 * and the assistant switched off. A failure is sorted into one of those two kinds or neither, and
 * a status is turned into a level, a tone, a ratio and texts that the panels draw from. The limit
 * sheet wraps AiLimitCard, which counts down to the next reset by asking the clock again on each
 * timer tick. AiOffState is a plain page that explains what the assistant offers.
 */
#include "screens/ai/ai_states.h"

#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/json.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "shell/tour_keys.h"

#include "core/clock.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/motions.h"
#include "ui/ds_icons.h"
#include "ui/glyph.h"

#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ai_states {

// Rethrows the stored exception to learn its type. A null pointer is turned away first, because
// rethrowing one is undefined.
std::optional<AiErrorKind> aiErrorKind(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        QString code = e.code.value_or(QString());
        // The body's "error" field is read only when the exception has no code of its own; a code
        // that is present but unknown gives no kind. Without a code, details of {"error":
        // "daily_limit"} give the limit kind.
        if (!e.code) {
            const Json& d = e.details;
            if (d.is_object() && d.contains("error")) code = json::asStr(d["error"]).value_or(QString());
        }
        if (code == QLatin1String("ai_disabled")) return AiErrorKind::disabled;
        if (code == QLatin1String("daily_limit")) return AiErrorKind::limit;
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// An absent status, a limit of zero or less, or an unknown remainder all count as "ok", so no
// warning appears without figures to support it.
QString quotaLevel(const std::optional<AiStatus>& status) {
    if (!status || status->dailyLimit() <= 0) return QStringLiteral("ok");
    const std::optional<int64_t> left = status->leftToday();
    if (!left) return QStringLiteral("ok");
    if (*left == 0) return QStringLiteral("out");
    // Low starts at a fifth of the limit, rounded up, but not below 2. For a limit of 30 this is
    // 34 / 5 = 6, so 7 left is "ok" and 6 is "low". For a limit of 5 it is 1, raised to 2, so 2
    // left is already "low".
    const int64_t t = (status->dailyLimit() + 4) / 5;  // ceil(limit / 5)
    if (*left > std::max<int64_t>(2, t)) return QStringLiteral("ok");
    return QStringLiteral("low");
}

// Anything other than "out" and "low" falls back to the "ok" tone.
QString levelTone(const QString& level) {
    if (level == QLatin1String("out")) return QStringLiteral("bad");
    if (level == QLatin1String("low")) return QStringLiteral("warn");
    return QStringLiteral("ok");
}

double ratio(const AiStatus& status) {
    // The divisor is at least 1, so a zero limit cannot divide by zero, and the clamp keeps a
    // count above the limit from drawing past the end: 35 asked of 30 gives 1.0.
    const double r = double(status.askedToday()) / double(std::max<int64_t>(status.dailyLimit(), 1));
    return std::clamp(r, 0.0, 1.0);
}

QString leftText(const AiStatus& status) {
    // Only a known remainder of 0 gives the "out" text; an unknown one is written as 0 in the
    // ordinary text.
    const int64_t left = status.leftToday().value_or(0);
    if (status.leftToday() && left == 0) return i18n::t(QStringLiteral("aiQuotaOut"));
    return i18n::t(QStringLiteral("aiLeft"), {{QStringLiteral("n"), QString::number(left)}});
}

QString modelLabel(const QString& model) {
    // Matches from the first hyphen followed by a digit to the end. "claude-name-4-5" first loses
    // its prefix and is then cut at "-4", leaving "name". The expression is static, so it is built
    // once.
    static const QRegularExpression tail(QStringLiteral("-\\d.*$"));
    QString out = model;
    out.remove(QStringLiteral("claude-"));
    const QRegularExpressionMatch m = tail.match(out);
    if (m.hasMatch()) out.truncate(m.capturedStart());
    return out;
}

int64_t _untilReset() {
    constexpr int64_t kDay = 86'400'000;
    // The day turns at midnight of UTC+5, so the clock is shifted by five hours before the day is
    // split off. At 20:30 UTC the shifted time is 01:30, which leaves 22 hours 30 minutes.
    const int64_t u = clock_::nowMs() + 5LL * 3'600'000;
    // In C++ the remainder of a negative number is negative; adding a day and taking the remainder
    // again keeps the result from 0 up to just under a day. Exactly at midnight the function
    // therefore returns a full day, not 0.
    const int64_t intoDay = ((u % kDay) + kDay) % kDay;
    return kDay - intoDay;
}

QString _hm(int64_t ms) {
    // Negative times count as zero and seconds are dropped: 81,000,000 ms gives "22:30", 90,000 ms
    // gives "00:01". A full day reads "24:00", as hours do not wrap.
    const int64_t minutes = std::max<int64_t>(0, ms) / 60'000;
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The figures are taken by value, since a coroutine's reference parameters could dangle once it is
// suspended. The task finishes when the sheet's own task does.
QCoro::Task<void> showAiLimit(QWidget* context, int64_t asked, int64_t limit) {
    auto shown = sheets::showSheet(
        context,
        [asked, limit](QWidget* sheet) -> QWidget* {
            auto* box = new QWidget;
            auto* lay = ds::column(box, 16, QMargins(20, 8, 20, 20));
            lay->setObjectName(QStringLiteral("aiLimitBody"));
            lay->addWidget(new AiLimitCard(asked, limit));
            QPointer<QWidget> s(sheet);
            auto* ok = new DsButton(i18n::t(QStringLiteral("ok")), [s] {
                if (s)
                    if (auto* nav = Navigator::of(s)) nav->pop();
            });
            ok->setObjectName(QStringLiteral("aiLimitOk"));
            ok->setExpand(true);
            lay->addWidget(ok);
            return box;
        },
        {});
    co_await std::move(shown);
}

// For callers that cannot await: the status is read into plain numbers before the task is
// detached. Without a status both are 0, and the card then leaves out its count line; a null
// context shows nothing.
void unawaitedAiLimit(QWidget* context, const std::optional<AiStatus>& status) {
    if (!context) return;
    const int64_t asked = status ? status->askedToday() : 0, limit = status ? status->dailyLimit() : 0;
    async::detach(showAiLimit(context, asked, limit), QStringLiteral("ai limit sheet"));
}

} // namespace ai_states

namespace {

// These labels wrap, and the zero minimum width lets them narrow with the card.
QLabel* aiStLabel(const QString& text, const DsTextStyle& style, bool centred = true) {
    QLabel* l = ds::plainLabel(text, style, true);
    l->setMinimumWidth(0);
    if (centred) l->setAlignment(Qt::AlignHCenter);
    return l;
}

// A square tile with a glyph of the glyph set in its centre.
class AiStTile : public QWidget {
public:
    // materialIcon tells which icon set the name belongs to, and paintEvent picks the matching
    // painter by it.
    AiStTile(QString glyphName, bool materialIcon, int size, QColor bg, QColor fg, QWidget* parent = nullptr)
        : QWidget(parent), name_(std::move(glyphName)), material_(materialIcon), bg_(bg), fg_(fg) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Corner and icon scale with the tile: at 64 px the radius is 19.2 px and the icon 32 px.
        path.addRoundedRect(QRectF(rect()), width() * 0.3, width() * 0.3);
        p.fillPath(path, bg_);
        if (material_) ds::paintIcon(p, QRectF(rect()), name_, fg_, width() * 0.5);
        else glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(name_), width() * 0.5, fg_);
    }

private:
    QString name_;
    bool material_;
    QColor bg_, fg_;
};

} // namespace

AiLimitCard::AiLimitCard(int64_t asked, int64_t limit, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aiLimitCard"));
    const AppTokens& t = tk();
    auto* col = ds::column(this, 10);
    col->addWidget(new AiStTile(QStringLiteral("hourglass_empty"), true, 64, t.warnSoft, t.warnStrong), 0, Qt::AlignHCenter);
    // A limit of 0 means the figures are unknown, so the line is not created. The limit, not the
    // count asked, is the number passed to choose the plural form.
    if (limit > 0) {
        countLine_ = aiStLabel(QStringLiteral("%1/%2 ").arg(asked).arg(limit) + i18n::txn(QStringLiteral("savol"), QStringLiteral("вопрос|вопроса|вопросов"), limit),
                               DsType::mono(t.muted, 13));
        countLine_->setObjectName(QStringLiteral("aiLimitCount"));
        col->addWidget(countLine_);
    }
    col->addWidget(aiStLabel(i18n::tx(QStringLiteral("Kunlik limit tugadi"), QStringLiteral("Дневной лимит исчерпан")),
                             DsType::text(20, {.color = t.text, .weight = 800})));
    auto* line = new QWidget;
    auto* row = ds::rowOf(line, 6);
    row->addStretch(1);
    row->addWidget(aiStLabel(i18n::tx(QStringLiteral("Yangilanishiga:"), QStringLiteral("До обновления:")), DsType::text(15, {.color = t.text}), false));
    // Tabular figures give every digit the same width, so the line does not shift as the minutes
    // change.
    countdown_ = aiStLabel(QString(), DsType::text(15, {.color = t.warnStrong, .weight = 800}).withTabularFigures(), false);
    countdown_->setObjectName(QStringLiteral("aiLimitCountdown"));
    row->addWidget(new Blink(countdown_));
    row->addStretch(1);
    col->addWidget(line);
    col->addWidget(aiStLabel(i18n::tx(QStringLiteral("Savol yozish ertaga ochiladi"), QStringLiteral("Вопросы снова можно задать завтра")),
                             DsType::text(14, {.color = t.muted})));
    // Fills the empty label at once; otherwise it would stay blank until the first tick. It has to
    // come after countdown_ is created.
    refresh();
    // The countdown moves by minutes: a tick every 30 s keeps it within one of the truth.
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &AiLimitCard::refresh);
    tick_.start();
}

QString AiLimitCard::countdown() const { return countdown_->text(); }

// Worked out from the clock each time rather than counted down, so late or missed ticks add up to
// no error.
void AiLimitCard::refresh() { countdown_->setText(ai_states::_hm(ai_states::_untilReset())); }

AiOffState::AiOffState(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ai-off"));
    const AppTokens& t = tk();
    auto* inner = new QWidget;
    auto* col = ds::column(inner, 14, QMargins(24, 32, 24, 24));
    auto* tile = new AiStTile(QStringLiteral("sparkle"), false, 76, t.accentSoft, t.accentStrong);
    auto* pulse = new Kf(motions::n9Pulse(), tile);
    // The glow's radius of 23 follows the tile's corner: 76 * 0.3 = 22.8.
    auto* glow = new GlowPulse(Glows::n9Breath(), pulse, GlowPulse::Opts{.radius = 23});
    col->addWidget(glow, 0, Qt::AlignHCenter);
    col->addWidget(aiStLabel(i18n::tx(QStringLiteral("AI yordamchi yoqilmagan"), QStringLiteral("AI-помощник не включён")),
                             DsType::text(22, {.color = t.text, .weight = 800})));
    col->addWidget(aiStLabel(i18n::t(QStringLiteral("aiOff")), DsType::text(15, {.color = t.muted})));
    auto* facts = new QWidget;
    auto* fl = ds::column(facts, 12);
    // Uzbek and Russian pairs, kept as UTF-8 and decoded with fromUtf8 below, as Latin-1 could not
    // carry the Cyrillic.
    const std::pair<const char*, const char*> lines[] = {
        {"Nakladnoy rasmidan kirim", "Приход по фото накладной"},
        {"Narx tavsiyasi", "Рекомендация цены"},
        {"Savollarga javob: «bugun qancha foyda?»", "Ответы на вопросы: «какая сегодня прибыль?»"},
    };
    for (const auto& [uz, ru] : lines) {
        auto* r = new QWidget;
        auto* rl = ds::rowOf(r, 10);
        auto* icon = new DsIcon(QStringLiteral("check_circle_outline"), 20);
        icon->setColor(t.ok);
        rl->addWidget(icon, 0, Qt::AlignTop);
        rl->addWidget(aiStLabel(i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)), DsType::text(15, {.color = t.muted}), false), 1);
        fl->addWidget(r);
    }
    auto* card = new DsCard(facts);
    col->addWidget(card);
    col->addStretch(1);
    // Caps the content at 460 px on wide windows, while the scroller around it lets a low window
    // reach the end of the page.
    auto* c = new Constrained(inner, 460);
    auto* outer = ds::column(this, 0);
    outer->addWidget(verticalScroller(this, c));
    TourTarget::attach(this, QStringLiteral("ai-off"));
}
