/*
 * Writes the shop's settings and the device's scan preferences, reads them back with defaults, and
 * draws the pieces a settings page is made of. A save runs from patchShop through the request into
 * applySavedShop, which puts the result into the shared Session, where the next build of a page
 * finds it. The rows hold no live state: they draw the parameters they were built with and report
 * a tap through a callback, and the caller builds new rows for a new value. ViewCarry brackets
 * such a rebuild: it is constructed from the old view while that still has its focus and scroll
 * positions, and applied to the new one once that is shown.
 */
#include "screens/profile/profile_widgets.h"

#include "core/api.h"
#include "core/async.h"
#include "core/beep.h"
#include "core/session.h"
#include "core/storage.h"
#include "ui/anim/kf.h"
#include "ui/glyph.h"
#include "ui/plain_label.h"
#include "ui/pull_refresh.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace std::chrono_literals;
namespace sp = theme::space;

namespace profile_widgets {

// Builds the merged shop in a fresh object, so keys that neither the request nor the reply
// mentions keep their session values. Without a shop in the session it starts empty and holds just
// the sent and returned keys.
void applySavedShop(const Json& reply, const Json& sent) {
    Json merged = Json::object();
    if (const auto& shop = Session::shop(); shop && shop->map().is_object())
        for (auto it = shop->map().begin(); it != shop->map().end(); ++it) merged[it.key()] = it.value();
    // The order decides who wins: a later source overwrites an earlier one. With report_hour 22 in
    // the session and 9 sent, a reply without the key gives 9, and a reply carrying 8 gives 8.
    for (const Json* source : {&sent, &reply}) {
        if (!source->is_object()) continue;
        for (auto it = source->begin(); it != source->end(); ++it) merged[it.key()] = it.value();
    }
    // The merged shop goes in before the refresh starts, so the new values are there without
    // waiting for the second request.
    Session::updateShop(merged);
    async::detach(Session::refreshMe(), QStringLiteral("refresh after a settings save"));
}

QCoro::Task<void> patchShop(Json changes) {
    // The request takes the changes over by move, so the keys to merge later have to be copied
    // first.
    const Json sent = changes;
    QCoro::Task<Shop> call = Api::updateMe(std::move(changes));
    // A failed request throws out of this co_await, so the merge below runs only after a
    // successful save.
    const Shop reply = co_await std::move(call);
    applySavedShop(reply.map(), sent);
}

namespace {
// Folds no shop, no such key and an unreadable value into one empty result, so that each reader
// below picks its own default.
std::optional<int64_t> profileIntOf(const std::optional<JsonView>& shop, const char* key) {
    if (!shop || !shop->has(key)) return std::nullopt;
    return json::asInt((*shop)[key]);
}
} // namespace

int reportHour(const std::optional<JsonView>& shop) {
    const auto h = profileIntOf(shop, "report_hour");
    // The clamp works on the 64-bit value before it is narrowed to int, so a huge number cannot
    // wrap into a valid-looking hour: 30 becomes 23, -5 becomes 0.
    return h ? int(std::clamp<int64_t>(*h, 0, 23)) : 22;
}

bool reportOn(const std::optional<JsonView>& shop) {
    const auto v = profileIntOf(shop, "report_enabled");
    // A missing value counts as on, and so does any integer other than 0: absent gives true, 2
    // gives true, 0 gives false.
    return !v || *v != 0;
}

bool staffNotifyOn(const std::optional<JsonView>& shop) {
    const auto v = profileIntOf(shop, "staff_notify");
    return !v || *v != 0;
}

QString langName(const QString& code) {
    if (code == QLatin1String("uz")) return QStringLiteral("O'zbekcha (lotin)");
    if (code == QLatin1String("uz_cyrl")) return QStringLiteral("Ўзбекча (кирилл)");
    if (code == QLatin1String("ru")) return QStringLiteral("Русский");
    return code;
}

void setScanSound(bool on) { Store::set(Beep::kSoundKey, on ? QStringLiteral("on") : QStringLiteral("off")); }
void setScanVibe(bool on) { Store::set(Beep::kVibeKey, on ? QStringLiteral("on") : QStringLiteral("off")); }

// Any one of the three signs is enough; the token's prefix is looked at last, when neither the
// session nor the permission list has settled it.
bool profileEmployeeSession() {
    if (Session::isEmployee() || session::perms) return true;
    const auto& token = Session::token();
    return token && token->startsWith(QLatin1String("e."));
}

// Decided by the absence of employee signs rather than by a mark of its own, so it is also true
// when there is no token at all.
bool ownerSession() { return !session::perms && !profileEmployeeSession(); }

} // namespace profile_widgets

