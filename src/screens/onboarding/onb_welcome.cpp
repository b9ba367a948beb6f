/*
 * Builds the two opening screens of the tour: a centred desk card for the wide layout and a
 * chapter table for an employee. The free functions at the top derive the texts, numbers and rows
 * from the chapter list and the session, and the widgets below only lay them out. The desk card is
 * rebuilt whole when the checklist arrives, and its right panel exists only for an owner. The
 * employee screen is built once in its constructor. Their buttons keep no tour state of their own:
 * they call Onb to start at the first chapter or to finish without starting.
 */
#include "screens/onboarding/onb_welcome.h"

#include "core/i18n.h"
#include "core/session.h"
#include "screens/onboarding/onb_common.h"

#include <QRegularExpression>

#include <algorithm>

namespace onb_welcome {

// The specific text is chosen only when all six listed chapters are in the run; further chapters
// do not matter, and one missing chapter gives the generic text.
QString bodyKey(const QList<TourChapter>& chapters) {
    QSet<QString> ids;
    for (const TourChapter& c : chapters) ids.insert(c.id);
    static const QStringList six{QStringLiteral("sale"),      QStringLiteral("intake"),  QStringLiteral("debt"),
                                 QStringLiteral("inventory"), QStringLiteral("reports"), QStringLiteral("ai")};
    const bool all = std::all_of(six.begin(), six.end(), [&](const QString& id) { return ids.contains(id); });
    return all ? QStringLiteral("tcWelcomeBody") : QStringLiteral("tcWelcomeBodyGeneric");
}

QString kicker(const std::optional<JsonView>& shop) { return onb_intro::shopTitle(shop).toUpper(); }

// Integer arithmetic at 0.7 of a minute per chapter, rounded down but never below 1: 10 chapters
// give 7, 6 give 4, and 1 gives 1 instead of 0.
int minutes(int n) { return std::max(1, n * 7 / 10); }

// Both languages are assembled with the same two figures; 6 chapters read as 6 and 4 minutes.
QString countLine(int n) {
    const QString c = QString::number(n);
    const QString m = QString::number(minutes(n));
    return i18n::tx(c + QStringLiteral(" BO'LIM · TAXMINAN ") + m + QStringLiteral(" DAQIQA"),
                    c + QString::fromUtf8(" РАЗДЕЛОВ · ПРИМЕРНО ") + m + QString::fromUtf8(" МИН"));
}

// A checklist that has not loaded counts as nothing done, so the ring can be drawn at 0 before the
// answer arrives.
int ringDone(const std::optional<QList<OnbCheckItem>>& items) { return items ? onb_intro::doneCount(*items) : 0; }

// A session without a permission set is taken as the owner's. The checklist load and the right
// panel both depend on this, so they must keep using the same test.
bool ownerPanel() { return !session::perms.has_value(); }

// Takes the first character of up to two words: "ali  valiyev" gives "AV", a single word gives one
// letter, and a blank name gives "?".
QString initials(const QString& name) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Skipping empty parts guarantees that each word has a first character, which the at(0) below
    // relies on.
    const QStringList words = name.trimmed().split(space, Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < std::min<qsizetype>(2, words.size()); ++i) {
        // A whole character: a letter outside the basic plane is two code units.
        const QString& w = words[i];
        const int len = w.at(0).isHighSurrogate() && w.size() > 1 ? 2 : 1;
        out += w.left(len).toUpper();
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

QString greeting(const QString& name) {
    // The name is filled in after the text's conversion to Cyrillic: it stays as the owner wrote it.
    return i18n::tx(QStringLiteral("Xush kelibsiz, {name}!"), QString::fromUtf8("Добро пожаловать, {name}!"),
                    {{QStringLiteral("name"), name}});
}

// Returns one row per table entry in table order, whatever the order of the run. An id in the run
// that the table lacks gets no row.
QList<StaffRow> staffRows(const QStringList& runIds) {
    struct Fixed {
        const char* id;
        const char* key;
        const char* glyph;
    };
    // The order here is the order on screen and the order of numbering; the ids must match the
    // chapter ids for a row to become active.
    static constexpr Fixed table[] = {
        {"home", "tcHomeTitle", "house"},        {"sale", "tcSaleTitle", "cart"},
        {"intake", "tcIntakeTitle", "boxes"},    {"debt", "tcDebtTitle", "note"},
        {"customers", "tcCustTitle", "people"},  {"inventory", "tcInvTitle", "boxes"},
        {"reports", "tcRepTitle", "chart"},      {"ai", "tcAiTitle", "sparkle"},
        {"staff", "tcStaffTitle", "employee"},   {"menu", "tcMenuTitle", "gear"},
    };
    QList<StaffRow> out;
    int k = 0;
    for (const Fixed& f : table) {
        StaffRow row{QString::fromLatin1(f.id), QString::fromLatin1(f.key), QString::fromLatin1(f.glyph), {}, false};
        if (runIds.contains(row.id)) {
            // Only rows in the run advance the counter, so the numbers have no gaps: with sale and
            // debt in the run, sale is 1 and debt is 2 although intake stands between them.
            const QString n = QString::number(++k);
            row.label = i18n::tx(n + QStringLiteral("-bo'lim"), QString::fromUtf8("раздел ") + n);
            row.active = true;
        } else if (row.id == QLatin1String("staff")) {
            row.label = i18n::tx(QStringLiteral("Faqat egaga"), QString::fromUtf8("Только владельцу"));
        } else {
            row.label = i18n::tx(QStringLiteral("Ruxsat yo'q"), QString::fromUtf8("Нет доступа"));
        }
        out << row;
    }
    return out;
}

// The duration comes ready as text from onbMinutes, not from minutes() above, so a change to one
// does not reach the other.
QString staffBottomLine(int n) {
    const QString c = QString::number(n);
    const QString m = onb_common::onbMinutes(n);
    return i18n::tx(c + QStringLiteral(" ta bo'lim · ") + m + QStringLiteral(" · namunalar saqlanmaydi"),
                    c + QString::fromUtf8(" разд. · ") + m + QString::fromUtf8(" · примеры не сохраняются"));
}

// Empty when no employee is signed in or the name is blank; the avatar then shows "?".
QString employeeName() {
    const auto emp = Session::employee();
    return emp ? emp->s("name").trimmed() : QString();
}

} // namespace onb_welcome

// ---- the views ---------------------------------------------------------------------------

#include "screens/onboarding/onb_checklist.h"
#include "screens/onboarding/onb_kit.h"
#include "screens/onboarding/onb_state.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/flow_layout.h"
#include "ui/frames.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Shared by the chip's size hint and its painting, so that the width measured is the width drawn.
QFont chipFont() { return DsType::font(13, 600); }

// The card's own surface: the page colour with rounded corners and a line.
class CardSurface : public QWidget {
public:
    explicit CardSurface(QWidget* parent = nullptr) : QWidget(parent) {}
    // Placed by hand in resizeEvent and not by the layout, so it can lie over the panels; null
    // means there is nothing to place.
    QWidget* corner = nullptr;  // kept at the top right corner

protected:
    void resizeEvent(QResizeEvent*) override {
        if (corner) corner->move(width() - corner->width() - 10, 10);
    }
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.bg);
        // The inset of half a pixel centres the 1 wide line on whole pixels, so it stays sharp and
        // is not cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::x6l, theme::radius::x6l);
    }
};

