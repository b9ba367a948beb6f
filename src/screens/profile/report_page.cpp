/*
 * Lets the user switch the daily report on, choose its hour, see a preview and send one at once.
 * The state object holds the values; its changes emit changed, and the view answers by building
 * the whole page anew, so nothing lasting may be kept in the widgets. Saves go through a single
 * loop over values shared with the coroutine, which can therefore finish after the page has gone.
 * The preview is fetched on the first show, not in the constructor. Coroutines that need the state
 * after a wait check a QPointer first.
 */
#include "screens/profile/report_page.h"

#include "core/api.h"
#include "core/api_error.h"
#include "core/async.h"
#include "core/i18n.h"
#include "core/models/shop.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "screens/profile/profile_widgets.h"
#include "ui/anim/decor.h"
#include "ui/anim/kf.h"
#include "ui/ds_labels.h"
#include "ui/frames.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;
namespace sp = theme::space;

namespace profile_widgets {

// Takes the text by value so that it stays alive in the coroutine's frame across the wait. A bad
// address, an exception and a launch that returns false all end in the same single toast.
QCoro::Task<void> openExternalLink(QString url) {
    const QUrl parsed(url, QUrl::StrictMode);
    bool opened = false;
    // A relative text such as "abc/def" also parses as a valid QUrl, so the scheme is checked
    // separately.
    if (parsed.isValid() && !parsed.scheme().isEmpty()) {
        try {
            auto launch = platform::urls().openExternal(parsed);
            opened = co_await std::move(launch);
        } catch (...) {
            opened = false;
        }
    }
    if (!opened) Toast::error(i18n::t(QStringLiteral("error")));
}

} // namespace profile_widgets

namespace report_rules {

// The grid makes one button for each entry. HourGrid::heightForWidth counts on there being six:
// one row of six or two rows of three.
const QList<int>& hours() {
    static const QList<int> h{18, 19, 20, 21, 22, 23};
    return h;
}

// Pads to two digits, so 9 would give "09:00" and 18 gives "18:00".
QString hourLabel(int hour) { return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')); }

// Both the height calculation and the placing of buttons use this rule; if they chose differently,
// the rows would not fit the height asked for. Width 520 gives six columns, 519 gives three.
int hourColumns(int width) { return width >= 520 ? 6 : 3; }

// Spaces and one leading @ are dropped, so " @my_bot " becomes my_bot. What remains must be 5 to
// 32 Latin letters, digits or underscores, which keeps slashes and query marks out of the address;
// anything else gives nullopt and the page shows no button.
std::optional<QString> botLink(const QString& name) {
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('@'))) n = n.mid(1);
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_]{5,32}$"));
    if (!ok.match(n).hasMatch()) return std::nullopt;
    return QStringLiteral("https://t.me/") + n;
}

// Missing or unusable texts become empty strings, so the page can be built from any answer.
Preview readPreview(const Json& answer) {
    Preview p;
    if (!answer.is_object()) return p;
    const auto text = [&](const char* key) -> QString {
        const auto it = answer.find(key);
        return it == answer.end() ? QString() : json::asStr(*it).value_or(QString());
    };
    p.text = text("text");
    p.bot = text("bot").trimmed();
    const auto it = answer.find("telegram_linked");
    // Only a real JSON true counts as linked; 1 or "true" does not, and the page then shows the
    // banner about linking.
    p.linked = it != answer.end() && it->is_boolean() && it->get<bool>();
    return p;
}

// Rethrows the stored exception to learn its type, so e must hold one: rethrowing a null pointer
// is undefined. Two service codes have their own text, and everything else falls through to the
// general one.
QString sendFailureText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& err) {
        if (err.code == QStringLiteral("no_telegram")) return i18n::t(QStringLiteral("reportNoTelegram"));
        if (err.code == QStringLiteral("telegram_disabled")) return i18n::t(QStringLiteral("reportBotOff"));
    } catch (...) {
    }
    return i18n::t(QStringLiteral("error"));
}

