/*
 * Shows the sheet that throws away the counts of the open stocktake, in two steps. The first
 * button asks the server for a code; once an answer arrives, codeSent_ flips and sync() swaps that
 * button for the code field and the restart button, which sends the code back. Both requests are
 * coroutines that set busy_ before they wait, and the button handlers start nothing while it is
 * set. After the wait the sheet may be gone or closed, so that is checked before a member is
 * touched again.
 */
#include "screens/inventory/stocktake_restart.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "ui/ds_controls.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString rsT(const char* key, const i18n::Params& p = {}) { return i18n::t(QString::fromLatin1(key), p); }

// The warning in the bad tone's soft colour.
class RestartWarnBox : public QLabel {
public:
    // Margins and font are set on the label itself, so the height QLabel works out for the wrapped
    // text fits what paintEvent() draws into contentsRect() with font().
    explicit RestartWarnBox(const QString& text) : QLabel(text) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
        DsType::text(14, {.weight = 600}).applyTo(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ToneColors c = tk(this).tone(QStringLiteral("bad"));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.soft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
        p.setFont(font());
        p.setPen(c.strong);
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
    }
};

} // namespace

// The range test lets ASCII digits through, where QChar::isDigit() would also take digits of other
// scripts. The cut comes after the filter, so separators use up no room: "12-34 56x789" gives
// "12345678".
QString StocktakeRestartSheet::codeText(const QString& typed) {
    QString out;
    for (const QChar c : typed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out.left(8);
}

StocktakeRestartSheet::StocktakeRestartSheet(int count, QWidget* sheet) : QWidget(sheet), count_(count) {
    setObjectName(QStringLiteral("stocktake-restart-sheet"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::base);
    warn_ = new RestartWarnBox(rsT("invRestartWarn", {{QStringLiteral("n"), QString::number(count)}}));
    warn_->setObjectName(QStringLiteral("stocktake-restart-warn"));
    lay->addWidget(warn_);

    // The button handlers hold this guarded pointer and test it before they use the sheet, which
    // may be deleted before a handler runs.
    QPointer<StocktakeRestartSheet> self(this);
    request_ = new DsButton(rsT("invRestartGet"), [self] {
        if (self && !self->busy_) async::detach(self->getCode(), QStringLiteral("stocktake code"));
    });
    request_->setObjectName(QStringLiteral("stocktake-restart-get"));
    request_->setExpand(true);
    lay->addWidget(request_);

    code_ = new QLineEdit;
    code_->setObjectName(QStringLiteral("stocktake-restart-code"));
    code_->setAlignment(Qt::AlignCenter);
    code_->setPlaceholderText(QStringLiteral("123456"));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    code_->setMinimumHeight(56);
    DsType::mono(tk(this).text, 26, 0.3).applyTo(code_);
    connect(code_, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Anything but digits is dropped, also from a paste, and the length capped.
        const QString kept = codeText(t);
        // setText() emits textChanged but not textEdited, so this handler is not entered again. It
        // also moves the cursor to the end, hence the saved position, capped at the new length:
        // "12a" with the cursor at 3 becomes "12" with the cursor at 2.
        if (kept != t) {
            const int pos = code_->cursorPosition();
            code_->setText(kept);
            code_->setCursorPosition(std::min<int>(pos, int(kept.size())));
        }
        sync();
    });
    lay->addWidget(code_);

    reset_ = new DsButton(rsT("invRestart"), [self] {
        if (self && !self->busy_) async::detach(self->doReset(), QStringLiteral("stocktake restart"));
    }, DsButtonKind::danger);
    reset_->setObjectName(QStringLiteral("stocktake-restart-do"));
    reset_->setExpand(true);
    lay->addWidget(reset_);

    cancel_ = new DsButton(rsT("cancel"), [self] {
        if (!self) return;
        if (Navigator* nav = Navigator::of(self)) nav->pop();
    }, DsButtonKind::ghost);
    cancel_->setObjectName(QStringLiteral("stocktake-restart-cancel"));
    cancel_->setExpand(true);
    lay->addWidget(cancel_);
    sync();
}

void StocktakeRestartSheet::showCodeStep(const QString& typed) {
    codeSent_ = true;
    code_->setText(codeText(typed));
    sync();
}

bool StocktakeRestartSheet::open() const {
    Navigator* nav = Navigator::of(this);
    // A sheet on no route (the global navigator is only the fallback of Navigator::of) was never closed.
    Route* r = nav ? nav->routeOf(this) : nullptr;
    return !r || r->isOpen();
}

// Turns codeSent_, busy_ and the field's text into what the sheet shows, so it has to run after
// any of them changes. The restart button needs four characters, the same floor that doReset()
// tests.
void StocktakeRestartSheet::sync() {
    request_->setVisible(!codeSent_);
    request_->setLoading(busy_ && !codeSent_);
    code_->setVisible(codeSent_);
    reset_->setVisible(codeSent_);
    reset_->setLoading(busy_ && codeSent_);
    reset_->setEnabled(code_->text().trimmed().size() >= 4);
}

QCoro::Task<void> StocktakeRestartSheet::getCode() {
    busy_ = true;
    sync();
    auto call = Api::invResetCode();
    auto asked = async::attempt(this, std::move(call));
    const auto got = co_await std::move(asked);
    if (got.error) {
        const auto refusal = got.apiError();
        const bool forbidden = refusal && refusal->code == QStringLiteral("forbidden");
        // The toast comes before the check on gone and uses no member, so a failure is still told
        // when the sheet went away during the wait.
        Toast::error(forbidden ? rsT("invOwnerOnly") : rsT("error"), got.errorText());
    }
    // gone has to be tested first, since open() works on the sheet itself.
    if (got.gone || !open()) co_return;
    if (got.value) {
        codeSent_ = true;
        const Json& answer = *got.value;
        const auto via = answer.find("via");
        // The type is tested before get<std::string>(), which throws on anything but a string. An
        // answer with another "via", or none, shows the error toast yet still moves on to the code
        // step.
        if (via != answer.end() && via->is_string() && via->get<std::string>() == "telegram")
            Toast::success(rsT("invRestartCode"));
        else
            Toast::error(rsT("invRestartNoTg"));
    }
    busy_ = false;
    sync();
    if (codeSent_) code_->setFocus();
}

// After a success busy_ stays set while the sheet is popped, so a further press sends nothing.
// After a refusal it is cleared and the typed code stays in the field to be corrected.
QCoro::Task<void> StocktakeRestartSheet::doReset() {
    const QString code = code_->text().trimmed();
    if (code.size() < 4) co_return;
    busy_ = true;
    sync();
    auto call = Api::invReset(code);
    auto sent = async::attempt(this, std::move(call));
    const auto got = co_await std::move(sent);
    if (got.error) {
        const auto refusal = got.apiError();
        Toast::error(refusal && refusal->code == QStringLiteral("code_expired") ? rsT("invCodeExpired") : rsT("invBadCode"));
    }
    if (got.gone || !open()) co_return;
    if (!got.error) {
        if (Navigator* nav = Navigator::of(this)) nav->pop(true);
        co_return;
    }
    busy_ = false;
    sync();
}