// The right panel's tint and its dividing line.
class PanelSurface : public QWidget {
public:
    explicit PanelSurface(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Leaves 1 free at the top, right and bottom, so the tint does not cover the card's own
        // line there.
        const QRectF r = QRectF(rect()).adjusted(0, 1, -1, -1);
        // The rounded shape starts 30 further left than the panel and the clip cuts that part off,
        // so only the right corners come out round and the left edge is straight.
        path.addRoundedRect(r.adjusted(-30, 0, 0, 0), 23, 23);
        QPainterPath clip;
        clip.addRect(r);
        p.fillPath(path.intersected(clip), t.surface);
        p.fillRect(QRectF(0, 1, 1, height() - 2), t.line);
    }
};

// The warn pill with its pulsing dot.
class WarnPill : public QWidget {
public:
    explicit WarnPill(const QString& text, QWidget* parent = nullptr) : QWidget(parent) {
        const AppTokens& t = tk(this);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(theme::space::md, 5, theme::space::base, 5);
        h->setSpacing(theme::space::xs);
        h->addWidget(new PulseDot(t.warn, 8, 2000ms));
        auto* l = ds::plainLabel(text, DsType::text(13, {.color = t.warnStrong, .weight = 700}));
        l->setObjectName(QStringLiteral("onbStaffMode"));
        h->addWidget(l);
        // The pill does not grow past its content's width, so spare room in the row goes to the
        // stretch beside it.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).warnSoft);
        // Half the height as the radius makes the ends full half circles at any height.
        const QRectF r(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// A row of the employee's chapter table.
class StaffRowView : public QWidget {
public:
    // An active row gets accent and strong colours, another one muted colours; active_ is kept
    // because paintEvent chooses the frame and the fill by it.
    StaffRowView(const onb_welcome::StaffRow& row, QWidget* parent = nullptr) : QWidget(parent), active_(row.active) {
        const AppTokens& t = tk(this);
        setObjectName(QStringLiteral("onbStaffRow_") + row.id);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(theme::space::md, theme::space::sm, theme::space::base, theme::space::sm);
        h->setSpacing(theme::space::base);
        h->addWidget(new onb_parts::GlyphTile(row.glyph, 34, row.active ? t.accentSoft : t.surface2,
                                              row.active ? t.accent : t.muted));
        auto* title = new DsElidedText(i18n::t(row.titleKey),
                                       DsType::text(15, {.color = row.active ? t.text : t.muted, .weight = 600}));
        // The title takes all the spare width and shortens when there is too little, so the label
        // at the right keeps its place.
        h->addWidget(title, 1);
        auto* label = ds::plainLabel(row.label, DsType::text(12, {.color = row.active ? t.okStrong : t.muted,
                                                                  .weight = row.active ? 700 : 500}));
        label->setObjectName(QStringLiteral("onbStaffLabel_") + row.id);
        h->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(active_ ? t.line : theme::withOpacity(t.line, 0.5), 1));
        // A row outside the run has no fill and a half faded line, so the card's background shows
        // through.
        p.setBrush(active_ ? t.surface : Qt::transparent);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    }

private:
    bool active_;
};

} // namespace

// ---- OnbChapterChip -----------------------------------------------------------------------

OnbChapterChip::OnbChapterChip(const QString& glyph, const QString& title, QWidget* parent)
    : QWidget(parent), glyph_(glyph), title_(title) {
    // The chip is only a picture: mouse events pass to the widget under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OnbChapterChip::sizeHint() const {
    // The left padding, the icon, the gap, the text rounded up and the right padding, in that
    // order. A text 50.3 wide gives 12 + 16 + 6 + 51 + 12 = 97. Rounding down could shorten a
    // title that should just fit.
    return QSize(12 + 16 + 6 + qCeil(QFontMetricsF(chipFont()).horizontalAdvance(title_)) + 12, 32);
}

void OnbChapterChip::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    glyph::paintIcon(p, QRectF(12, (height() - 16) / 2.0, 16, 16), glyph::glyphIcon(glyph_), 16, t.accent);
    p.setFont(chipFont());
    p.setPen(t.text);
    // 34 is the 12 + 16 + 6 of sizeHint; both must change together, or the title is cut short or
    // sits off its place. The title is elided only when the chip is narrower than its hint.
    const QRectF text(34, 0, width() - 34 - 12, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(chipFont()).elidedText(title_, Qt::ElideRight, text.width()));
}