const KfSpec& bubbleTilt() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("reportBubbleTilt");
        k.period = 6s;
        k.curve = anim::Curve::easeInOut();
        k.origin = QPointF(-1, 1);
        // Over the 6 seconds the angle goes from 0 to -1 at 1.5 s, to 1 at 4.5 s and back to 0.
        // Start and end are equal, so the loop repeats without a jump.
        k.rotate = anim::Track{{0, 0}, {0.25, -1}, {0.75, 1}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace report_rules

// ---- ReportSettingsState ------------------------------------------------------------

ReportSettingsState::ReportSettingsState(QObject* parent) : QObject(parent), want_(std::make_shared<Wanted>()) {
    const auto& shop = Session::shop();
    // The page starts from the session's shop. From here on it shows want_, which _save changes
    // before the service has answered.
    want_->enabled = profile_widgets::reportOn(shop);
    want_->hour = profile_widgets::reportHour(shop);
    if (shop) {
        const auto g = Shop(*shop).group();
        // A shop without a group counts as no branch and gets the switch and the hours.
        branch_ = g && g->isBranch();
    }
}

QCoro::Task<void> ReportSettingsState::_loadPreview() {
    QPointer<ReportSettingsState> self(this);
    try {
        QCoro::Task<Json> load = Api::dailyReportPreview();
        const Json answer = co_await std::move(load);
        // The view, and the state with it, can be deleted during the wait, so this check must come
        // before any member is used.
        if (!self) co_return;
        preview_ = report_rules::readPreview(answer);
        emit changed();
    } catch (...) {
        // The earlier preview stays.
        if (self) toast::loadFailed(std::current_exception());
    }
}

// Supplies the preview from outside. Marking the load as started keeps showEvent from requesting
// one and replacing it; a nullopt leaves the preview section off the page.
void ReportSettingsState::preload(std::optional<report_rules::Preview> preview) {
    loadStarted_ = true;
    preview_ = std::move(preview);
    emit changed();
}

// An absent argument keeps its present value, so the switch and the hour buttons can each change
// one without knowing the other. The page is redrawn at once, ahead of the request.
void ReportSettingsState::_save(std::optional<bool> enabled, std::optional<int> hour) {
    want_->enabled = enabled.value_or(want_->enabled);
    want_->hour = hour.value_or(want_->hour);
    emit changed();
    // While a request is under way the change is only noted. If 19, 20 and 21 are tapped during
    // the request for 19, that one finishes and a single further request carries 21.
    if (want_->saving) {
        want_->again = true;
        return;
    }
    // Must be set before the loop starts: a QCoro task runs at once up to its first real wait, and
    // the loop clears the flag when it ends.
    want_->saving = true;
    async::detach(saveLoop(want_), QStringLiteral("daily report save"));
}

// Works on the shared values alone and never on the state object, so a save begun just before the
// page closes still completes, including its repeat.
QCoro::Task<void> ReportSettingsState::saveLoop(std::shared_ptr<Wanted> want) {
    // Requests may land in any order: one at a time, the last one with the
    // newest values, so that the service ends with what the page shows.
    do {
        // Cleared before the values are read, so a change made during the wait sets it again and
        // causes another round.
        want->again = false;
        Json body{{"report_enabled", want->enabled ? 1 : 0}, {"report_hour", want->hour}};
        try {
            QCoro::Task<void> save = profile_widgets::patchShop(std::move(body));
            co_await std::move(save);
        } catch (...) {
            // A failure is reported but does not leave the loop, so a newer value that is waiting
            // is still sent.
            Toast::error(i18n::t(QStringLiteral("error")), api::errorText(std::current_exception()));
        }
    } while (want->again);
    want->saving = false;
}

QCoro::Task<void> ReportSettingsState::_sendNow() {
    // A second tap during a send is dropped, so it does not send another report.
    if (sending_) co_return;
    QPointer<ReportSettingsState> self(this);
    sending_ = true;
    emit changed();
    try {
        QCoro::Task<Json> send = Api::sendDailyReport();
        co_await std::move(send);
        Toast::success(i18n::t(QStringLiteral("reportSentNow")));
    } catch (...) {
        Toast::error(report_rules::sendFailureText(std::current_exception()));
    }
    // The toasts above need no state and appear even if the page was closed; only the flag and the
    // signal do. The flag is cleared after success and failure alike, or the button would stay
    // busy.
    if (!self) co_return;
    sending_ = false;
    emit changed();
}

// ---- hour buttons --------------------------------------------------------------------

namespace {

class HourButton : public DsTappable {
public:
    HourButton(const QString& label, bool selected, DsTap onTap) : label_(label), selected_(selected) {
        // Both kinds keep the card shadow's room, so that a choice moves nothing.
        setFixedHeight(44 + theme::cardShadowRoom().top() + theme::cardShadowRoom().bottom());
        setShadowRoom(theme::cardShadowRoom());
        setOnTap(std::move(onTap));
        setAccessibleName(label);
        // The chosen hour breathes; lite mode holds its glow at the full breath.
        if (selected_) glow_ = new anim::Loop(this, 2800ms, [this](double t) { breathe(t); }, true, 0.5);
    }
    // The breath now, 0 (the faint glow) to 1 (the full one).
    double breath() const { return k_; }
    bool selected() const { return selected_; }
    QString label() const { return label_; }

protected:
    // The chosen button gives up the card shadow, since its glow takes that place.
    DsShadows shadows() const override { return selected_ ? DsShadows{} : tk(this).cardShadow; }
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        paintShadow(p, 14);
        const QRectF body = bodyRect();
        if (selected_) {
            // The chosen hour glows softly around its fill, fainter and tighter as it breathes out.
            for (int i = 3; i >= 1; --i) {
                QColor g = t.accent;
                g.setAlphaF(0.08 * (4 - i) * (0.35 + 0.65 * k_));
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawRoundedRect(body.adjusted(-i, -i, i, i), 14 + i, 14 + i);
            }
            p.setBrush(theme::accentGradient(body, t));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(t.surface);
        }
        p.drawRoundedRect(body, theme::radius::xxl, theme::radius::xxl);
        p.setFont(DsType::font(15, 700, true));
        p.setPen(selected_ ? QColor(Qt::white) : t.text);
        p.drawText(body, Qt::AlignCenter, label_);
    }

private:
    void breathe(double t) {
        const double k = decor::pulse(t);
        // Steps too small to see cause no repaint. The comparison is with the last value shown, so
        // slow changes add up until they pass 0.01.
        if (std::abs(k - k_) < 0.01) return;
        k_ = k;
        // Only the glow's ring around the fill changes.
        const QRect body = bodyRect().toAlignedRect();
        // The outer edge is 4 pixels out, one more than the widest ring, which leaves room for its
        // smoothed edge.
        update(QRegion(body.adjusted(-4, -4, 4, 4)).subtracted(QRegion(body.adjusted(2, 2, -2, -2))));
    }

    QString label_;
    bool selected_;
    double k_ = 0.5;
    anim::Loop* glow_ = nullptr;
};

} // namespace

