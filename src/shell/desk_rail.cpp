/*
 * Builds and paints the two navigation columns of the desk layout. DeskRail::set and
 * DeskSidePanel::set each empty their layout and create new child widgets from the input struct,
 * so a caller passes the complete state on every call instead of patching single parts. The side
 * panel's rows come from side_panel::entries, which filters the group's items and then works out
 * badges and the active row. Taps leave through the callbacks in the input or through detached
 * Shell coroutines. The brand mark maker is process-wide state that a tile reads in its
 * constructor, so it has to be installed before the rail is filled.
 */
#include "shell/desk_rail.h"
#include "core/monogram.h"

#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/models/shop.h"
#include "core/perms.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "shell/nav_icons.h"
#include "shell/support_links.h"
#include "shell/tour_keys.h"
#include "ui/anim/glow.h"
#include "ui/ds_labels.h"
#include "ui/plain_label.h"
#include "ui/sheets.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace desk_rail {

// Cuts at the first grapheme boundary, so a letter with a combining mark or a surrogate pair stays
// in one piece where left(1) could split it. The finder answers -1 when it has no further
// boundary, and the fallback of 1 covers that.
QString firstGrapheme(const QString& text) {
    if (text.isEmpty()) return {};
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = f.toNextBoundary();
    return text.left(end > 0 ? end : 1);
}

// A missing name is passed on as an empty string, so no shop and a shop with an empty name give
// the same letters.
QString initials(const std::optional<QString>& name) { return monogram::initials(name.value_or(QString()), QStringLiteral("ZM")); }

// A key outside the three listed gets the chart glyph, so a new group shows a chart until it has a
// branch here.
QString groupGlyph(const QString& key) {
    if (key == QLatin1String("sideMain")) return QStringLiteral("house");
    if (key == QLatin1String("sideTrade")) return QStringLiteral("boxes");
    if (key == QLatin1String("sideTeam")) return QStringLiteral("people");
    return QStringLiteral("chart");
}

namespace {
// The static is built on first use, so a maker can be installed from another file's start-up code
// without depending on the order of static initialisation. The reference lets the setter and the
// readers share one slot.
std::function<QWidget*(QWidget*)>& brandMarkMaker() {
    static std::function<QWidget*(QWidget*)> make;
    return make;
}
} // namespace

// Replaces an earlier maker. A tile that is already built keeps its mark until the rail is filled
// again.
void setBrandMark(std::function<QWidget*(QWidget* parent)> make) { brandMarkMaker() = std::move(make); }

QWidget* brandMark(QWidget* parent) {
    const auto& make = brandMarkMaker();
    return make ? make(parent) : nullptr;
}

} // namespace desk_rail

namespace {

// The brand tile: a 44-pixel rounded surface tile with the logo mark, the card shadow around it.
class RailBrandTile : public DsTappable {
public:
    // The widget is larger than the visible tile: the shadow room is added on each side, so
    // children and painting have to be offset by those margins.
    explicit RailBrandTile(DsTap tap, QWidget* parent) : DsTappable(parent) {
        setOnTap(std::move(tap));
        setShadowRoom(theme::cardShadowRoom());
        const QMargins m = shadowRoom();
        setFixedSize(44 + m.left() + m.right(), 44 + m.top() + m.bottom());
        setToolTip(QStringLiteral("Zelmora"));
        setObjectName(QStringLiteral("railBrand"));
        if (const auto& make = desk_rail::brandMarkMaker()) {
            QWidget* mark = make(this);
            // Placed by hand, as the tile has no layout. The numbers centre the mark: 7 + 30 + 7 =
            // 44 across and 12 + 20 + 12 = 44 down.
            mark->setGeometry(m.left() + 7, m.top() + 12, 30, 20);
        }
    }

protected:
    DsShadows shadows() const override { return tk(this).cardShadow; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shadow goes first, so that the body painted after it covers its inner part.
        paintShadow(p, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).surface);
        p.drawRoundedRect(bodyRect(), theme::radius::xxl, theme::radius::xxl);
    }
};