// ---- OnbDeskWelcome --------------------------------------------------------------------------

QRect OnbDeskWelcome::cardRect(const QSize& area) {
    // At least 24 stays free on each side until the card reaches 900 by 580. An area of 1280 by
    // 800 gives 900 by 580 at 190, 110; one of 800 by 500 gives 752 by 452 at 24, 24. An area
    // under 48 gives a size of 0, not a negative one.
    const int w = std::min(900, std::max(0, area.width() - 48));
    const int h = std::min(580, std::max(0, area.height() - 48));
    return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

OnbDeskWelcome::OnbDeskWelcome(QWidget* parent) : QWidget(parent), state_(new OnbChecklistLoad(this)) {
    setObjectName(QStringLiteral("onbDeskWelcome"));
    // Connected before start(), so the result cannot be missed however soon it comes. The first
    // rebuild shows the spinner, and the one on loaded() replaces it with the list.
    connect(state_, &OnbChecklistLoad::loaded, this, &OnbDeskWelcome::rebuild);
    rebuild();
    // For anyone but the owner there is no panel to fill, so nothing is loaded.
    if (onb_welcome::ownerPanel()) state_->start();
}

void OnbDeskWelcome::resizeEvent(QResizeEvent*) {
    // The card is in no layout of this view, so its place has to be set again on every resize.
    if (card_) card_->setGeometry(cardRect(size()));
}

void OnbDeskWelcome::rebuild() {
    if (card_) {
        // Hidden at once because deleteLater() waits for the event loop; otherwise the old card
        // could show together with the new one for a moment.
        card_->hide();
        card_->deleteLater();
    }
    // These belonged to the old card and are set again only in some branches, so they are cleared
    // to leave no pointer to a deleted widget. The buttons are always made anew below and need no
    // clearing.
    right_ = nullptr;
    ring_ = nullptr;
    spinner_ = nullptr;
    list_ = nullptr;
    chips_.clear();
    const AppTokens& t = tk(this);
    const Onb& o = Onb::instance();
    auto* card = new CardSurface(this);
    card->setObjectName(QStringLiteral("onbDeskWelcomeCard"));
    card_ = card;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The left panel.
    auto* left = new QWidget;
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(theme::space::x4l, theme::space::x3l, theme::space::x3l, theme::space::page);
    lv->setSpacing(theme::space::lg);
    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::lg);
    auto* logoTile = new QWidget;
    logoTile->setFixedSize(64, 64);
    auto* glowBody = new OnbDisc(56, theme::withOpacity(t.accent, 0.22));
    auto* glow = new GlowBlob(glowBody);
    glow->setParent(logoTile);
    glow->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The disc of 56 is centred in the tile of 64, which leaves 4 on each side. It joins the tile
    // before the logo does and therefore lies behind it.
    glow->setGeometry(4, 4, 56, 56);
    auto* logo = new OnbLogo(52, logoTile);
    logo->move((64 - logo->sizeHint().width()) / 2, (64 - logo->sizeHint().height()) / 2);
    head->addWidget(logoTile, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(theme::space::xxs);
    const QString kick = onb_welcome::kicker(Session::shop());
    // Without a shop title the label is left out altogether, so no empty line pushes the title
    // down.
    if (!kick.isEmpty()) {
        auto* k = new DsElidedText(kick, DsType::text(12, {.color = t.accent, .spacing = 0.8, .weight = 700}));
        k->setObjectName(QStringLiteral("onbDeskKicker"));
        titles->addWidget(k);
    }
    auto* title = onb_parts::label(i18n::t(QStringLiteral("tcWelcomeTitle")), DsType::title(t.text, 24), true);
    titles->addWidget(title);
    head->addLayout(titles, 1);
    lv->addLayout(head);
    auto* body = onb_parts::label(i18n::t(onb_welcome::bodyKey(o.chapters)),
                                  DsType::text(15, {.color = t.muted, .height = 1.45}), true);
    body->setObjectName(QStringLiteral("onbDeskBody"));
    lv->addWidget(body);
    auto* count = onb_parts::label(onb_welcome::countLine(int(o.chapters.size())),
                                   DsType::text(12, {.color = t.muted, .spacing = 0.6, .weight = 700}), false);
    count->setObjectName(QStringLiteral("onbDeskCount"));
    lv->addWidget(count);
    auto* chipBox = new QWidget;
    auto* flow = new FlowLayout(chipBox, 8, 8);
    for (const TourChapter& c : o.chapters) {
        auto* chip = new OnbChapterChip(c.glyph, i18n::t(c.title()));
        chips_ << chip;
        flow->addWidget(chip);
    }
    // The chips take all the spare height and scroll when they need more, which keeps the buttons
    // at the bottom of the card in view.
    lv->addWidget(onb_parts::scroller(chipBox), 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::md);
    start_ = new OnbButton({.label = i18n::tx(QStringLiteral("O'qitishni boshlash"), QString::fromUtf8("Начать обучение")),
                            .onTap = [] { Onb::startTour(0); },
                            .primary = true,
                            .icon = QStringLiteral("play_arrow"),
                            .height = 56,
                            .radius = theme::radius::x3l,
                            .ping = true});
    start_->setObjectName(QStringLiteral("onbDeskStart"));
    later_ = new OnbButton({.label = i18n::t(QStringLiteral("tourLater")),
                            .onTap = [] { Onb::finish(false); },
                            .primary = false,
                            .height = 56,
                            .radius = theme::radius::x3l});
    later_->setObjectName(QStringLiteral("onbDeskLater"));
    // The two buttons share the width 3 to 2, so starting the tour stays the wider choice.
    buttons->addWidget(start_, 3);
    buttons->addWidget(later_, 2);
    lv->addLayout(buttons);
    row->addWidget(left, 1);

    // The right panel, the owner's only.
    if (onb_welcome::ownerPanel()) {
        auto* right = new PanelSurface;
        right->setObjectName(QStringLiteral("onbDeskChecklist"));
        right->setFixedWidth(340);
        right_ = right;
        auto* rv = new QVBoxLayout(right);
        // The top margin of 64 keeps the ring and its title clear of the close button, which ends
        // at 10 + 44 = 54.
        rv->setContentsMargins(22, 64, 22, 22);
        rv->setSpacing(theme::space::lg);
        auto* rhead = new QHBoxLayout;
        rhead->setSpacing(theme::space::base);
        const int done = onb_welcome::ringDone(state_->items);
        ringText_ = QString::number(done) + QStringLiteral("/5");
        auto* figure = onb_parts::label(ringText_, DsType::big(17, t.text), false);
        figure->setAlignment(Qt::AlignCenter);
        // Dividing by 5.0 keeps the fraction: 2 steps done give 0.4, where whole numbers would
        // give 0. The 5 is also written in the "/5" above and has to match the length of the
        // checklist.
        ring_ = new OnbRing(done / 5.0, 64, 6, figure);
        ring_->setObjectName(QStringLiteral("onbDeskRing"));
        rhead->addWidget(ring_);
        auto* rt = new QVBoxLayout;
        rt->setSpacing(theme::space::hair);
        // Equal stretches above and below centre the two lines against the ring.
        rt->addStretch(1);
        rt->addWidget(new DsElidedText(i18n::tx(QStringLiteral("Boshlash ro'yxati"), QString::fromUtf8("Чек-лист старта")),
                                       DsType::text(16, {.color = t.text, .weight = 700})));
        rt->addWidget(new DsElidedText(i18n::tx(QStringLiteral("Birinchi qadamlar"), QString::fromUtf8("Первые шаги")),
                                       DsType::text(13, {.color = t.muted})));
        rt->addStretch(1);
        rhead->addLayout(rt, 1);
        rv->addLayout(rhead);
        auto* listBox = new QWidget;
        auto* lb = new QVBoxLayout(listBox);
        lb->setContentsMargins(0, 0, 0, 0);
        // Either the list or the spinner exists, never both; the other pointer stays null from the
        // clearing above.
        if (state_->items) {
            list_ = new OnbChecklist(*state_->items, true);
            lb->addWidget(list_);
        } else {
            auto* s = new onb_parts::Spinner(24);
            spinner_ = s;
            lb->addSpacing(theme::space::xxl);
            lb->addWidget(s, 0, Qt::AlignHCenter);
        }
        lb->addStretch(1);
        rv->addWidget(onb_parts::scroller(listBox), 1);
        auto* hint = onb_parts::label(i18n::t(QStringLiteral("tcFinishLearnHint")),
                                      DsType::text(12, {.color = t.muted, .height = 1.4}), true);
        rv->addWidget(hint);
        row->addWidget(right);
    }

    // A child of the card outside its layout, so it takes no room from the panels. It does the
    // same as the later button.
    close_ = new OnbClose([] { Onb::finish(false); }, card);
    close_->setObjectName(QStringLiteral("onbDeskClose"));
    close_->setFixedSize(44, 44);
    // Set, with its fixed size, before the card gets its geometry, because the card's resizeEvent
    // moves the corner by that width.
    card->corner = close_;
    // A rebuild after the load brings no resize of the view, so the new card must be placed here
    // too.
    card->setGeometry(cardRect(size()));
    close_->raise();
    // A child added to a view that is already visible stays hidden until it is shown.
    card->show();
}

// ---- OnbStaff -------------------------------------------------------------------------------

OnbStaff::OnbStaff(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onbStaff"));
    const AppTokens& t = tk(this);
    const Onb& o = Onb::instance();
    // The ids of the chapters in this run decide which rows of the table are active.
    QStringList runIds;
    for (const TourChapter& c : o.chapters) runIds << c.id;
    const QString name = onb_welcome::employeeName();
    // The initials, the row labels and the bottom line are also kept in members, so they hold
    // exactly the texts on screen.
    initials_ = onb_welcome::initials(name);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::base);
    auto* top = new QHBoxLayout;
    top->addWidget(new WarnPill(i18n::tx(QStringLiteral("Sotuvchi rejimi"), QString::fromUtf8("Режим продавца"))));
    top->addStretch(1);
    skip_ = new OnbTextButton(i18n::t(QStringLiteral("tourSkip")), [] { Onb::finish(false); },
                              i18n::t(QStringLiteral("tourSkipAria")));
    skip_->setObjectName(QStringLiteral("onbStaffSkip"));
    top->addWidget(skip_);
    col->addLayout(top);

    auto* inner = new QWidget;
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
    v->setSpacing(theme::space::md);
    auto* hello = new QHBoxLayout;
    hello->setSpacing(theme::space::lg);
    auto* avatar = new OnbDisc(60, t.accent);
    auto* al = new QHBoxLayout(avatar);
    al->setContentsMargins(0, 0, 0, 0);
    auto* letters = ds::plainLabel(initials_, DsType::text(22, {.color = QColor(Qt::white), .weight = 800}));
    letters->setAlignment(Qt::AlignCenter);
    letters->setObjectName(QStringLiteral("onbStaffInitials"));
    al->addWidget(letters);
    auto* floating = new Float(avatar, 2);
    // The holder is 64 high for a disc of 60, which leaves the disc 4 of vertical room.
    floating->setFixedSize(60, 64);
    hello->addWidget(floating, 0, Qt::AlignTop);
    // An empty name still gives a greeting, only with nothing in the name's place.
    auto* greet = onb_parts::label(onb_welcome::greeting(name), DsType::title(t.text, 22), true);
    greet->setObjectName(QStringLiteral("onbStaffGreeting"));
    hello->addWidget(greet, 1);
    v->addLayout(hello);
    v->addWidget(onb_parts::label(
        i18n::tx(QString::fromUtf8("Siz xodim sifatida kirgansiz — faqat ega ruxsat bergan bo'limlar ko'rinadi."),
                 QString::fromUtf8("Вы вошли как сотрудник — видны только разделы, разрешённые владельцем.")),
        DsType::text(14, {.color = t.muted, .height = 1.4}), true));
    v->addSpacing(theme::space::xxs);
    v->addWidget(onb_parts::label(i18n::tx(QStringLiteral("EGA BERGAN RUXSATLAR"), QString::fromUtf8("РАЗРЕШЕНИЯ ОТ ВЛАДЕЛЬЦА")),
                                  DsType::text(11, {.color = t.muted, .spacing = 0.8, .weight = 700}), false));
    // Rows that are closed to the employee are shown as well, muted and with the reason in their
    // label.
    for (const onb_welcome::StaffRow& r : onb_welcome::staffRows(runIds)) {
        v->addWidget(new StaffRowView(r));
        labels_ << r.label;
    }
    v->addStretch(1);
    // Only this middle part scrolls; the skip button above it and the start button below it stay
    // in view however long the table is.
    col->addWidget(onb_parts::scroller(inner), 1);

    // Counts the chapters of the run, not the rows of the table, which also include the closed
    // ones.
    bottom_ = onb_welcome::staffBottomLine(int(o.chapters.size()));
    auto* line = onb_parts::label(bottom_, DsType::text(12, {.color = t.muted}), true);
    line->setAlignment(Qt::AlignCenter);
    line->setObjectName(QStringLiteral("onbStaffBottom"));
    col->addWidget(line);
    start_ = new OnbButton({.label = i18n::t(QStringLiteral("tourStart")),
                            .onTap = [] { Onb::startTour(0); },
                            .primary = true,
                            .height = 56,
                            .radius = theme::radius::x3l,
                            .ping = true});
    start_->setObjectName(QStringLiteral("onbStaffStart"));
    col->addWidget(start_);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The content is complete before it is handed to the column, which supplies the outer margins;
    // that is why this view's own layout has none.
    lay->addWidget(new onb_parts::Column(content, 560, QMargins(20, 12, 20, 16)));
}