// Only the button whose hour equals selected is highlighted; a value outside the list highlights
// none. The choice is fixed at construction, and a new one comes with the rebuilt page.
HourGrid::HourGrid(int selected, std::function<void(int)> onTap, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (int h : report_rules::hours()) {
        auto* b = new HourButton(report_rules::hourLabel(h), h == selected, [onTap, h] { onTap(h); });
        // The buttons sit in no layout: they become children here and get their geometry from
        // place() on each resize.
        b->setParent(this);
        b->setObjectName(QStringLiteral("reportHour-%1").arg(h));
        buttons_ << b;
    }
}

int HourGrid::columns() const { return report_rules::hourColumns(width()); }

int HourGrid::heightForWidth(int w) const {
    const int rows = report_rules::hourColumns(w) == 6 ? 1 : 2;
    // If top and bottom room add up to 20, two rows need 2 * 64 = 128 pixels, as the room already
    // exceeds the gap. With a total of 4 they need 2 * 48 + 4 = 100.
    const int room = theme::cardShadowRoom().top() + theme::cardShadowRoom().bottom();
    // The 8-px gap between rows is taken out of the shadow room the two rows share.
    return rows * (44 + room) + (rows - 1) * std::max(0, 8 - room);
}

QSize HourGrid::sizeHint() const { return {520, heightForWidth(520)}; }

void HourGrid::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void HourGrid::place() {
    const int cols = columns();
    const int gap = 8;
    const QMargins room = theme::cardShadowRoom();
    // At width 520 this is (520 - 40) / 6 = 80, at 320 it is (320 - 16) / 3 = 101. Division rounds
    // down, so a few pixels may stay free at the right.
    const int bw = (width() - (cols - 1) * gap) / cols;
    const int rowH = 44 + room.top() + room.bottom();
    // Must agree with heightForWidth(), or the second row would run past the widget's lower edge.
    const int rowStep = rowH + std::max(0, gap - room.top() - room.bottom());
    for (int i = 0; i < buttons_.size(); ++i) {
        const int c = i % cols, r = i / cols;
        // Each button's body is bw wide; its shadow room lies outside it.
        buttons_[i]->setGeometry(c * (bw + gap) - room.left(), r * rowStep, bw + room.left() + room.right(), rowH);
    }
}