// The shop's avatar: initials on a translucent white circle.
class RailAvatar : public DsTappable {
public:
    RailAvatar(const QString& initials, const QString& tip, DsTap tap, QWidget* parent)
        : DsTappable(parent), initials_(initials) {
        setOnTap(std::move(tap));
        setFixedSize(44, 44);
        setToolTip(tip);
        setObjectName(QStringLiteral("railAvatar"));
        // The class is local to this file, so the property lets outside code read the shown
        // letters through a plain QWidget.
        setProperty("initials", initials);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // What this sets on the painter can reach only later drawing, so it comes before the
        // circle and the letters.
        applyPress(p);
        p.setPen(Qt::NoPen);
        // An alpha of 18 percent: 255 * 0.18 = 45.9, which the cast cuts to 45.
        p.setBrush(QColor(255, 255, 255, int(255 * 0.18)));
        p.drawEllipse(QRectF(rect()));
        p.setFont(DsType::text(14, {.weight = 700}).font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    QString initials_;
};

// The expand button: a double right chevron on a translucent square.
class RailExpand : public DsTappable {
public:
    RailExpand(DsTap tap, QWidget* parent) : DsTappable(parent) {
        setOnTap(std::move(tap));
        setFixedSize(40, 40);
        setToolTip(i18n::tx(QStringLiteral("Menyuni yoyish"), QStringLiteral("Развернуть меню")));
        setObjectName(QStringLiteral("railExpand"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(255 * 0.12)));
        p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
        p.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Two chevrons 6 pixels apart, each 5 wide and 12 high. Together they span 15 to 26 across
        // and 14 to 26 down, which is about the middle of the 40-pixel button.
        for (const double x : {15.0, 21.0}) {
            QPainterPath chevron;
            chevron.moveTo(x, 14);
            chevron.lineTo(x + 5, 20);
            chevron.lineTo(x, 26);
            p.drawPath(chevron);
        }
    }
};

} // namespace

// ---- the rail -------------------------------------------------------------------

RailGroupButton::RailGroupButton(const QString& key, const QString& label, bool selected, DsTap tap, QWidget* parent)
    : DsTappable(parent), label_(label), selected_(selected) {
    setOnTap(std::move(tap));
    setFixedSize(60, 58);
    setToolTip(label);
    setProperty("selected", selected);
    const QColor fg = selected ? QColor(Qt::white) : QColor(255, 255, 255, int(255 * 0.72));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(3, theme::space::sm, 3, theme::space::xs);
    col->setSpacing(theme::space::xxs);
    QWidget* icon = app_shell::navIcon(desk_rail::groupGlyph(key), fg, 20, this);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    text_ = ds::plainLabel(QString(), DsType::text(13, {.color = fg, .weight = 600}), false, this);
    text_->setAlignment(Qt::AlignHCenter);
    // Has to come after text_ is created and the size is fixed: shownLabel measures against
    // width() and also sets the fitted font on the label.
    text_->setText(shownLabel());
    col->addWidget(text_);
}

namespace {
// A label too long for its room steps down the type scale (two steps at most)
// before it is cut: "Команда", "Билдиришномалар" stay whole.
QFont fittedFont(QFont f, const QString& text, int room) {
    // Tries the given size first, then one and two pixels less, and stops at the first that fits;
    // a 13-pixel font can end at 11. The text may still be too wide after that, so the callers
    // elide it as well. The font must be sized in pixels, because pixelSize() answers -1 for one
    // sized in points.
    for (int step = 0; step < 2 && QFontMetrics(f).horizontalAdvance(text) > room; ++step)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}
} // namespace

// Although const, this also puts the fitted font on the label, so that the measured and the
// displayed font agree. The fit starts from the full size on each call and does not depend on
// earlier results. The room is 60 - 6 = 54 pixels, the width between the column's 3-pixel side
// margins.
QString RailGroupButton::shownLabel() const {
    const QFont f = fittedFont(DsType::text(13, {.weight = 600}).font, label_, width() - 6);
    if (text_ && text_->font() != f) text_->setFont(f);
    return QFontMetrics(f).elidedText(label_, Qt::ElideRight, width() - 6);
}

void RailGroupButton::paintEvent(QPaintEvent*) {
    // The icon and the label are child widgets that paint themselves, so an unselected button has
    // nothing to draw here.
    if (!selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(255 * 0.20)));
    p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
}

