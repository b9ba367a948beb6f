/*
 * Tells the cashier why a receipt did not reach the customer and offers a way on. fromDetails
 * turns an error body into a ReceiptNotSent, showReceiptNotSent puts a NotSentBody made from it on
 * a sheet, and the body picks its message, colour and buttons from the reason and link once, in
 * its constructor. A usable link brings the QR code with copy and share; without one the
 * customer's card may be offered instead. That card is opened through a callback kept in one
 * process-wide slot, which has to be set before the sheet is built.
 */
#include "ui/receipt_not_sent.h"

#include "core/async.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/qr_image.h"
#include "ui/sheets.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

receipt_not_sent::CustomerOpener& openerSlot() {
    static receipt_not_sent::CustomerOpener open;
    return open;
}

// toPercentEncoding already leaves letters, digits and - . _ ~ alone; the extra characters
// complete the set that JavaScript's encodeURIComponent keeps. "a&b c" becomes "a%26b%20c".
QString uriComponent(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!~*'()")));
}

// The customer's name in bold and the message after it, wrapped as one text,
// drawn as plain text (a name is never read as markup).
class NotSentText : public QWidget {
public:
    NotSentText(QString name, QString message) : name_(std::move(name)), message_(std::move(message)) {
        setObjectName(QStringLiteral("ns-text"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QString text() const { return lead() + message_; }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same lay() that paints, so the height asked for is the height drawn.
    // Rounded up: two lines of 18.9 are 37.8 and give 38, where rounding down could clip the last
    // line.
    int heightForWidth(int w) const override { return int(std::ceil(lay(w, nullptr))); }
    QSize sizeHint() const override { return {260, heightForWidth(260)}; }
    QSize minimumSizeHint() const override { return {60, heightForWidth(60)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        lay(width(), &p);
    }
    // Another width can mean another number of lines, so the parent layout is told to ask for the
    // height again.
    void resizeEvent(QResizeEvent*) override { updateGeometry(); }

private:
    static constexpr qreal kSize = 14;
    // Used both to build the whole text and to measure the bold range, which keeps the two in
    // step: "Ann" gives "Ann. ", 5 bold characters. An empty name gives no lead, so no stray full
    // stop.
    QString lead() const { return name_.isEmpty() ? QString() : name_ + QStringLiteral(". "); }
    // Lays the text out at width w (and paints it when given a painter); the height used.
    qreal lay(int w, QPainter* p) const {
        const AppTokens& t = tk(this);
        const QString all = text();
        QTextLayout layout(all, DsType::font(kSize, 400));
        QList<QTextLayout::FormatRange> ranges;
        QTextLayout::FormatRange body;
        body.start = 0;
        body.length = int(all.size());
        body.format.setForeground(t.muted);
        ranges << body;
        // Added after the muted range that covers the whole text, so over the name its font and
        // colour take precedence.
        if (!lead().isEmpty()) {
            QTextLayout::FormatRange bold;
            bold.start = 0;
            bold.length = int(lead().size());
            bold.format.setFont(DsType::font(kSize, 700));
            bold.format.setForeground(t.text);
            ranges << bold;
        }
        layout.setFormats(ranges);
        const qreal step = kSize * 1.35;
        qreal y = 0;
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(qMax(1, w));
            line.setPosition(QPointF(0, y + (step - line.height()) / 2));
            y += step;
        }
        layout.endLayout();
        if (p) layout.draw(p, QPointF(0, 0));
        return y;
    }
    QString name_, message_;
};

// The soft tile of the tone with the flying send icon.
QWidget* flyTile(const ToneColors& tone) {
    // The tile paints no background itself: the soft colour comes from the NsBox, also 46 by 46,
    // that NotSentBody puts around it.
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("ns-tile"));
    tile->setFixedSize(46, 46);
    tile->setAutoFillBackground(false);
    auto* lay = new QHBoxLayout(tile);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* icon = new DsIcon(QStringLiteral("send"), 22);
    icon->setColor(tone.strong);
    lay->addWidget(new Kf(receipt_not_sent::aFly(), icon), 0, Qt::AlignCenter);
    tile->setStyleSheet(QString());
    return tile;
}

// A rounded box filled and framed.
class NsBox : public QWidget {
public:
    NsBox(QColor fill, QColor border, qreal radius) : fill_(std::move(fill)), border_(std::move(border)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border_.isValid() ? QPen(border_, 1) : Qt::NoPen);
        p.setBrush(fill_);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    QColor fill_, border_;
    qreal radius_;
};

} // namespace

std::optional<ReceiptNotSent> ReceiptNotSent::fromDetails(const Json& details) {
    if (!details.is_object()) return std::nullopt;
    const auto sentIt = details.find("sent");
    // The type is checked before the value is read, so a 0 or a text never passes for false.
    const bool sentFalse = sentIt != details.end() && sentIt->is_boolean() && !sentIt->get<bool>();
    const auto reasonIt = details.find("reason");
    const QString reason = reasonIt != details.end() ? json::asStr(*reasonIt).value_or(QString()) : QString();
    // {"sent":false,"reason":"bot_off"} goes on; without the reason, or with an empty one, the
    // caller gets nothing and has to report the error another way.
    if (!sentFalse || reason.isEmpty()) return std::nullopt;
    ReceiptNotSent out;
    out.reason = reason;
    if (const auto c = details.find("customer"); c != details.end())
        if (const auto customer = json::asMapOrNull(*c)) {
            if (const auto id = customer->find("id"); id != customer->end()) out.customerId = json::asInt(*id);
            if (const auto name = customer->find("name"); name != customer->end()) out.customerName = json::asStr(*name);
        }
    if (const auto l = details.find("link"); l != details.end()) {
        // An empty link is dropped here, so later code may treat a present link as one that can be
        // shown.
        const auto link = json::asStr(*l);
        if (link && !link->isEmpty()) out.link = link;
    }
    return out;
}

namespace receipt_not_sent {

// At rest for the first 66% (2.64 s of the 4 s), 3 right and 3 up at 74% (2.96 s), back at 82%
// (3.28 s), then still until the next round. Negative y is up.
const KfSpec& aFly() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("aFly");
        k.period = 4000ms;
        k.curve = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
        k.origin = {0, 0};
        k.tx = anim::Track{{0, 0}, {0.66, 0}, {0.74, 3}, {0.82, 0}, {1.0, 0}};
        k.ty = anim::Track{{0, 0}, {0.66, 0}, {0.74, -3}, {0.82, 0}, {1.0, 0}};
        return k;
    }();
    return s;
}