// ---- ViewCarry ---------------------------------------------------------------

namespace {
// The shown widget of that name in the view (the view itself included); replaced ones linger hidden.
QWidget* shownNamed(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    // isHidden reads the widget's own flag, not its ancestors', so a widget under a hidden parent
    // is still found. During a rebuild the old and new widgets can share a name, and this test
    // picks the live one.
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (!w->isHidden()) return w;
    return nullptr;
}
} // namespace

ViewCarry::ViewCarry(QWidget* old, QStringList scrollers) {
    if (!old) return;
    // Positions at the top are not stored, since a new view starts there anyway; an empty list
    // also lets apply skip its layout passes.
    for (const QString& name : scrollers)
        if (auto* area = qobject_cast<QAbstractScrollArea*>(shownNamed(old, name)))
            if (const int y = area->verticalScrollBar()->value(); y > 0) scroll_.append({name, y});
    QWidget* f = QApplication::focusWidget();
    // With the focus elsewhere hadFocus_ stays false, and apply then leaves the focus alone
    // instead of pulling it into the rebuilt view.
    if (!f || (f != old && !old->isAncestorOf(f))) return;
    hadFocus_ = true;
    focused_ = f;
    if (auto* edit = qobject_cast<QLineEdit*>(f)) cursor_ = edit->cursorPosition();
    // Walks up from the focused widget and prepends, so the names end up outermost first, the
    // order in which apply descends. Unnamed widgets are skipped and the old view's own name is
    // left out; if the view itself had the focus, the path is empty.
    for (QWidget* w = f; w && w != old; w = w->parentWidget())
        if (!w->objectName().isEmpty()) focusPath_.prepend(w->objectName());
}

void ViewCarry::apply(QWidget* next) const {
    if (!next) return;
    if (!scroll_.isEmpty()) {
        // Laid out now, wrapped texts and the scroll bar's own room included, so
        // that the scroll ranges can hold the old positions.
        // Only the new view's own requests: a rebuild may run inside another widget's resize.
        if (QWidget* parent = next->parentWidget(); parent && parent->layout()) parent->layout()->activate();
        // One pass may not settle it: a scroll bar that appears narrows the wrapped texts, which
        // grow taller and post new requests. Posted events are sent for the given receiver only,
        // not for its children, hence the inner loop.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(next, QEvent::LayoutRequest);
            for (QWidget* w : next->findChildren<QWidget*>()) QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
        }
    }
    // The scroll bar limits the value to its range, so on a page that became shorter an old
    // position of 900 with a new maximum of 600 lands at 600.
    for (const auto& [name, y] : scroll_)
        if (auto* area = qobject_cast<QAbstractScrollArea*>(shownNamed(next, name))) area->verticalScrollBar()->setValue(y);
    if (!hadFocus_) return;
    QWidget* target = next;
    if (focused_ && next->isAncestorOf(focused_) && focused_->isVisible()) {
        // The same widget, moved into the new view: it lost the focus on the way.
        target = focused_;
    } else {
        // Each name is searched inside the widget found before it, and the descent ends at the
        // first one missing. For the path a, b, c where b is gone, a gets the focus.
        for (const QString& name : focusPath_) {
            QWidget* found = shownNamed(target, name);
            if (!found) break;
            target = found;
        }
    }
    // A plain view takes no focus, so the keys would go nowhere useful; the list inside accepts it
    // and handles F5 and scrolling.
    if (target == next && target->focusPolicy() == Qt::NoFocus)
        if (auto* list = next->findChild<ProfileList*>()) target = list;
    target->setFocus(Qt::OtherFocusReason);
    // Runs after setFocus, and only when the old focus was in a line edit too: cursor_ stays -1
    // for any other widget.
    if (auto* edit = qobject_cast<QLineEdit*>(target); edit && cursor_ >= 0) edit->setCursorPosition(cursor_);
}

// ---- ProfileLine -------------------------------------------------------------

ProfileLine::ProfileLine(const QString& text, const DsTextStyle& style, QWidget* parent) : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    style.applyTo(this);
    // Ignored lets the layout give the line any width, however long its text; refit then cuts the
    // text to what it got.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
    refit();
}

// Measures the full text, not the cut one on show. Otherwise a line once shortened would ask for
// just the short width and could not grow back. The 2 extra pixels leave slack so that the text is
// not cut at its own hint.
QSize ProfileLine::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(full_) + 2, fm.height()};
}