DeskRail::DeskRail(QWidget* parent) : QWidget(parent) {
    setObjectName(TourKeys::rail);
    setFixedWidth(kWidth);
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(0, theme::space::lg, 0, theme::space::xl);
    col_->setSpacing(theme::space::sm);
}

void DeskRail::set(RailInput in) {
    ds::clearLayout(col_);
    auto* brand = new RailBrandTile([] { Shell::goTab(AppTab::Home); }, this);
    col_->addWidget(brand, 0, Qt::AlignHCenter);
    col_->addSpacing(theme::space::xs);
    for (int g = 0; g < in.groups.size(); ++g) {
        const NavGroup& group = in.groups[g];
        // Copied out of the input because the tap handler outlives this call. The index is
        // captured by value for the same reason.
        auto select = in.onSelect;
        auto* b = new RailGroupButton(group.key, _label(group.key), g == in.selected, [select, g] {
            if (select) select(g);
        }, this);
        b->setObjectName(QStringLiteral("rail-") + group.key);
        // The selected button goes into a glow widget and the glow takes its place in the layout,
        // so a layout item here is not always the button itself. The object name set above finds
        // the button in both cases.
        if (g == in.selected) {
            auto* glow = new GlowWidget(Glows::n2Glow(), b, {.radius = theme::radius::card}, this);
            col_->addWidget(glow, 0, Qt::AlignHCenter);
        } else {
            col_->addWidget(b, 0, Qt::AlignHCenter);
        }
    }
    // Takes the free height and so pushes the expand button and the avatar to the bottom.
    col_->addStretch(1);
    // The opposite command, collapsing, has its button in DeskSidePanel::set.
    if (in.collapsed) {
        auto expand = in.onExpand;
        col_->addWidget(new RailExpand([expand] {
            if (expand) expand();
        }, this), 0, Qt::AlignHCenter);
    }
    const auto& shop = Session::shop();
    // Without a shop the name stays empty, which gives an empty tooltip and the fallback initials.
    // The session is read here, so a renamed shop shows after the next call.
    const std::optional<QString> name = shop ? std::optional<QString>(Shop(*shop).name()) : std::nullopt;
    // The rail is the context for the profile page rather than the avatar, because the avatar is
    // replaced on the next call while the rail stays. The guarded pointer covers a rail that is
    // gone by the time of the tap.
    QPointer<DeskRail> self(this);
    auto* avatar = new RailAvatar(desk_rail::initials(name), name.value_or(QString()), [self] {
        if (self) async::detach(Shell::openProfilePage(self), QStringLiteral("settings hub"));
    }, this);
    col_->addWidget(avatar, 0, Qt::AlignHCenter);
}

void DeskRail::paintEvent(QPaintEvent*) {
    // The same deep blue in both sets, from the theme's tokens.
    const AppTokens& t = tk(this);
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, t.accentDeep);
    g.setColorAt(1, t.accentEnd);
    p.fillRect(rect(), g);
}

// ---- the side panel -------------------------------------------------------------

