/*
 * Asks whether a sale may go through although stock is too low, and turns the button pressed into
 * a bool. install() registers askSellAnyway with sale_core; when called, it opens a sheet holding
 * a SellAnywayBody and suspends until that sheet closes. The body draws one card per row and keeps
 * the after-sale texts in the same order. Its two buttons pop the sheet's navigator with true or
 * false, and that value resumes the coroutine. A sheet that ends without a value counts as a
 * refusal.
 */
#include "screens/kassa/sell_anyway_sheet.h"

#include "core/i18n.h"
#include "core/sale_core.h"
#include "core/units.h"
#include "ui/anim/decor.h"
#include "ui/anim/glow.h"
#include "ui/anim/kf.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Accepts a figure sent either as a JSON number or as text: 2.5 and "2.5" both give 2.5. A missing
// key, a null or text that is no number gives 0, so the card is still drawn.
double stockRowNumber(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end()) return 0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return QString::fromStdString(it->get<std::string>()).toDouble();
    return 0;
}

// A missing name, or one that json::asStr cannot turn into text, becomes an empty string and the
// card simply has no title.
QString stockRowName(const Json& row) {
    const auto it = row.find("name");
    return it == row.end() ? QString() : json::asStr(*it).value_or(QString());
}

// Shared by the cart, stock and after-sale figures, so that all three read alike on a card.
QString pieces(double qty) { return units::qtyText(qty) + QLatin1Char(' ') + i18n::tx(QStringLiteral("ta"), QStringLiteral("шт")); }

// Plain text is forced because a QLabel otherwise guesses the format, and a text that looks like
// markup would be rendered as such.
QLabel* stockText(const QString& text, const DsTextStyle& style) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    style.applyTo(l);
    return l;
}

// One label-and-figure line of a card.
QWidget* stockLine(const QString& label, QWidget* value, int height) {
    auto* w = new QWidget;
    w->setFixedHeight(height);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(theme::space::lg, 0, theme::space::lg, 0);
    // The stretch of 1 goes to the label, which pushes the value to the right edge.
    row->addWidget(stockText(label, DsType::text(14, {.color = tk(w).muted})), 1);
    row->addWidget(value);
    return w;
}

// A card of one short product (`_stockRowCard`).
QWidget* stockRowCard(const Json& row, bool blink, QString* afterShown) {
    // afterShown must not be null: it is written for every card. With 5 in the cart and 3 in
    // stock, after is -2 and the last line turns to the strong bad colour.
    const AppTokens& t = tk(nullptr);
    const double qty = stockRowNumber(row, "qty");
    const double stock = stockRowNumber(row, "stock");
    const double after = stock - qty;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QWidget;
    head->setFixedHeight(48);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(theme::space::lg, 0, theme::space::lg, 0);
    headRow->addWidget(new DsElidedText(stockRowName(row), DsType::text(15, {.color = t.text, .weight = 600})), 1);
    headRow->addWidget(stockText(i18n::tx(QStringLiteral("savatda"), QStringLiteral("в корзине")) + QLatin1Char(' ') + pieces(qty),
                                 DsType::text(13, {.color = t.muted})));
    col->addWidget(head);
    col->addWidget(stockLine(i18n::tx(QStringLiteral("Omborda"), QStringLiteral("На складе")),
                             stockText(pieces(stock), DsType::text(14, {.color = t.text, .weight = 600})), 44));
    *afterShown = pieces(after);
    // The label takes its text from *afterShown, so what the caller stores and what the card shows
    // cannot differ.
    QWidget* value = stockText(*afterShown, DsType::text(14, {.color = after < 0 ? t.badStrong : t.text, .weight = 700}));
    // From here value is the wrapper, not the label. Zero is not short: stock 3 and cart 3 leave
    // 0, in the normal colour and without blinking.
    if (after < 0 && blink) value = new Blink(value);
    col->addWidget(stockLine(i18n::tx(QStringLiteral("Sotuvdan keyin"), QStringLiteral("После продажи")), value, 44));
    auto* card = new DsCard(body);
    card->setPadding(0);
    card->setRadius(18);
    card->setColor(t.surface2);
    return card;
}

} // namespace