QSize ProfileLine::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void ProfileLine::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    refit();
}

void ProfileLine::refit() {
    // Cuts from full_ each time, so widening brings the hidden part back. Before the line has a
    // width the full text stands.
    const QString shown = width() > 0 ? QFontMetrics(font()).elidedText(full_, Qt::ElideRight, width()) : full_;
    // Setting a text makes the label ask for a new layout, so an unchanged one is not set again
    // from within a resize.
    if (text() != shown) setText(shown);
}

// ---- ProfileList -------------------------------------------------------------

ProfileList::ProfileList(QList<QWidget*> children, Refresh onRefresh, int bottom, QWidget* parent)
    : QScrollArea(parent), onRefresh_(std::move(onRefresh)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    viewport()->setAutoFillBackground(false);
    // Needed for F5 to arrive here, and ViewCarry relies on it when it falls back to the list as
    // the focus target.
    setFocusPolicy(Qt::StrongFocus);

    column_ = new QWidget;
    auto* col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Null entries are skipped, so a caller may pass an optional row as nullptr; ProfileGroup does
    // the same.
    for (QWidget* c : children)
        if (c) col->addWidget(c);

    auto* inner = new QWidget;
    auto* lay = new QVBoxLayout(inner);
    lay->setContentsMargins(sp::xl, sp::base, sp::xl, bottom);
    lay->setSpacing(0);
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    // The empty stretches give way to the column until it reaches its maximum, then share the
    // rest: with 1000 available, the column gets 860 and each side 70.
    centred->addStretch(0);
    column_->setMaximumWidth(kMaxWidth);
    centred->addWidget(column_, 1);
    centred->addStretch(0);
    lay->addLayout(centred);
    // A short page still scrolls a little under a pull: the refresh needs travel.
    lay->addStretch(1);
    setWidget(inner);
    inner->setAutoFillBackground(false);
    // Without a refresh pull_ stays null, which turns refresh() into a no-op and lets F5 pass on
    // to the scroll area.
    if (onRefresh_) pull_ = PullToRefresh::withSpinner(this, onRefresh_, kPullStroke);
}

void ProfileList::refresh() {
    if (pull_) pull_->pull();
}

void ProfileList::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F5 && pull_) {
        refresh();
        e->accept();
        return;
    }
    QScrollArea::keyPressEvent(e);
}

// ---- ProfileGroup ------------------------------------------------------------

namespace {
class ProfileHairline : public QWidget {
public:
    ProfileHairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tk(this).line); }
};
} // namespace

ProfileGroup::ProfileGroup(QList<QWidget*> children, QMargins margin, QWidget* parent) : DsCard(nullptr, parent) {
    setRadius(20);
    // No padding, so that the hairlines run from edge to edge; the rows bring their own insets.
    setPadding(0);
    setShadow(true);
    setMargin(margin);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    bool first = true;
    for (QWidget* c : children) {
        if (!c) continue;
        // The line goes in before each row but the first, and nulls are dropped earlier, so no
        // line doubles or trails: two rows with a null between them get one divider.
        if (!first) {
            col->addWidget(new ProfileHairline);
            ++dividers_;
        }
        first = false;
        col->addWidget(c);
    }
    setChild(body);
}

// ---- ProfileIconTile ---------------------------------------------------------

ProfileIconTile::ProfileIconTile(const QString& glyph, int size, bool danger, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), danger_(danger) {
    setFixedSize(size, size);
}

void ProfileIconTile::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(danger_ ? t.badSoft : t.accentSoft);
    p.drawRoundedRect(QRectF(rect()), radius(), radius());
    // The icon takes 0.56 of the tile's side, about 18 pixels in a 32 pixel tile.
    glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(glyph_), size_ * 0.56, danger_ ? t.badStrong : t.accentStrong);
}

// ---- ProfileRow --------------------------------------------------------------