namespace side_panel {

QString _pcLabel(const QString& labelKey) { return app_shell::pcLabel(labelKey); }

// The trade group has a title of its own in the panel; other groups use the same label as their
// rail button.
QString title(const QString& groupKey) {
    if (groupKey == QLatin1String("sideTrade"))
        return i18n::tx(QStringLiteral("Savdo va ombor"), QStringLiteral("Торговля и склад"));
    return app_shell::groupLabel(groupKey);
}

// The rules apply in falling order. A given activeKey decides alone, even if it matches no item of
// the group, and then no row is active. Without one, the menu tab marks the settings row, and
// other tabs are compared with the item's target. With activeKey "navSettings" and the Home tab,
// the settings row is active and the home row is not.
bool _active(const NavItem& item, AppTab tab, const std::optional<QString>& activeKey) {
    if (activeKey) return item.labelKey == *activeKey;
    if (tab == AppTab::Menu) return item.labelKey == QLatin1String("navSettings");
    return item.target.isTab(tab);
}

// Uses the same two link builders as _openSupport, so the item is offered when the sheet would
// have at least one row. A contact that yields no link does not count.
bool hasSupport(const Json& support) {
    return support_links::supportTelLink(support_links::contact(support, "phone")) ||
           support_links::supportTelegramLink(support_links::contact(support, "telegram"));
}

// Filters run before an entry is made, so badges and the active flag are worked out for visible
// items alone. A badge of 0 stays in the entry, and SideItem then leaves out the pill.
QList<SideEntry> entries(const SidePanelInput& in) {
    QList<SideEntry> out;
    for (const NavItem& it : in.group.items) {
        if (!perms::navAllowed(it.labelKey)) continue;
        if (it.labelKey == QLatin1String("navNotifications") && !in.bell) continue;
        if (it.labelKey == QLatin1String("techSupport") && !hasSupport(in.support)) continue;
        SideEntry e{it};
        // Tested on the target, not on the label, so an item leading to this tab carries the open
        // cart count under whatever key it has. In the branch below, the comma keeps both
        // assignments under the condition; a semicolon there would turn the badge of every entry
        // red.
        if (it.target.tab == AppTab::Kassa) e.badge = Carts::openCount();
        else if (it.labelKey == QLatin1String("navNotifications")) e.badge = in.unread, e.badgeRed = true;
        e.active = _active(it, in.tab, in.activeKey);
        out << e;
    }
    return out;
}

// The contacts are taken by value: the coroutine's frame keeps them across the awaits, where
// references could dangle. Without a usable link it ends before a sheet is shown.
QCoro::Task<void> _openSupport(QWidget* context, QString phone, QString telegram) {
    const std::optional<QUrl> tel = support_links::supportTelLink(phone);
    const std::optional<QUrl> tg = support_links::supportTelegramLink(telegram);
    if (!tel && !tg) co_return;
    sheets::SheetOpts opts;
    opts.title = i18n::tx(QStringLiteral("Texnik yordam"), QStringLiteral("Техподдержка"));
    const QString shownPhone = support_links::shownPhone(phone);
    auto build = [tel, tg, shownPhone, telegram](QWidget* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("supportSheet"));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(theme::space::xxs);
        QPointer<QWidget> s(sheet);
        // Makes a tap handler that pops the sheet with a short key, which the code after the await
        // compares. The key is held as a bare pointer, so it has to be a string literal, which
        // lives as long as the program.
        auto closeWith = [s](const char* which) {
            return [s, which] {
                // A sheet that is already gone, or one without a navigator, makes the tap do
                // nothing.
                if (Navigator* nav = s ? Navigator::of(s) : nullptr) nav->pop(QString::fromLatin1(which));
            };
        };
        if (tel) {
            auto* row = new DsListRow({.title = shownPhone, .glyph = QStringLiteral("call"),
                                       .onTap = closeWith("tel"), .chevron = true}, box);
            row->setObjectName(QStringLiteral("supportPhone"));
            col->addWidget(row);
        }
        if (tg) {
            // The divider is drawn only when the phone row stands above this one.
            auto* row = new DsListRow({.title = telegram, .glyph = QStringLiteral("send"),
                                       .onTap = closeWith("telegram"), .chevron = true, .topDivider = bool(tel)}, box);
            row->setObjectName(QStringLiteral("supportTelegram"));
            col->addWidget(row);
        }
        return box;
    };
    QCoro::Task<std::optional<QString>> shown = sheets::showSheet<QString>(context, build, opts);
    // An empty result matches neither key below, so closing the sheet without a choice opens
    // nothing.
    const std::optional<QString> chosen = co_await std::move(shown);
    // The sheet is closed by now; what the launch answers is not shown.
    if (chosen == QStringLiteral("tel") && tel) {
        platform::urls().open(*tel);
    } else if (chosen == QStringLiteral("telegram") && tg) {
        QCoro::Task<bool> launch = platform::urls().openExternal(*tg);
        // A failed launch ends here quietly instead of leaving the coroutine as an exception.
        try {
            co_await std::move(launch);
        } catch (...) {
        }
    }
}

} // namespace side_panel

namespace {

// A plain coloured strip (the active row's accent bar).
class SideBarStrip : public QWidget {
public:
    explicit SideBarStrip(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk(this).accent);
        // Half of the strip's 3-pixel width, which makes its ends fully round.
        p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }
};