SellAnywayBody::SellAnywayBody(const QList<Json>& rows, QWidget* sheet, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sellAnywaySheet"));
    const AppTokens& t = tk(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::xxl, 0, theme::space::xxl, theme::space::xxl);
    col->setSpacing(theme::space::base);

    auto* header = new QWidget(this);
    auto* headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(theme::space::hair);
    auto* square = new QWidget;
    square->setFixedSize(52, 52);
    // HexArgb writes the alpha into the style sheet; the default name format would drop it and a
    // translucent tint would come out solid.
    square->setStyleSheet(QStringLiteral("background:%1;border-radius:16px").arg(t.warnSoft.name(QColor::HexArgb)));
    auto* sqLay = new QVBoxLayout(square);
    sqLay->setContentsMargins(0, 0, 0, 0);
    auto* warn = new DsIcon(QStringLiteral("warning"), 26, square);
    warn->setColor(t.warnStrong);
    sqLay->addWidget(warn, 0, Qt::AlignCenter);
    // The glow spreads beyond the square: the shaking box keeps room for it.
    auto* room = new QWidget;
    auto* roomLay = new QVBoxLayout(room);
    roomLay->setContentsMargins(theme::space::base, theme::space::base, theme::space::base, theme::space::base);
    roomLay->addWidget(new GlowPulse(Glows::n9PingBad(), square, GlowPulse::Opts{.radius = 16.0}));
    headRow->addWidget(new Shake(room));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* title = stockText(i18n::t(QStringLiteral("stockNotEnough")), DsType::text(20, {.color = t.text, .weight = 700}));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* sub = stockText(i18n::tx(QStringLiteral("Baribir sotsangiz qoldiq minusga tushadi"),
                                   QStringLiteral("Если продать, остаток уйдёт в минус")),
                          DsType::text(14, {.color = t.muted}));
    sub->setWordWrap(true);
    texts->addWidget(sub);
    headRow->addLayout(texts, 1);
    col->addWidget(header);

    // The first five cards may blink, the rest stay still. stockRowCard fills after before it is
    // appended, so after_[i] belongs to rows[i].
    for (int i = 0; i < rows.size(); ++i) {
        QString after;
        col->addWidget(stockRowCard(rows[i], i < 5, &after));
        after_ << after;
    }
    auto* note = stockText(i18n::tx(QStringLiteral("Minus qoldiq Asosiy sahifada ko'rinadi — keyin kirim qilib to'g'rilang."),
                                    QStringLiteral("Минусовой остаток виден на главной — исправьте приходом.")),
                           DsType::text(13, {.color = t.muted}));
    note->setWordWrap(true);
    col->addWidget(note);

    // A guarded pointer: if the sheet is destroyed before a press is handled, the handler finds
    // null and does nothing.
    QPointer<QWidget> sh(sheet);
    // Called now with the answer, it returns the handler that runs on the press. The navigator is
    // looked up at that moment, and v is a bool to match showSheet<bool> in askSellAnyway.
    const auto closeWith = [sh](bool v) {
        return [sh, v] {
            if (sh)
                if (Navigator* nav = Navigator::of(sh)) nav->pop(v);
        };
    };
    sell_ = new DsButton(i18n::tx(QStringLiteral("Baribir sotish"), QStringLiteral("Всё равно продать")), closeWith(true));
    sell_->setObjectName(QStringLiteral("sellAnywayYes"));
    sell_->setButtonHeight(56);
    sell_->setExpand(true);
    col->addWidget(sell_);
    cancel_ = new DsButton(i18n::t(QStringLiteral("cancel")), closeWith(false), DsButtonKind::outline);
    cancel_->setObjectName(QStringLiteral("sellAnywayNo"));
    cancel_->setButtonHeight(56);
    cancel_->setExpand(true);
    col->addWidget(cancel_);
}

namespace sell_anyway_sheet {

// rows is taken by value because the coroutine outlives the call: a reference could dangle once it
// is suspended.
QCoro::Task<bool> askSellAnyway(QObject* context, QList<Json> rows) {
    auto* view = qobject_cast<QWidget*>(context);
    // The cast gives null for a null context and for an object that is no widget. There is then
    // nothing to open the sheet over, so the answer is no.
    if (!view) co_return false;
    // The builder holds its own copy of rows, and passes the sheet on so that the buttons can find
    // its navigator.
    sheets::ContentBuilder content = [rows](QWidget* sheet) -> QWidget* { return new SellAnywayBody(rows, sheet); };
    QCoro::Task<std::optional<bool>> open = sheets::showSheet<bool>(view, std::move(content));
    const std::optional<bool> v = co_await std::move(open);
    // An empty optional means that neither button gave an answer, which must not sell into minus.
    co_return v.value_or(false);
}

void install() { sale_core::setSellAnywayAsker(askSellAnyway); }

} // namespace sell_anyway_sheet
