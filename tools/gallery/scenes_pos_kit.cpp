// Scenes of the POS desk's kit: the icon set at two sizes, the product art
// shapes, the product mark at the sizes the desk uses, both dashed outlines,
// the card and text styles, and a dialog opened in the desk's frame.

#include "gallery.h"
#include "pos_dialog_host.h"

#include "core/i18n.h"
#include "core/platform/appearance_source.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace {
using gallery::Register;
using gallery::Scene;
using namespace pos_ui;

// Returns a label without a parent; the layout it is added to gives it one. Plain text keeps the
// label from reading a caption as markup.
QLabel* caption(const QString& text, qreal size = 13, bool muted = true) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    posText(muted ? tk().muted : tk().text, size).applyTo(l);
    return l;
}

// A box painted with the desk's card look.
class CardBox : public QWidget {
public:
    // The style is moved into the member first, so the body must read style_ and not the emptied
    // parameter. The margins are the shadow's room plus 16 on each side, which keeps the child on
    // the card's face rather than over its shadow. A null child gives an empty card.
    CardBox(PosCardStyle style, QWidget* child) : style_(std::move(style)) {
        auto* l = new QVBoxLayout(this);
        const QMargins room = theme::shadowRoom(style_.shadows);
        l->setContentsMargins(room + QMargins(16, 16, 16, 16));
        if (child) l->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Painting is clipped to the widget, so the card is drawn smaller by the shadow's room and
        // the shadow falls in the strip left around it. The constructor's margins use the same
        // room; change both together.
        style_.paint(p, QRectF(rect().marginsRemoved(theme::shadowRoom(style_.shadows))));
    }

private:
    PosCardStyle style_;
};

QWidget* iconSet() {
    // Each entry is a caption and a pointer to the icon it names. The captions are not translated,
    // so they read the same in each language.
    const std::vector<std::pair<const char*, const Icon*>> set = {
        {"plus", &icons::plus},         {"minus", &icons::minus},
        {"check", &icons::check},       {"scan frame", &icons::scanFrame},
        {"box", &icons::box},           {"warning", &icons::warning},
        {"search", &icons::search},     {"shop", &icons::shop},
        {"arrow right", &icons::arrowRight}, {"back", &icons::back},
        {"close", &icons::close},       {"backspace", &icons::backspace},
        {"microphone", &icons::microphone}, {"tag", &icons::tag},
        {"percent", &icons::percent},   {"lock", &icons::lock},
        {"cash", &icons::cash},         {"card", &icons::card},
        {"debt note", &icons::debtNote}, {"printer", &icons::printer},
        {"send", &icons::send},         {"return", &icons::returnIcon},
        {"clock", &icons::clock},       {"kassa", &icons::kassa},
        {"customer display", &icons::customerDisplay}, {"receipt", &icons::receipt},
        {"phone", &icons::phone},       {"person", &icons::person},
        {"link", &icons::link},         {"scales", &icons::scales},
        {"camera", &icons::camera},
    };
    auto* w = new QWidget;
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(theme::space::base);
    grid->setVerticalSpacing(theme::space::lg);
    const int columns = 8;
    for (int i = 0; i < int(set.size()); ++i) {
        auto* tile = new QWidget;
        auto* col = new QVBoxLayout(tile);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::xs);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(theme::space::base);
        // This stretch and the one after the icons share the spare width, which keeps the pair
        // centred above its caption.
        pair->addStretch(1);
        pair->addWidget(new PaintBox<IconPainter>(IconPainter(*set[size_t(i)].second, tk().text), QSize(24, 24)),
                        0, Qt::AlignVCenter);
        pair->addWidget(new PaintBox<IconPainter>(IconPainter(*set[size_t(i)].second, tk().accent), QSize(48, 48)));
        pair->addStretch(1);
        col->addLayout(pair);
        col->addWidget(caption(QString::fromUtf8(set[size_t(i)].first)));
        // Fills row by row: entry 30, the camera, lands in row 30 / 8 = 3, column 30 % 8 = 6. A
        // new icon needs only a new entry in the list.
        grid->addWidget(tile, i / columns, i % columns);
    }
    return w;
}