// ---- the page ----------------------------------------------------------------------

namespace {

// The round "ZM" mark beside the preview bubble.
class BotAvatar : public QWidget {
public:
    BotAvatar() { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(QRectF(rect()), tk(this)));
        p.drawEllipse(QRectF(rect()));
        p.setPen(Qt::white);
        p.setFont(DsType::font(12, 700));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("ZM"));
    }
};

// The chat bubble: rounded 18 except 6 at the bottom left.
class Bubble : public QWidget {
public:
    Bubble() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the middle of the 1-pixel outline on pixel centres, so it
        // stays sharp and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal R = 18, s = 6;
        // Runs clockwise from the top left. Each corner is a curve whose control point is the
        // corner itself, and the bottom left one uses s instead of R.
        QPainterPath path;
        path.moveTo(r.left() + R, r.top());
        path.lineTo(r.right() - R, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + R);
        path.lineTo(r.right(), r.bottom() - R);
        path.quadTo(r.right(), r.bottom(), r.right() - R, r.bottom());
        path.lineTo(r.left() + s, r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - s);
        path.lineTo(r.left(), r.top() + R);
        path.quadTo(r.left(), r.top(), r.left() + R, r.top());
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface);
        p.drawPath(path);
    }
};

// A free coroutine: its argument lives in its own frame, not in a closure a rebuild deletes.
QCoro::Task<void> reloadPreview(QPointer<ReportSettingsState> st) {
    // Checks the state before the call; _loadPreview guards itself during the wait.
    if (st) co_await st->_loadPreview();
}

QWidget* spacedBy(QWidget* w, int top) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, top, 0, 0);
    lay->addWidget(w);
    return box;
}

} // namespace