ProfileRow::ProfileRow(Params p, QWidget* parent) : DsTappable(parent), p_(std::move(p)) {
    const AppTokens& t = tk(this);
    setMinimumHeight(52);
    // A row without a callback is plain information: no hand cursor here and no chevron below.
    if (p_.onTap) {
        setOnTap(p_.onTap);
        setCursor(Qt::PointingHandCursor);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sp::lg, sp::sm, sp::md, sp::sm);
    row->setSpacing(0);
    row->addWidget(new ProfileIconTile(p_.icon, p_.iconSize, p_.danger), 0, Qt::AlignVCenter);
    row->addSpacing(sp::base);
    title_ = ds::plainLabel(p_.title, DsType::text(15, {.color = p_.danger ? t.badStrong : t.text, .weight = 600}), true);
    title_->setObjectName(QStringLiteral("profileRowTitle"));
    // Title and value both ignore their natural width and have stretch 1, so they share the free
    // space evenly and a long title cannot push the value out.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    if (!p_.value.isEmpty()) {
        row->addSpacing(sp::sm);
        value_ = new ProfileLine(p_.value, DsType::text(14, {.color = t.muted, .weight = 500}));
        value_->setObjectName(QStringLiteral("profileRowValue"));
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value_, 1);
    }
    if (p_.onTap && !p_.danger) {
        row->addSpacing(sp::hair);
        chevron_ = new Glyph(QStringLiteral("chevron"), 22, t.muted);
        chevron_->setObjectName(QStringLiteral("profileRowChevron"));
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
}

void ProfileRow::paintEvent(QPaintEvent*) {
    // Nothing is painted at rest, so the card behind shows through; the tint lies under the row's
    // labels because children paint after their parent.
    if (!isPressed() || !tapEnabled()) return;
    QPainter p(this);
    p.fillRect(rect(), theme::withOpacity(tk(this).text, 0.06));
}

// ---- ProfileSwitch -----------------------------------------------------------

ProfileSwitch::ProfileSwitch(Params p, QWidget* parent) : DsTappable(parent), p_(std::move(p)) {
    const AppTokens& t = tk(this);
    setMinimumHeight(p_.compact ? 46 : 52);
    // While busy no tap handler is installed, the switch is disabled and dimmed below, and _flip
    // and _set check the flag again because they can be called directly.
    if (!p_.busy) {
        setOnTap([this] { _flip(); });
        setCursor(Qt::PointingHandCursor);
    }
    auto* row = new QHBoxLayout(this);
    if (p_.compact) row->setContentsMargins(sp::lg, sp::xxs, sp::xs, sp::xxs);
    else row->setContentsMargins(sp::lg, sp::sm, sp::sm, sp::sm);
    row->setSpacing(sp::md);
    auto* text = new QWidget;
    auto* col = new QVBoxLayout(text);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(p_.compact ? 0 : 1);
    auto* title = ds::plainLabel(p_.title, DsType::text(15, {.color = t.text, .height = 1.25, .weight = 600}), true);
    title->setObjectName(QStringLiteral("profileSwitchTitle"));
    col->addWidget(title);
    if (!p_.hint.isEmpty()) {
        auto* hint = ds::plainLabel(p_.hint, DsType::text(13, {.color = t.muted, .height = p_.compact ? 1.25 : 1.3}), true);
        hint->setObjectName(QStringLiteral("profileSwitchHint"));
        col->addWidget(hint);
    }
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);

    switch_ = new DsSwitch(p_.value, [this](bool v) { _set(v); });
    switch_->setObjectName(QStringLiteral("profileSwitchToggle"));
    switch_->setEnabled(!p_.busy);
    if (p_.busy) {
        auto* dim = new QGraphicsOpacityEffect(switch_);
        dim->setOpacity(0.45);
        switch_->setGraphicsEffect(dim);
    }
    // The glow is built around the switch, so it is the glow that goes into the row's layout and
    // not the switch.
    if (p_.glow) glow_ = new GlowPulse(*p_.glow, switch_, GlowPulse::Opts{.enabled = p_.value});
    else glow_ = new GlowPulse(Glows::axPing(), switch_, GlowPulse::Opts{.period = 2800ms, .enabled = p_.value});
    row->addWidget(glow_, 0, Qt::AlignVCenter);
}

void ProfileSwitch::_flip() {
    if (p_.busy || !p_.onChanged) return;
    // The callback may make the caller rebuild the page and delete this row. The copy keeps the
    // running function alive when p_ goes, and no member may be touched after the call; _set
    // follows the same rule.
    auto f = p_.onChanged;
    f(!p_.value);
}

void ProfileSwitch::_set(bool v) {
    // The switch flips itself when tapped; it shows the value it was given
    // until the caller builds the row again.
    QPointer<ProfileSwitch> self(this);
    // Put back before the callback, since the row may not survive it. For a row built with false,
    // a tap passes true on, yet the switch stays off until a row built with true replaces it.
    switch_->setOn(p_.value);
    if (p_.busy || !p_.onChanged) return;
    auto f = p_.onChanged;
    f(v);
}