// The panel's hint at the bottom.
class SideHintBox : public QWidget {
public:
    explicit SideHintBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("sideHint"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(theme::space::base, theme::space::md, theme::space::base, theme::space::md);
        auto* l = ds::plainLabel(i18n::tx(QStringLiteral("Chapdagi ustundan guruhni tanlang — ichki sahifalar shu yerda."),
                                          QStringLiteral("Выберите группу в левой колонке — её страницы появятся здесь.")),
                                 DsType::text(13, {.color = tk(parent).muted}), false, this);
        l->setWordWrap(true);
        col->addWidget(l);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tk(this).line, 1));
        p.setBrush(tk(this).surface2);
        // The inset of half a pixel puts the 1-pixel border on pixel centres, so it is drawn sharp
        // and stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::xxl, theme::radius::xxl);
    }
};

} // namespace

SideItem::SideItem(const SideEntry& entry, DsTap tap, QWidget* parent)
    : DsTappable(parent), entry_(entry), label_(side_panel::_pcLabel(entry.item.labelKey)) {
    setOnTap(std::move(tap));
    setFixedHeight(44);
    setProperty("selected", entry.active);
    setObjectName(QStringLiteral("side-") + entry.item.labelKey);
    const AppTokens& t = tk(parent);
    const QColor fg = entry.active ? t.accentStrong : t.muted;
    auto* row = new QHBoxLayout(this);
    // Tight sides: a long Cyrillic word ("Билдиришномалар") and a badge share the row.
    row->setContentsMargins(theme::space::md, 0, theme::space::sm, 0);
    row->setSpacing(theme::space::md);
    row->addWidget(app_shell::navIcon(entry.item.glyph, fg, 18, this));
    text_ = ds::plainLabel(QString(),
                           DsType::text(15, {.color = entry.active ? t.accentStrong : t.text,
                                             .weight = entry.active ? 700 : 600}),
                           false, this);
    // With this small minimum and the ignored size hint, a long text cannot widen the row or push
    // out the badge. The label takes what the icon and the pill leave, and shownLabel fits the
    // text into it.
    text_->setMinimumWidth(10);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text_, 1);
    if (entry.badge > 0) {
        // The count pill at the end of the row.
        const QColor fill = badgeColor();
        auto* badge = new DsFilledPill(QString::number(entry.badge),
                                       {.height = 22, .pad = 12, .font = DsType::text(13, {.weight = 700}).font,
                                        .fill = [fill](const AppTokens&) { return fill; }},
                                       this);
        badge->setObjectName(QStringLiteral("sideBadge"));
        row->addWidget(badge);
    }
    // The bar is not part of the row's layout; resizeEvent places it at the left edge. In inactive
    // rows bar_ stays null.
    if (entry.active) {
        auto* strip = new SideBarStrip;
        strip->setFixedSize(3, 24);
        bar_ = new BarGlow(strip, {.radius = 1.5}, this);
    }
    // The final width is not known yet, so the full text is set; resizeEvent replaces it with the
    // fitted one.
    text_->setText(label_);
}

QColor SideItem::badgeColor() const { return entry_.badgeRed ? tk(this).bad : tk(this).accent; }

QString SideItem::shownLabel() const {
    const QFont f = fittedFont(DsType::text(15, {.weight = entry_.active ? 700 : 600}).font, label_, qMax(0, text_->width()));
    if (text_->font() != f) text_->setFont(f);
    return QFontMetrics(f).elidedText(label_, Qt::ElideRight, qMax(0, text_->width()));
}

void SideItem::resizeEvent(QResizeEvent* e) {
    DsTappable::resizeEvent(e);
    // Qt has already laid out the row when this handler runs, so the text is measured against the
    // label's new width.
    text_->setText(shownLabel());
    // At a height of 44 the bar runs from 10 to 34, which is the strip's own 24 pixels. The qMax
    // keeps the height from going negative in a very low row.
    if (bar_) bar_->setGeometry(0, 10, 3, qMax(0, height() - 20));
}

void SideItem::paintEvent(QPaintEvent*) {
    if (!entry_.active) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    applyPress(p);
    p.setPen(Qt::NoPen);
    p.setBrush(tk(this).accentSoft);
    p.drawRoundedRect(QRectF(rect()), theme::radius::xl, theme::radius::xl);
}