// Decides the customer button only for sheets built afterwards; a press on a button already shown
// asks for the opener current at that moment.
void setCustomerOpener(CustomerOpener open) { openerSlot() = std::move(open); }
const CustomerOpener& customerOpener() { return openerSlot(); }

QString shareLink(const QString& link) {
    return QStringLiteral("https://t.me/share/url?url=") + uriComponent(link) + QStringLiteral("&text=") +
           uriComponent(i18n::t(QStringLiteral("tgInviteText")));
}

void _copy(const QString& link) {
    // Both ways of failing, a false result and an exception, end in the same error toast.
    bool ok = false;
    try {
        ok = platform::clipboard().setText(link);
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) Toast::success(i18n::t(QStringLiteral("copied")));
    else Toast::error(i18n::t(QStringLiteral("copyFailed")), i18n::t(QStringLiteral("copyFailedSub")));
}

// By value, so the link lives in the coroutine's frame while the detached task runs.
QCoro::Task<void> _share(QString link) {
    const QUrl url(shareLink(link), QUrl::StrictMode);
    if (!url.isValid()) co_return;
    try {
        auto opening = platform::urls().openExternal(url);
        co_await std::move(opening);
    } catch (const std::exception&) {
        // The sheet stays as it is: the cashier still has the QR code and the copy button.
    }
}

QCoro::Task<void> showReceiptNotSent(QWidget* context, ReceiptNotSent reason) {
    sheets::SheetOpts opts;
    opts.title = i18n::t(QStringLiteral("receiptNotSentTitle"));
    sheets::ContentBuilder build = [reason](QWidget*) -> QWidget* { return new NotSentBody(reason); };
    auto shown = sheets::showSheetValue(context, build, opts);
    co_await std::move(shown);
}

} // namespace receipt_not_sent