ReportSettingsView::ReportSettingsView(QWidget* parent) : QWidget(parent), state_(new ReportSettingsState(this)) {
    setObjectName(QStringLiteral("profileView-report"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The holder stays for the view's whole life and rebuild() swaps the page inside it, so it
    // needs its layout before the first rebuild() below.
    holder_ = new QWidget;
    auto* hl = new QVBoxLayout(holder_);
    hl->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(holder_);
    connect(state_, &ReportSettingsState::changed, this, &ReportSettingsView::rebuild);
    rebuild();
}

void ReportSettingsView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Later shows do not load again, even if the first load failed; the page's own reload remains
    // for that.
    if (state_->loadStarted()) return;
    state_->markLoadStarted();
    async::detach(state_->_loadPreview(), QStringLiteral("daily report preview"));
}

// Call only while the state has a preview, because the optional is dereferenced without a test;
// rebuild() checks it first.
QWidget* ReportSettingsView::bubble() {
    const AppTokens& t = tk(this);
    const auto& pv = *state_->preview();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("reportBubbleRow"));
    auto* hr = new QHBoxLayout(row);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(sp::md);
    hr->addWidget(new BotAvatar, 0, Qt::AlignBottom);
    auto* bubble = new Bubble;
    bubble->setObjectName(QStringLiteral("reportBubble"));
    auto* bv = new QVBoxLayout(bubble);
    bv->setContentsMargins(theme::space::lg, theme::space::md, theme::space::lg, theme::space::sm);
    bv->setSpacing(sp::xxs);
    auto* text = ds::plainLabel(pv.text, DsType::text(14, {.color = t.text, .height = 1.35}), true);
    text->setObjectName(QStringLiteral("reportPreviewText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bv->addWidget(text);
    // The hour stands for the time of the daily message, so it is left out for a branch and while
    // the report is off.
    if (!state_->branch() && state_->enabled()) {
        auto* hour = ds::plainLabel(report_rules::hourLabel(state_->hour()),
                                    DsType::text(12, {.color = t.muted, .weight = 600}).withTabularFigures());
        hour->setObjectName(QStringLiteral("reportBubbleHour"));
        hour->setAlignment(Qt::AlignRight);
        bv->addWidget(hour);
    }
    // The bubble tilts gently about its corner by the avatar, as a message just arrived.
    hr->addWidget(new Tilt(bubble, {}, report_rules::bubbleTilt()), 1);
    return row;
}

// Makes the complete page from the state's present values and replaces the old one. It runs inside
// the emit, often from a tap on a widget of the page being replaced, so handlers capture the
// guarded state rather than any widget.
void ReportSettingsView::rebuild() {
    QPointer<ReportSettingsState> st(state_);
    QList<QWidget*> items;
    auto* hint = new ProfileHint(i18n::t(state_->branch() ? QStringLiteral("branchReportHint") : QStringLiteral("dailyReportHint")),
                                 false, QMargins(4, 0, 4, 0));
    hint->setObjectName(QStringLiteral("reportHint"));
    items << hint;
    // A branch gets neither switch nor hours, only the hint, the preview and the send button.
    if (!state_->branch()) {
        auto* sw = new ProfileSwitch({.title = i18n::t(QStringLiteral("dailyReportOn")),
                                      .value = state_->enabled(),
                                      .onChanged = [st](bool v) {
                                          if (st) st->_save(v, std::nullopt);
                                      }});
        sw->setObjectName(QStringLiteral("reportSwitch"));
        items << spacedBy(new ProfileGroup({sw}), sp::md);
        if (state_->enabled()) {
            items << spacedBy(new DsSectionLabel(i18n::t(QStringLiteral("dailyReportHour"))), sp::xl);
            auto* grid = new HourGrid(state_->hour(), [st](int h) {
                if (st) st->_save(std::nullopt, h);
            });
            grid->setObjectName(QStringLiteral("reportHours"));
            items << spacedBy(grid, sp::xs);
        }
    }
    if (const auto& pv = state_->preview()) {
        if (!pv->linked) {
            // Stays null when the bot's name gives no usable link; the banner then appears without
            // a button.
            QWidget* trailing = nullptr;
            if (const auto link = report_rules::botLink(pv->bot)) {
                // The address is copied into the handler, since link ends with this block.
                auto* open = new DsButton(i18n::t(QStringLiteral("tgOpenBot")), [url = *link] {
                    async::detach(profile_widgets::openExternalLink(url), QStringLiteral("open bot"));
                }, DsButtonKind::ghost);
                open->setButtonHeight(36);
                open->setObjectName(QStringLiteral("reportOpenBot"));
                trailing = open;
            }
            auto* banner = new DsBanner(i18n::t(QStringLiteral("reportNoTelegram")),
                                        {.text = i18n::t(QStringLiteral("reportLinkHint")), .tone = QStringLiteral("warn"),
                                         .trailing = trailing});
            banner->setObjectName(QStringLiteral("reportBanner"));
            items << spacedBy(banner, sp::xl);
        }
        items << spacedBy(new DsSectionLabel(i18n::t(QStringLiteral("reportPreview"))), sp::xl);
        items << spacedBy(bubble(), sp::xs);
    }

    auto* send = new DsButton(i18n::t(QStringLiteral("reportSendNow")), [st] {
        if (st) async::detach(st->_sendNow(), QStringLiteral("daily report send"));
    });
    send->setObjectName(QStringLiteral("reportSend"));
    send->setIcon(QStringLiteral("send"));
    send->setIconWrapper([](QWidget* icon) -> QWidget* {
        auto* n = new Nudge(icon);
        n->setPeriod(4000ms);
        return n;
    });
    send->setButtonHeight(56);
    send->setExpand(true);
    // The button is new on each rebuild, so a send under way must be shown on it again.
    send->setLoading(state_->sending());
    send_ = send;

    auto* page = new SubPage({.title = i18n::t(QStringLiteral("dailyReportTitle")),
                              .body = new ProfileList(items, [st] { return reloadPreview(st); }),
                              .bottomBar = new DsBottomCta(send)});
    // Deletion waits for the event loop because the tap handler that led here may still be running
    // in the old page. Hiding it at once takes it out of the layout, so the two pages never share
    // the space.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = page;
    holder_->layout()->addWidget(page);
    // A child added to a parent already on screen starts hidden, so it is shown explicitly rather
    // than left to the layout's later turn.
    page->show();
}