QWidget* artShapes() {
    const std::vector<std::pair<const char*, const ArtShape*>> shapes = {
        {"bottle", &art::bottle}, {"bread", &art::bread}, {"box", &art::box},
        {"sack", &art::sack},     {"can", &art::can},     {"fruit", &art::fruit},
    };
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::page);
    // Matched to the shapes by index, six of each. A shape added above needs a tone here too, or
    // tones[i] reads past the end of the list.
    const QStringList tones{"accent", "ok", "warn", "bad", "accent", "ok"};
    for (int i = 0; i < int(shapes.size()); ++i) {
        const ToneColors tone = tk().tone(tones[i]);
        auto* tile = new QWidget;
        auto* col = new QVBoxLayout(tile);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::xs);
        // The shape takes the tone's foreground, with its second colour the on-accent colour at 85
        // percent opacity.
        col->addWidget(new PaintBox<ArtPainter>(ArtPainter(*shapes[size_t(i)].second, tone.fg, theme::withOpacity(tk().onAccent, 0.85)), QSize(64, 64)),
                       0, Qt::AlignHCenter);
        col->addWidget(caption(QString::fromUtf8(shapes[size_t(i)].first)));
        row->addWidget(tile);
    }
    row->addStretch(1);
    return w;
}

QWidget* marks() {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::x5l);
    // The three sizes keep nearly the same proportions: 44 / 26 is about 1.69, 64 / 38 about 1.68
    // and 96 / 56 about 1.71.
    for (const QSize s : {QSize(44, 26), QSize(64, 38), QSize(96, 56)}) {
        auto* tile = new QWidget;
        auto* col = new QVBoxLayout(tile);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::xs);
        col->addWidget(new PaintBox<LogoPainter>(LogoPainter(), s), 0, Qt::AlignHCenter | Qt::AlignBottom);
        col->addWidget(caption(QStringLiteral("%1 × %2").arg(s.width()).arg(s.height())));
        // Bottom alignment puts the captions on one line although the marks above them differ in
        // height.
        row->addWidget(tile, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    return w;
}

QWidget* dashedOutlines() {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::page);

    auto* tileBody = new QWidget;
    auto* tileCol = new QVBoxLayout(tileBody);
    tileCol->setContentsMargins(16, 16, 16, 16);
    // With the stretch after the caption, this centres the icon and text within the tile's fixed
    // height of 120.
    tileCol->addStretch(1);
    tileCol->addWidget(new PaintBox<IconPainter>(IconPainter(icons::plus, tk().muted, 2.4), QSize(32, 32)), 0,
                       Qt::AlignHCenter);
    tileCol->addWidget(caption(i18n::tx("Yangi savat", "Новая корзина"), 15));
    tileCol->addStretch(1);
    auto* tile = new PosDashedBorder(tk().line, tileBody);
    tile->setFixedSize(170, 120);
    row->addWidget(tile);

    auto* voice = new QWidget;
    voice->setFixedSize(420, 120);
    auto* voiceCol = new QVBoxLayout(voice);
    voiceCol->setContentsMargins(18, 14, 18, 14);
    // The outline is a child of the box but not in its layout, so the 18 and 14 margins do not
    // push it inward. Its size repeats the box's 420 by 120 by hand; if one changes, the other
    // must too.
    auto* frame = new PaintBox<Dashed>(Dashed(tk().accent), QSize(420, 120), voice);
    frame->move(0, 0);
    // Puts the outline beneath its siblings, so the text is drawn over it.
    frame->lower();
    voiceCol->addWidget(caption(i18n::tx("Masalan: ikki non, bitta sut", "Например: два хлеба, одно молоко"), 16, false));
    voiceCol->addStretch(1);
    row->addWidget(voice);
    row->addStretch(1);
    return w;
}

