/*
 * Shows the sheet and turns the tapped button into a result. showCodeNotFound passes body() to
 * sheets::showSheet as its content builder and waits; a button pops the sheet's navigator with the
 * action's number, and the waiting coroutine checks that number and casts it back to the enum. The
 * buttons and the coroutine are tied only by that int, so the enum's values and the range check at
 * the end have to agree.
 */
#include "screens/kassa/code_not_found_sheet.h"

#include "core/i18n.h"
#include "core/perms.h"
#include "screens/kassa/sale_views.h"
#include "ui/anim/glow.h"
#include "ui/ds_controls.h"
#include "ui/ds_icons.h"
#include "ui/navigator.h"
#include "ui/sheets.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace code_not_found_sheet {

namespace {

// The 52-px warning tile with the scanner icon.
class WarnTile : public QWidget {
public:
    explicit WarnTile(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(52, 52); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.warnSoft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
        ds::paintIcon(p, QRectF(rect()), QStringLiteral("qr_code_scanner"), t.warnStrong, 26);
    }
};

QWidget* body(QWidget* sheet, const QString& code) {
    const AppTokens& t = tk(sheet);
    // The action travels as a plain int because showCodeNotFound awaits showSheet<int>. The
    // navigator is looked up at the tap; if there is none, the tap does nothing.
    auto close = [sheet](CodeNotFoundAction a) {
        if (auto* nav = Navigator::of(sheet)) nav->pop(QVariant(int(a)));
    };
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("codeNotFoundSheet"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::lg);
    auto* tile = new GlowPulse(Glows::aWarn(), new WarnTile, GlowPulse::Opts{.radius = 16.0});
    // Top alignment keeps the tile beside the first line when the wrapped title or the chip makes
    // the row taller.
    head->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    auto* title = new QLabel(i18n::tx(QStringLiteral("Bu kod omborda topilmadi"), QStringLiteral("Этот код не найден на складе")));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    DsType::text(19, {.color = t.text, .weight = 700}).applyTo(title);
    texts->addWidget(title);
    auto* chip = new CodeChip(code, 15, true);
    chip->setObjectName(QStringLiteral("codeNotFoundCode"));
    // Left alignment leaves the chip at its own width; without it the column would stretch it
    // across the sheet.
    texts->addWidget(chip, 0, Qt::AlignLeft);
    head->addLayout(texts, 1);
    col->addLayout(head);
    col->addSpacing(theme::space::base);

    auto* hint = new QLabel(i18n::tx(
        QStringLiteral("Ro‘yxatdan mahsulotni tanlang — kod o‘shanga biriktiriladi va keyingi safar skaner darhol topadi"),
        QStringLiteral("Выберите товар из списка — код привяжется к нему, и в следующий раз сканер найдёт его сразу")));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    DsType::text(14, {.color = t.muted, .height = 1.35}).applyTo(hint);
    col->addWidget(hint);
    col->addSpacing(theme::space::xl);

    // The three ways on stay in sight under the text, however short the window.
    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("codeNotFoundActions"));
    auto* acts = new QVBoxLayout(actions);
    acts->setContentsMargins(0, 0, 0, 0);
    acts->setSpacing(0);
    col->addWidget(actions);
    // Without the permission the gap after the button goes too, so the search button moves up to
    // the top of the group with no empty space above it.
    if (Perms::can(QStringLiteral("intake"))) {
        auto* intake = new DsButton(i18n::tx(QStringLiteral("Tovar kirimi orqali qo‘shish"), QStringLiteral("Добавить через приход")),
                                    [close] { close(CodeNotFoundAction::Intake); }, DsButtonKind::primary);
        intake->setObjectName(QStringLiteral("codeNotFoundIntake"));
        intake->setIcon(QStringLiteral("add_box"));
        intake->setExpand(true);
        acts->addWidget(intake);
        acts->addSpacing(theme::space::sm);
    }
    auto* search = new DsButton(i18n::tx(QStringLiteral("Katalogdan qidirish"), QStringLiteral("Искать в каталоге")),
                                [close] { close(CodeNotFoundAction::Search); }, DsButtonKind::secondary);
    search->setObjectName(QStringLiteral("codeNotFoundSearch"));
    search->setIcon(QStringLiteral("search"));
    search->setExpand(true);
    acts->addWidget(search);
    acts->addSpacing(theme::space::sm);
    auto* rescan = new DsButton(i18n::tx(QStringLiteral("Qayta skanerlash"), QStringLiteral("Сканировать заново")),
                                [close] { close(CodeNotFoundAction::Rescan); }, DsButtonKind::outline);
    rescan->setObjectName(QStringLiteral("codeNotFoundRescan"));
    rescan->setIcon(QStringLiteral("refresh"));
    rescan->setExpand(true);
    acts->addWidget(rescan);
    // The buttons sit in a widget of their own so that they can be handed over here as one piece,
    // apart from the title and the hint.
    sheets::pinActions(sheet, actions);
    return w;
}

} // namespace

// The code is taken by value: the coroutine is suspended while the sheet is open, and a reference
// could outlive the caller's string.
QCoro::Task<std::optional<CodeNotFoundAction>> showCodeNotFound(QWidget* context, QString code) {
    const sheets::ContentBuilder build = [code](QWidget* sheet) { return body(sheet, code); };
    QCoro::Task<std::optional<int>> shown = sheets::showSheet<int>(context, build);
    const std::optional<int> v = co_await std::move(shown);
    // An empty result and a number outside the enum both count as dismissed: 2 gives Search, 0 or
    // 4 gives none. A fourth action needs the upper bound raised, or its tap would read as a
    // dismissal.
    if (!v || *v < 1 || *v > 3) co_return std::nullopt;
    co_return CodeNotFoundAction(*v);
}

} // namespace code_not_found_sheet