// reason_ has to be filled before the body runs, as tone(), messageKey(), shownLink() and
// customerButtonShown() all read it below.
NotSentBody::NotSentBody(ReceiptNotSent reason, QWidget* parent) : QWidget(parent), reason_(std::move(reason)) {
    setObjectName(QStringLiteral("receiptNotSent"));
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);

    auto* box = new NsBox(t.surface2, t.line, 18);
    box->setObjectName(QStringLiteral("ns-box"));
    box->setProperty("tone", tone());
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(theme::space::lg, theme::space::lg, theme::space::lg, theme::space::lg);
    row->setSpacing(theme::space::base);
    const ToneColors colors = t.tone(tone());
    auto* tileBox = new NsBox(colors.soft, QColor(), 14);
    tileBox->setFixedSize(46, 46);
    auto* tl = new QHBoxLayout(tileBox);
    tl->setContentsMargins(0, 0, 0, 0);
    QWidget* tile = flyTile(colors);
    tl->addWidget(tile, 0, Qt::AlignCenter);
    row->addWidget(tileBox, 0, Qt::AlignTop);
    auto* text = new NotSentText(reason_.customerName.value_or(QString()), i18n::t(messageKey()));
    row->addWidget(text, 1);
    col->addWidget(box);

    const std::optional<QString> link = shownLink();
    // Never together with the link block below, as it requires that no link is shown. It also
    // vouches for the name that the next line dereferences.
    if (customerButtonShown()) {
        auto* open = new DsButton(*reason_.customerName, [this] { openCustomer(); }, DsButtonKind::secondary);
        open->setObjectName(QStringLiteral("ns-customer"));
        open->setIcon(QStringLiteral("person"));
        open->setButtonHeight(48);
        open->setExpand(true);
        col->addWidget(open);
    }
    if (link) {
        const QString url = *link;
        // White rather than a theme colour, so the code keeps a light surround for scanners in a
        // dark theme too.
        auto* square = new NsBox(QColor(Qt::white), QColor(), 20);
        square->setObjectName(QStringLiteral("ns-qr-card"));
        auto* sl = new QHBoxLayout(square);
        sl->setContentsMargins(theme::space::base, theme::space::base, theme::space::base, theme::space::base);
        // If the link gives no symbol this widget has zero size, and the written link and the
        // buttons below still serve.
        auto* qr = new QrImage(url, 210);
        qr->setObjectName(QStringLiteral("ns-qr"));
        sl->addWidget(qr);
        col->addWidget(square, 0, Qt::AlignHCenter);

        auto* linkText = ds::plainLabel(url, DsType::text(14, {.color = t.accentStrong, .weight = 600}), true);
        linkText->setObjectName(QStringLiteral("ns-link"));
        linkText->setAlignment(Qt::AlignCenter);
        linkText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        col->addWidget(linkText);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(theme::space::md);
        auto* copy = new DsButton(i18n::t(QStringLiteral("copy")), [url] { receipt_not_sent::_copy(url); },
                                  DsButtonKind::outline);
        copy->setObjectName(QStringLiteral("ns-copy"));
        copy->setIcon(QStringLiteral("content_copy"));
        copy->setButtonHeight(48);
        copy->setExpand(true);
        copy->setMinimumWidth(80);
        auto* share = new DsButton(QStringLiteral("Telegram"), [url] {
            async::detach(receipt_not_sent::_share(url), QStringLiteral("receipt invite share"));
        });
        share->setObjectName(QStringLiteral("ns-share"));
        share->setIcon(QStringLiteral("send"));
        share->setButtonHeight(48);
        share->setExpand(true);
        share->setMinimumWidth(80);
        // The outline button stands in the primary's shadow room, so both bodies line up.
        auto* copyBox = new QWidget;
        auto* cl = new QVBoxLayout(copyBox);
        cl->setContentsMargins(share->shadowRoom());
        cl->addWidget(copy);
        buttons->addWidget(copyBox, 1);
        buttons->addWidget(share, 1);
        col->addLayout(buttons);
    }
    auto* close = new DsButton(i18n::t(QStringLiteral("close")), [this] { closeSheet(); }, DsButtonKind::ghost);
    close->setObjectName(QStringLiteral("ns-close"));
    close->setButtonHeight(48);
    close->setExpand(true);
    col->addWidget(close);
}

// Ask this rather than reason_.link: the message, the QR block and the customer button all do,
// which keeps them in agreement. For "bot_off" with a link, a known id and a name, the QR code is
// left out and the customer button may appear.
std::optional<QString> NotSentBody::shownLink() const {
    if (reason_.reason == QLatin1String("bot_off")) return std::nullopt;
    return reason_.link;
}

QString NotSentBody::messageKey() const {
    // The two named reasons win whatever the link; any other one, unknown values included, reads
    // as a customer who is not linked, and only then does the link choose the text.
    if (reason_.reason == QLatin1String("bot_off")) return QStringLiteral("receiptBotOff");
    if (reason_.reason == QLatin1String("tg_failed")) return QStringLiteral("receiptTgFailed");
    return shownLink() ? QStringLiteral("receiptNotLinked") : QStringLiteral("receiptNotLinkedNoLink");
}

QString NotSentBody::tone() const {
    return reason_.reason == QLatin1String("tg_failed") ? QStringLiteral("bad") : QStringLiteral("warn");
}

bool NotSentBody::customerButtonShown() const {
    return !shownLink() && reason_.customerId && reason_.customerName && !reason_.customerName->isEmpty() &&
           bool(receipt_not_sent::customerOpener());
}

void NotSentBody::closeSheet() {
    // Does nothing outside a navigator or when the view no longer belongs to a route.
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    if (Route* r = nav->routeOf(this)) nav->close(r);
}

void NotSentBody::openCustomer() {
    // Navigator, id and opener are read before closeSheet(), because afterwards this view must not
    // be relied on.
    Navigator* nav = Navigator::of(this);
    const int64_t id = reason_.customerId.value_or(0);
    const receipt_not_sent::CustomerOpener open = receipt_not_sent::customerOpener();
    closeSheet();
    // The card goes on the navigator the sheet was on: this view is on its way out.
    if (nav && open) async::detach(open(nav, id), QStringLiteral("receipt customer card"));
}