DeskSidePanel::DeskSidePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(TourKeys::side);
    setFixedWidth(kWidth);
    col_ = new QVBoxLayout(this);
    col_->setContentsMargins(theme::space::lg, 18, theme::space::lg, theme::space::xl);
    col_->setSpacing(theme::space::xs);
}

void DeskSidePanel::set(SidePanelInput in) {
    ds::clearLayout(col_);
    const AppTokens& t = tk(this);
    auto* head = new QHBoxLayout;
    head->setSpacing(theme::space::xs);
    const QString caption =
        (i18n::tx(QStringLiteral("Bo'lim"), QStringLiteral("Раздел")) + QStringLiteral(" · ") +
         app_shell::groupLabel(in.group.key)).toUpper();
    auto* cap = ds::plainLabel(caption, DsType::mono(t.muted, 13, 0.08), false, this);
    cap->setObjectName(QStringLiteral("sideCaption"));
    cap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(cap, 1);
    auto collapse = in.onCollapse;
    auto* collapseBtn = new DsIconButton(QStringLiteral("chevron_left"), [collapse] {
        if (collapse) collapse();
    }, this);
    // A longer group name ("РАЗДЕЛ · КОМАНДА") takes the next step down beside the
    // collapse button, then a second line, rather than running under the button.
    const qreal room = kWidth - 28 - collapseBtn->sizeHint().width() - theme::space::xs;
    if (QFontMetricsF(cap->font()).horizontalAdvance(caption) > room) {
        // Changes the label's font, so the next line measures the smaller size. Only a caption
        // that is still too wide at 11 is wrapped.
        DsType::mono(t.muted, 11, 0.08).applyTo(cap);
        if (QFontMetricsF(cap->font()).horizontalAdvance(caption) > room) cap->setWordWrap(true);
    }
    collapseBtn->setObjectName(QStringLiteral("sideCollapse"));
    collapseBtn->setTip(i18n::tx(QStringLiteral("Menyuni yig'ish"), QStringLiteral("Свернуть меню")));
    head->addWidget(collapseBtn);
    col_->addLayout(head);
    auto* title = ds::plainLabel(side_panel::title(in.group.key), DsType::title(t.text, 18), false, this);
    title->setObjectName(QStringLiteral("sideTitle"));
    col_->addWidget(title);
    col_->addSpacing(theme::space::xxs);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sideItems"));
    // The list follows the viewport's width, so long rows shorten their text and scrolling stays
    // vertical.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    // The list has no parent yet, and SideItem reads its colours from its parent while it is
    // built, so the tokens have to be set before the rows are made.
    theme::setTokens(list, t);
    auto* items = new QVBoxLayout(list);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(theme::space::xxs);
    const QString phone = support_links::contact(in.support, "phone");
    const QString telegram = support_links::contact(in.support, "telegram");
    QPointer<DeskSidePanel> self(this);
    for (const SideEntry& e : side_panel::entries(in)) {
        // The handler needs its own copy, because the entry belongs to a temporary list that ends
        // with the loop.
        const NavItem entry = e.item;
        QWidget* row = new SideItem(e, [self, entry, phone, telegram] {
            if (!self) return;
            if (entry.labelKey == QLatin1String("techSupport")) {
                async::detach(side_panel::_openSupport(self, phone, telegram), QStringLiteral("support sheet"));
                return;
            }
            async::detach(Shell::navigate(self, entry.target, entry.labelKey), QStringLiteral("navigate"));
        }, list);
        if (e.active) row = new Glow(row, {.radius = theme::radius::xl}, list);
        items->addWidget(row);
    }
    items->addStretch(1);
    scroll->setWidget(list);
    // The scroll area takes the free height, which keeps the hint below it at the panel's bottom
    // however many rows there are.
    col_->addWidget(scroll, 1);
    col_->addWidget(new SideHintBox(this));
}

void DeskSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppTokens& t = tk(this);
    p.fillRect(rect(), t.surface);
    p.fillRect(rect(), theme::withOpacity(t.glass, 0.97));
    // The dividing line covers the last pixel column: at a width of 230 that is x = 229.
    p.fillRect(QRect(width() - 1, 0, 1, height()), t.hairline);
}