QWidget* cardsAndText() {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::page);
    // Builds a title over a muted line and returns it without a parent; CardBox's layout adopts
    // it.
    auto body = [](const QString& title, const QString& line) {
        auto* b = new QWidget;
        auto* col = new QVBoxLayout(b);
        col->setContentsMargins(0, 0, 0, 0);
        auto* t = new QLabel(title);
        t->setTextFormat(Qt::PlainText);
        posText(tk().text, 18, {.weight = 700}).applyTo(t);
        auto* l = new QLabel(line);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        posText(tk().muted, 15).applyTo(l);
        col->addWidget(t);
        col->addWidget(l);
        return b;
    };
    // A fixed date instead of today's keeps the picture the same from one day to the next.
    const QString today = posLongDate(QDate(2026, 12, 17));
    auto* flat = new CardBox(posCard(tk()), body(i18n::tx("Oddiy karta", "Обычная карточка"), today));
    flat->setFixedWidth(300);
    auto* raised = new CardBox(posCard(tk(), {.border = PosBorder{tk().accent, 2}, .floating = true, .r = 28}),
                               body(i18n::tx("Suzuvchi karta", "Плавающая карточка"), posLongDate(QDate(2027, 1, 3))));
    // The 300 counts the shadow's room as well, so the visible card is narrower than the widget by
    // whatever its shadows take on the left and right.
    raised->setFixedWidth(300);
    row->addWidget(flat);
    row->addWidget(raised);
    row->addStretch(1);
    return w;
}

// Runs when the scene is built, not when it is registered, so the texts and colours follow the
// language and theme in force at that moment.
QWidget* kitSheet() {
    auto* w = gallery::sheet({
        {i18n::tx("Belgilar: 24 va 48", "Значки: 24 и 48"), iconSet()},
        {i18n::tx("Tovar rasmlari", "Рисунки товаров"), artShapes()},
        {i18n::tx("Belgi", "Знак"), marks()},
        {i18n::tx("Shtrixli chegaralar", "Пунктирные рамки"), dashedOutlines()},
        {i18n::tx("Karta va matn", "Карточка и текст"), cardsAndText()},
    });
    return w;
}

// Registered while the program's globals are set up, which is why the sheet is passed as a
// function: no widget may be made before the application object exists. It has no before or after
// step.
Register kitScene(Scene{"pos-kit", kitSheet, 0, {}, {}, 1280});

// The page behind the dialog, with the desk's title.
QWidget* kassaPage() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 24, 24, 24);
    col->addWidget(caption(i18n::tx("Kassa", "Касса"), 22, false), 0, Qt::AlignLeft);
    // Takes up the remaining height, so the title stays at the top of the page.
    col->addStretch(1);
    return page;
}

// The parameter is there to fit the dialog builder's signature and is not used; the content is
// returned without a parent.
QWidget* sampleDialog(QWidget*) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xl);
    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::lg);
    head->addWidget(new PaintBox<IconPainter>(IconPainter(icons::shop, tk().accent), QSize(40, 40)));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(theme::space::hair);
    auto* title = new QLabel(i18n::tx("Filialni tanlang", "Выберите филиал"));
    title->setTextFormat(Qt::PlainText);
    posText(tk().text, 22, {.weight = 700}).applyTo(title);
    auto* sub = new QLabel(posLongDate(QDate(2026, 12, 17)));
    sub->setTextFormat(Qt::PlainText);
    posText(tk().muted, 15).applyTo(sub);
    titles->addWidget(title);
    titles->addWidget(sub);
    // The stretch of 1 gives the titles all the width that the 40 pixel icon leaves.
    head->addLayout(titles, 1);
    col->addLayout(head);
    // The shop names are sample data and stay as they are in either language, unlike the dialog's
    // title.
    for (const char* shop : {"Chilonzor do'koni", "Yunusobod filiali", "Sergeli savdo nuqtasi"}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::space::base);
        row->addWidget(new PaintBox<IconPainter>(IconPainter(icons::arrowRight, tk().muted), QSize(22, 22)));
        auto* name = new QLabel(QString::fromUtf8(shop));
        name->setTextFormat(Qt::PlainText);
        row->addWidget(name, 1);
        col->addLayout(row);
    }
    return w;
}


// The lambda puts off making the page and the dialog until the scene is built. Motion is stopped
// before and started again after, as a pair, because the setting outlives the scene: without the
// second call later scenes would stay still.
Register dialogScene(Scene{"pos-kit-dialog", [] { return new gallery::PosDialogHost(sampleDialog, 640, kassaPage()); },
                           800, gallery::stillMotion, gallery::liveMotion, 1280});

} // namespace