// ---- ProfileHint, ProfileError -----------------------------------------------

ProfileHint::ProfileHint(const QString& text, bool center, QMargins insets, QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(insets);
    label_ = ds::plainLabel(text, DsType::text(13, {.color = tk(this).muted, .height = 1.4}), true);
    label_->setAlignment(center ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeading | Qt::AlignTop);
    lay->addWidget(label_);
}

ProfileError::ProfileError(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, sp::md, 0, 0);
    label_ = ds::plainLabel(text, DsType::text(14, {.color = tk(this).badStrong, .weight = 600}), true);
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lay->addWidget(label_);
}

// ---- SectionTile -------------------------------------------------------------

namespace {
KfSpec profileBobSpec() {
    KfSpec k;
    k.name = QStringLiteral("axBob");
    k.period = 2800ms;
    k.curve = anim::Curve::easeInOut();
    // The track ends at the offset it starts from, so the loop repeats without a jump. SectionTile
    // passes a period of 4000ms of its own along with this spec.
    k.ty = anim::Track{{0, 0}, {0.5, -2}, {1, 0}};
    return k;
}
} // namespace

// The order of the tests matters, as a position can match several. Indexes 0 to 5 give 0, 500,
// 1000, 1500, 0 and 1000ms: index 5 is odd, but as the sixth tile it is caught by the test for 3
// first. Two consecutive indexes never get the same delay.
std::chrono::milliseconds SectionTile::_bobDelay(int index) {
    const int n = index + 1;
    if (n % 4 == 0) return 1500ms;
    if (n % 3 == 0) return 1000ms;
    if (index % 2 == 1) return 500ms;
    return 0ms;
}

SectionTile::SectionTile(const QString& glyph, const QString& title, DsTap onTap, int index, QWidget* parent)
    : DsCard(nullptr, parent) {
    setRadius(16);
    setShadow(true);
    setPadding(QMargins(sp::md, 0, sp::md, 0));
    setOnTap(std::move(onTap));
    setCursor(Qt::PointingHandCursor);
    auto* body = new QWidget;
    body->setFixedHeight(44);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(sp::md);
    auto* tile = new ProfileIconTile(glyph, 30);
    // Only the icon tile is wrapped in the animation, so the title and the card stay still.
    row->addWidget(new Kf(profileBobSpec(), tile, KfOptions{.period = 4000ms, .delay = _bobDelay(index)}), 0, Qt::AlignVCenter);
    title_ = ds::plainLabel(title, DsType::text(14, {.color = tk(this).text, .height = 1.15, .weight = 600}), true);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    setChild(body);
}

// ---- AsideItem ---------------------------------------------------------------

AsideItem::AsideItem(const QString& glyph, const QString& title, const QString& sub, bool selected, DsTap onTap,
                     QWidget* parent)
    : DsTappable(parent), selected_(selected) {
    const AppTokens& t = tk(this);
    setFixedHeight(46);
    setOnTap(std::move(onTap));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sp::lg, 0, sp::lg, 0);
    row->setSpacing(sp::md);
    row->addWidget(new Glyph(glyph, 20, selected ? t.accentStrong : t.muted), 0, Qt::AlignVCenter);
    title_ = new ProfileLine(title, DsType::text(15, {.color = selected ? t.accentStrong : t.text, .weight = selected ? 700 : 500}));
    row->addWidget(title_, 1);
    if (!sub.isEmpty()) {
        sub_ = new ProfileLine(sub, DsType::text(13, {.color = t.muted}));
        // Replaces the Ignored policy of ProfileLine, under which a line with stretch 0 would have
        // no claim to width beside the stretching title. Now it asks for its full text and no
        // more: a text 80 wide asks for 82, while one of 150 is held to 110 and cut.
        sub_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        sub_->setMaximumWidth(110);
        sub_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(sub_, 0);
    }
}

void AsideItem::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Selection wins over the press, so the chosen entry shows no tint when it is pressed again.
    if (selected_) {
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
        p.setBrush(t.accent);
        // Drawn after the background so that it lies on top: a bar 3 wide at the left edge, from y
        // 12 and 22 high in the 46 pixel row.
        p.drawRoundedRect(QRectF(0, 12, 3, height() - 24), 3, 3);
    } else if (isPressed()) {
        p.setBrush(theme::withOpacity(t.text, 0.06));
        p.drawRoundedRect(QRectF(rect()), theme::radius::xxl, theme::radius::xxl);
    }
}
