/*
 * Runs the receipt designer: a draft layout is edited block by block beside a live preview and is
 * sent to the shop's settings on save. Taps go through edit(), which swaps the draft and rebuilds
 * the widget tree from the page's state, while typing goes through editText(), which leaves the
 * fields standing. Rebuilt views pick up running animations from their predecessors by object
 * name, and views that leave fade out as pictures. Paper, design and logo requests share send(),
 * which lets one run at a time; its answer becomes the new saved state. The coroutines hold the
 * page by QPointer and test it after a wait, because the page can close while a request runs.
 */
#include "screens/print/receipt_designer.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/perms.h"
#include "core/print_settings.h"
#include "core/receipt_logo.h"
#include "core/session.h"
#include "screens/print/receipt_views.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/ds_icons.h"
#include "ui/ds_labels.h"
#include "ui/photo/photo_picker.h"
#include "ui/plain_label.h"
#include "ui/print/print_service.h"
#include "ui/toast.h"
#include "ui/theme.h"

#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <stdexcept>

using namespace receipt_views;

namespace receipt_editor {
namespace {

// Holds the replacement picker set through setLogoPicker(). It starts empty, and uploadRun() then
// falls back to pickLogoFile(). The reference lets the setter assign into the one static object.
LogoPicker& logoPickerSeam() {
    static LogoPicker p;
    return p;
}

// The same arrangement for the step that prepares the logo: while it is empty, uploadRun() calls
// prepareReceiptLogo().
LogoPrepare& logoPrepareSeam() {
    static LogoPrepare p;
    return p;
}

// The bytes of a picked file, read off the UI thread; a file that cannot be read fails.
QCoro::Task<std::optional<QByteArray>> pickLogoFile(QWidget* parent) {
    auto picking = photo::pickImageFile(parent);
    const std::optional<QString> path = co_await std::move(picking);
    // A dialog closed without a choice is not an error: the empty result makes uploadRun() stop
    // without a message.
    if (!path || path->isEmpty()) co_return std::nullopt;
    const QString file = *path;
    // Runs on a pool thread, so it touches no widget and carries its own copy of the path. An open
    // failure comes back as an empty optional and is turned into an exception on the awaiting
    // side.
    auto read = [file]() -> std::optional<QByteArray> {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return f.readAll();
    };
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run(read);
    const std::optional<QByteArray> bytes = co_await work;
    // An empty result already means that nothing was picked, so an unreadable file has to travel
    // as an exception for uploadRun() to show a message.
    if (!bytes) throw std::runtime_error("the picture file cannot be read");
    co_return bytes;
}

// Reads a string field without throwing: a value that is not an object, a missing key and a field
// of another type all give an empty string.
QString jsonText(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

void setLogoPicker(LogoPicker picker) { logoPickerSeam() = std::move(picker); }
void setLogoPrepare(LogoPrepare prepare) { logoPrepareSeam() = std::move(prepare); }

bool logoTooLarge(const QString& dataUrl) {
    // Estimates the decoded size from the text alone. Base64 spends 4 characters on 3 bytes, so a
    // payload of 1000 characters after the comma counts as 750 bytes. Padding is counted too,
    // which can put the estimate up to two bytes above the real size. Without a comma the payload
    // length is 0 and the answer is false.
    const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
    const qsizetype after = comma < 0 ? dataUrl.size() : dataUrl.size() - comma - 1;
    return double(after) * 0.75 > kLogoMaxBytes;
}

// Builds the invented sale used by both the preview and the test print. Its figures agree with
// each other: 1 x 25000 plus 2 x 6250 is 37500, the same as 20000 in cash plus 17500 on debt. Keep
// the three places in step when changing one, or the sample receipt will not add up.
ReceiptData receiptSample() {
    ReceiptData d;
    d.id = 755;
    d.createdAt = clock_::now().toUTC().toString(Qt::ISODateWithMs);
    d.total = 37500;
    d.paymentType = QStringLiteral("debt");
    d.payments = Json::array({{{"method", "cash"}, {"amount", 20000}}, {{"method", "debt"}, {"amount", 17500}}});
    const QString sample = i18n::t(QStringLiteral("printerSample"));
    d.items = {ReceiptLine{sample, 1, 25000, std::nullopt, std::nullopt, std::nullopt},
               ReceiptLine{sample + QStringLiteral(" 2"), 2, 6250, std::nullopt, std::nullopt, std::nullopt}};
    const auto& loaded = Session::shop();
    const Json shopMap = loaded ? loaded->map() : Json::object();
    Json shop = Json::object();
    // The name becomes text even when it is missing, and the phone does so once a shop is loaded.
    // The address and the card number below turn into null when they are absent or not a string.
    shop["name"] = json::ss(jsonText(shopMap, "name"));
    if (loaded) shop["phone"] = json::ss(jsonText(shopMap, "phone"));
    else shop["phone"] = nullptr;
    for (const char* key : {"address", "card_number"}) {
        const auto it = shopMap.find(key);
        shop[key] = it != shopMap.end() && it->is_string() ? *it : Json(nullptr);
    }
    d.shop = shop;
    d.customer = Json{{"name", "Dilshod"}};
    QString seller;
    // The receipt names whoever is signed in: the employee, or else the shop's owner. An owner
    // without a name is replaced by the translated word for a seller, so the block still has
    // something to print.
    if (Session::isEmployee()) {
        const std::optional<JsonView> emp = Session::employee();
        seller = emp ? emp->s("name") : QString();
    } else {
        const QString owner = jsonText(shopMap, "owner_name");
        seller = owner.isEmpty() ? i18n::t(QStringLiteral("rbSeller")) : owner;
    }
    d.seller = Json{{"name", json::ss(seller)}};
    d.returned = 0;
    d.discount = 0;
    return d;
}

} // namespace receipt_editor

namespace {

// The paper widths on offer, 0 being the printer's own default. They are kept as text because the
// same string ends the chip's object name, by which a rebuilt chip finds its predecessor.
const QStringList& rcPapers() {
    static const QStringList p{QStringLiteral("0"), QStringLiteral("58"), QStringLiteral("80")};
    return p;
}

// Maps a block id to its translation key. An id outside the table comes back unchanged instead of
// as an empty key.
QString blockNameKey(const QString& id) {
    static const QHash<QString, QString> keys{
        {"logo", "rbLogo"},   {"shop", "rbShop"},     {"address", "rbAddress"}, {"phone", "rbPhone"},
        {"meta", "rbMeta"},   {"seller", "rbSeller"}, {"items", "rbItems"},     {"totals", "rbTotals"},
        {"customer", "rbCustomer"}, {"note", "rbNote"}, {"thanks", "rbThanks"}};
    return keys.value(id, id);
}

// Trimmed, so a field holding only spaces counts as empty and blockCard() shows its hint.
QString shopField(const char* key) {
    const auto& shop = Session::shop();
    return shop ? shop->s(key).trimmed() : QString();
}

// A fixed gap in a box layout.
void rcGap(QBoxLayout* lay, int px) { lay->addSpacing(px); }

QHBoxLayout* rcRow(int spacing = 8) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Chips in lines that wrap at the width given, 6 apart.
class RcWrap final : public QWidget {
public:
    explicit RcWrap(QWidget* parent = nullptr) : QWidget(parent) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    void add(QWidget* w) {
        w->setParent(this);
        items_ << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    // The preferred size puts all chips on one line: widths of 50 and 60 give 50 + 6 + 60 = 116.
    // The minimum below is the widest single chip, at the height which wrapping to that width
    // needs.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QWidget* i : items_) {
            w += i->sizeHint().width() + (w ? kGap : 0);
            h = std::max(h, i->sizeHint().height());
        }
        return {w, h};
    }
    QSize minimumSizeHint() const override {
        int w = 0;
        for (QWidget* i : items_) w = std::max(w, i->sizeHint().width());
        return {w, place(w, false)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    static constexpr int kGap = 6;
    // Walks the chips once, either to measure or, with apply, to position them; sharing the walk
    // keeps the reported height equal to the real layout. With a width of 100 and three chips of
    // 40 x 30, the first two start at 0 and 46, the third would end at 132 and moves to y = 36,
    // and the height returned is 66.
    int place(int width, bool apply) const {
        int x = 0, y = 0, line = 0;
        for (QWidget* i : items_) {
            const QSize s = i->sizeHint();
            // The x > 0 test keeps a chip wider than the whole line where it is. Without it such a
            // chip at the start would wrap and leave a blank line above itself.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + kGap;
                line = 0;
            }
            // An over-wide chip is cut to the line. The inner max keeps the width at 1 or more
            // when the container has not been given any room yet.
            if (apply) i->setGeometry(x, y, std::min(s.width(), std::max(width, 1)), s.height());
            x += s.width() + kGap;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget*> items_;
};

// The tap area of a block card's header: check, name, rule mark.
class RcToggleRow final : public DsTappable {
public:
    explicit RcToggleRow(QWidget* parent = nullptr) : DsTappable(parent) { setMinimumHeight(40); }
};

const anim::Curve kRdEase = anim::Curve::bezier(0.2, 0.8, 0.2, 1.0);
constexpr std::chrono::milliseconds kCardOpenMs{220}, kCardLookMs{300}, kBarFadeMs{220}, kNoticeMs{260};

// A picture of a view that is going away (a closing card body, the bar's old
// content, the leaving notice): it takes no input and holds no live controls.
class RcSnapshot final : public QWidget {
public:
    explicit RcSnapshot(QPixmap pix, QWidget* parent = nullptr) : QWidget(parent), pix_(std::move(pix)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(sizeHint());
    }
    const QPixmap& pixmap() const { return pix_; }
    void setOpacity(double o) {
        opacity_ = o;
        update();
    }
    // The pixmap is measured in device pixels: one of 400 x 200 at a ratio of 2 covers 200 x 100
    // logical pixels, the size of the view it was taken from.
    QSize sizeHint() const override { return (QSizeF(pix_.size()) / pix_.devicePixelRatio()).toSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(0, 0, pix_);
    }

private:
    QPixmap pix_;
    double opacity_ = 1;
};

// Views rebuilt under the same name carry on the changes of the ones they replace.
template <class T>
void rcTakeOver(const QList<QWidget*>& olds, const QList<QWidget*>& news) {
    // By the real type: some of these views carry no meta-object of their own.
    QHash<QString, T*> was;
    // Gathers the old widgets of type T by object name. Null roots are skipped, as on the first
    // build there are no old columns. Unnamed widgets are left out, since they could not be told
    // apart, and of two with the same name the later one wins.
    for (QWidget* o : olds)
        if (o)
            for (QWidget* c : o->findChildren<QWidget*>())
                if (T* w = dynamic_cast<T*>(c); w && !w->objectName().isEmpty()) was.insert(w->objectName(), w);
    if (was.isEmpty()) return;
    // A new widget whose name was not there before finds nothing in the table and stays in its
    // resting state. The old trees must still exist here, because takeOver() reads from them.
    for (QWidget* n : news)
        if (n)
            for (QWidget* c : n->findChildren<QWidget*>())
                if (T* w = dynamic_cast<T*>(c))
                    if (T* o = was.value(w->objectName())) w->takeOver(*o);
}

// Shows the top part of its child: all of it at 1, nothing at 0.
class RcCollapse final : public QWidget {
public:
    explicit RcCollapse(QWidget* child, QWidget* parent = nullptr) : QWidget(parent), child_(child) {
        child_->setParent(this);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    QWidget* child() const { return child_; }
    double fraction() const { return f_; }
    // Only the reported height changes; updateGeometry() makes the layout above ask for it again,
    // which moves the cards below along with the opening body.
    void setFraction(double f) {
        f_ = std::clamp(f, 0.0, 1.0);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // The full height at this width times the fraction: a body of 200 open to 0.25 takes 50.
    int heightForWidth(int w) const override { return int(std::round(full(w) * f_)); }
    QSize sizeHint() const override {
        const int w = child_->sizeHint().width();
        return {w, heightForWidth(w)};
    }
    // A zero minimum lets the layout shrink this widget to nothing, whatever the child would need
    // for itself.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // The child keeps its full height however little of it is visible. It is clipped by this
    // widget rather than squeezed, so its contents do not reflow during the animation.
    void resizeEvent(QResizeEvent*) override { child_->setGeometry(0, 0, width(), full(width())); }

private:
    int full(int w) const { return child_->hasHeightForWidth() ? child_->heightForWidth(w) : child_->sizeHint().height(); }
    QWidget* child_;
    double f_ = 1;
};

// A card of the designer: surface, radius 16, card shadow or a line border.
// A shown block's card carries its body; a hidden one is dimmed. Between the
// two the body opens or closes and the look changes over their times.
class RcCard final : public QWidget {
public:
    // A new card starts at rest in its own state. An animation begins only when takeOver() finds
    // that the card it replaces looked different.
    RcCard(bool shown, QWidget* parent = nullptr) : QWidget(parent), shown_(shown), fromLook_(shown ? 1 : 0) {
        // The same room with or without the shadow: shown and hidden cards line up.
        room_ = theme::cardShadowRoom();
        setContentsMargins(room_);
        lookRun_ = new Transition(kCardLookMs, [this](double) { applyLook(); }, this);
        openRun_ = new Transition(kCardOpenMs, [this](double) { applyOpen(); }, this);
    }
    bool shown() const { return shown_; }
    Transition* lookRun() const { return lookRun_; }
    Transition* openRun() const { return openRun_; }
    RcCollapse* collapse() const { return collapse_; }
    // 1: the shown look (shadow, full opacity); 0: the hidden look.
    double look() const {
        // Runs from where the change began to the card's own state. For a card being hidden from a
        // full look of 1, a transition value of 0.25 gives 1 + (0 - 1) * 0.25 = 0.75. When nothing
        // runs, the target itself is the answer.
        const double target = shown_ ? 1 : 0;
        return lookRun_->running() ? fromLook_ + (target - fromLook_) * lookRun_->value() : target;
    }
    // How far the body is open.
    double open() const {
        // The same blend as look(), with the easing curve laid over the transition's value before
        // it is used.
        const double target = shown_ ? 1 : 0;
        return openRun_->running() ? fromOpen_ + (target - fromOpen_) * kRdEase(openRun_->value()) : target;
    }
    // The layout the body goes into (set by the page), and the body itself. It is
    // the card's own layout: a nested one would keep a stale height for the width.
    void setBodySlot(QVBoxLayout* slot) { slot_ = slot; }
    // Needs setBodySlot() first, as the body is added to that layout. The new RcCollapse starts
    // fully open at fraction 1 until applyOpen() sets another value.
    void setBody(QWidget* body) {
        collapse_ = new RcCollapse(body);
        slot_->addWidget(collapse_);
    }
    // Carries on from the card this one replaces.
    void takeOver(const RcCard& old) {
        // Compares what the old card shows at this moment with this card's own state. If they
        // match, no run is started. If a card is shown again when its look has faded to 0.4, the
        // new one starts at 0.4 instead of jumping to 0.
        const double look = old.look();
        if (look != (shown_ ? 1 : 0)) {
            fromLook_ = look;
            // A change in the middle of another starts afresh from where it is.
            if (old.shown_ == shown_ && old.lookRun_->running()) lookRun_->start(old.lookRun_->startMs());
            else lookRun_->start();
        }
        const double open = old.open();
        if (open != (shown_ ? 1 : 0)) {
            fromOpen_ = open;
            // blockCard() builds no body for a hidden block, so a closing card has nothing of its
            // own to fold away and borrows the old card's body.
            if (!shown_ && old.collapse_) {
                // The closing body is a picture of the old one: no controls stay behind.
                QWidget* src = old.collapse_->child();
                // When the old card was itself closing, its body is already a picture, and that
                // picture is passed on instead of being grabbed again. The cast is dynamic because
                // RcSnapshot has no meta-object for qobject_cast.
                auto* already = dynamic_cast<RcSnapshot*>(src);
                QPixmap pix = already ? already->pixmap() : src->grab();
                setBody(new RcSnapshot(pix));
            }
            if (old.shown_ == shown_ && old.openRun_->running()) openRun_->start(old.openRun_->startMs());
            else openRun_->start();
        }
        applyLook();
        applyOpen();
    }
    // The look at rest (a freshly built card).
    void settle() { applyLook(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).marginsRemoved(QMarginsF(room_));
        const double k = look();
        // Shadow and border cross-fade over a surface that stays opaque: at k = 0.5 both are drawn
        // at half strength. At either end the invisible one is skipped.
        if (k > 0) {
            p.setOpacity(k);
            theme::paintShadows(p, body, 16, t.cardShadow);
        }
        p.setOpacity(1);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface);
        p.drawRoundedRect(body, theme::radius::card, theme::radius::card);
        if (k < 1) {
            p.setOpacity(1 - k);
            p.setPen(QPen(t.line, 1));
            p.setBrush(Qt::NoBrush);
            // Moved in by half a pixel so that the one-pixel line lies inside the card instead of
            // straddling its edge.
            p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
        }
    }

private:
    void applyLook() {
        // Maps the look to the opacity of the whole card: 0.55 when hidden, 0.775 halfway, 1 when
        // shown.
        const double opacity = 0.55 + 0.45 * look();
        if (opacity >= 1) {
            // A fully shown card carries no effect, so it is painted directly and not through an
            // off-screen picture. Qt deletes the old effect when it is replaced by null.
            if (graphicsEffect()) setGraphicsEffect(nullptr);
        } else {
            auto* dim = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
            if (!dim) {
                dim = new QGraphicsOpacityEffect(this);
                setGraphicsEffect(dim);
            }
            dim->setOpacity(opacity);
        }
        update();
    }
    void applyOpen() {
        if (!collapse_) return;
        const double f = open();
        collapse_->setFraction(f);
        // Closed all the way: the picture of the old body has done its work.
        if (!shown_ && f <= 0) {
            // This can run inside the transition's own callback, so the widget is hidden at once
            // and deleted later. Clearing the pointer makes further calls return at the top.
            collapse_->hide();
            collapse_->deleteLater();
            collapse_ = nullptr;
        }
    }
    bool shown_;
    QMargins room_;
    double fromLook_, fromOpen_ = 0;
    Transition* lookRun_;
    Transition* openRun_;
    QVBoxLayout* slot_ = nullptr;
    RcCollapse* collapse_ = nullptr;
};

// The bottom bar's band: the page background fading in from above.
class RcBarBand final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        // The upper third fades from a transparent to a solid background, so the scrolled content
        // seems to sink under the bar. On a band 100 high it is solid from 34 downwards, behind
        // the buttons.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, theme::withOpacity(t.bg, 0));
        g.setColorAt(0.34, t.bg);
        g.setColorAt(1, t.bg);
        p.fillRect(rect(), g);
    }
};

// The save action in its disabled look.
class RcInertSave final : public QWidget {
public:
    explicit RcInertSave(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("receiptSaveInert"));
        // The same 56 as the live save button in bottomBar(), so the row keeps its height when one
        // takes the other's place.
        setFixedHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface2);
        p.drawRoundedRect(QRectF(rect()), theme::radius::x3l, theme::radius::x3l);
        p.setPen(t.muted);
        p.setFont(DsType::text(17, {.weight = 700}).font);
        p.drawText(QRectF(rect()).adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   i18n::t(QStringLiteral("receiptSave")));
    }
};

// A pressable card with an icon and a text (the test print).
class RcTestCard final : public DsTappable {
public:
    explicit RcTestCard(DsTap tap, QWidget* parent = nullptr) : DsTappable(parent) {
        setObjectName(QStringLiteral("receiptTestPrint"));
        setOnTap(std::move(tap));
        setPressScale(0.98);
        setShadowRoom(theme::cardShadowRoom());
        const QMargins r = shadowRoom();
        // The widget is taller than the card it draws: the visible body is 52 high and the rest is
        // room for the shadow, which would otherwise be cut at the widget's edge.
        setFixedHeight(52 + r.top() + r.bottom());
        setAccessibleName(i18n::t(QStringLiteral("printerTestReceipt")));
    }

protected:
    DsShadows shadows() const override { return tk(this).cardShadow; }
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        paintShadow(p, 16);
        const QRectF body = bodyRect();
        p.setPen(Qt::NoPen);
        p.setBrush(t.surface);
        p.drawRoundedRect(body, theme::radius::card, theme::radius::card);
        const QFont f = DsType::text(16, {.weight = 600}).font;
        const QString text = i18n::t(QStringLiteral("printerTestReceipt"));
        // Icon, gap and text are centred as one group. With a text 100 wide the group is 20 + 10 +
        // 100 = 130, so it starts 65 left of the middle and the text begins 30 further on. The
        // text is held to the body's width less 60, and a longer one is elided.
        const double textW = std::min(QFontMetricsF(f).horizontalAdvance(text), body.width() - 60);
        const double x0 = body.center().x() - (20 + 10 + textW) / 2;
        ds::paintIcon(p, QRectF(x0, body.center().y() - 10, 20, 20), QStringLiteral("print"), t.text, 20);
        p.setPen(t.text);
        p.setFont(f);
        // The extra pixel absorbs rounding, so a text that just fits does not end in an ellipsis.
        p.drawText(QRectF(x0 + 30, body.top(), textW + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(text, Qt::ElideRight, int(textW) + 1));
    }
};

// The body of the page: it tells the page its width changed.
class RcBody final : public QWidget {
public:
    std::function<void()> onResize;
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize) onResize();
    }
};

QScrollArea* rcScroller(QWidget* parent) {
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    s->setAutoFillBackground(false);
    return s;
}

// The child at most maxWidth wide, centred.
QWidget* rcCentred(QWidget* child, int maxWidth) {
    // The child has the only stretch factor and takes the width until it meets its maximum; what
    // is left then goes to the two empty sides in equal parts.
    auto* wrap = new QWidget;
    auto* row = new QHBoxLayout(wrap);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    child->setMaximumWidth(maxWidth);
    row->addStretch(0);
    row->addWidget(child, 1);
    row->addStretch(0);
    return wrap;
}

// A column of sections with the page's side and bottom room.
QWidget* rcColumn(const QList<QWidget*>& parts, int side, int maxWidth) {
    auto* col = new QWidget;
    auto* lay = new QVBoxLayout(col);
    // The bottom margin of 120 lets the last section scroll clear of the bottom bar, which lies
    // over the columns and takes no room in their layout.
    lay->setContentsMargins(side, 0, side, 120);
    lay->setSpacing(0);
    for (QWidget* w : parts) lay->addWidget(w);
    lay->addStretch(1);
    // Zero or less means no limit. The side margins lie inside the column, so they are added to
    // the limit: 860 with sides of 16 allows 892, which leaves 860 for the content.
    if (maxWidth <= 0) return col;
    return rcCentred(col, maxWidth + 2 * side);
}

int rcHeightAt(QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

// Content replaced from inside one of its own tap handlers goes later, not at once.
void rcDrop(QWidget* w) {
    // Hiding at once takes the widget off the screen, while deleteLater() keeps the object alive
    // until the handler that started the change has returned. Null is accepted, as on the first
    // build.
    if (!w) return;
    w->hide();
    w->deleteLater();
}

// Takes its data by value and knows nothing of the page, so a print goes on after the page is
// closed. Failures end here as a message.
QCoro::Task<void> rcTestPrintRun(ReceiptData data, ReceiptLayout layout) {
    try {
        auto printing = print_service::printReceipt(std::move(data), std::move(layout));
        co_await std::move(printing);
    } catch (...) {
        toast::actionFailed(std::current_exception());
    }
}

} // namespace

// ---- The page --------------------------------------------------------------

ReceiptPrinterPage::ReceiptPrinterPage(QList<QWidget*> extra, QWidget* parent)
    : SubPage({.title = i18n::t(QStringLiteral("receiptPrinterTitle")),
               .actions = {new NewBadge(i18n::t(QStringLiteral("receiptNewBadge")))},
               .body = new RcBody},
              parent) {
    setObjectName(QStringLiteral("receiptPrinterPage"));
    // Held by QPointer because the extra views are owned elsewhere and may be deleted before this
    // page; the places that use them skip the empty ones.
    for (QWidget* w : extra) extra_ << QPointer<QWidget>(w);

    const auto& shop = Session::shop();
    const PrintSettings& settings = PrintPrefs::current();
    std::optional<QString> raw;
    if (shop) {
        // The loaded shop is the first source, and the print settings kept in PrintPrefs stand in
        // when there is none. The raw layout stays optional: its absence means that no design was
        // saved, which leaves custom_ false and hides the reset button.
        const Shop s(shop->map());
        raw = s.receiptLayoutRaw();
        logo_ = s.receiptLogo();
        paper_ = int(s.receiptPaperMm());
    } else {
        raw = settings.receiptLayout;
        logo_ = settings.receiptLogo;
        paper_ = settings.receiptPaper;
    }
    base_ = ReceiptLayout::parse(raw.value_or(QString()));
    draft_ = base_;
    custom_ = raw.has_value();

    // Ends the saved notice 3.2 seconds after the last save: clearing saved_ makes rebuild() drop
    // it.
    savedTimer_ = new QTimer(this);
    savedTimer_->setSingleShot(true);
    savedTimer_->setInterval(3200);
    connect(savedTimer_, &QTimer::timeout, this, [this] {
        saved_ = false;
        rebuild();
    });

    barFade_ = new Transition(kBarFadeMs, [this](double) { applyBarFade(); }, this);
    noticeOut_ = new Transition(kNoticeMs, [this](double v) {
        if (!noticeLeaving_) return;
        // The last tick removes the picture. Clearing the pointer lets the next notice leave
        // afresh and makes later ticks return above.
        if (v >= 1) {
            noticeLeaving_->hide();
            noticeLeaving_->deleteLater();
            noticeLeaving_ = nullptr;
            return;
        }
        // The way it came in, backwards: up by a quarter of its height while fading out.
        const double e = kRdEase(v);
        auto* snap = static_cast<RcSnapshot*>(noticeLeaving_.data());
        snap->setOpacity(1 - e);
        const int b = rcToastGlow().bleed();
        // The glow's room is taken off first, so the rise is measured on the card alone. A notice
        // 80 high with a bleed of 10 holds a card of 60 and moves up by 15 in all.
        snap->move(noticeLeavingFrom_.x(),
                   int(std::round(noticeLeavingFrom_.y() - e * (noticeLeavingFrom_.height() - 2 * b) / 4.0)));
    }, this);

    frame_ = body();
    // The columns are rebuilt only when the width crosses 760, since that changes which sections
    // go where. A resize within one mode just moves the pieces.
    static_cast<RcBody*>(frame_)->onResize = [this] {
        const bool wide = frame_->width() >= 760;
        if (wide != wide_) {
            wide_ = wide;
            rebuild();
        }
        placeOverlays();
    };
    left_ = rcScroller(frame_);
    left_->setObjectName(QStringLiteral("receiptLeftColumn"));
    right_ = rcScroller(frame_);
    right_->setObjectName(QStringLiteral("receiptRightColumn"));
    // One preview serves the page's whole life; rebuild() moves it from the old column to the new
    // one.
    preview_ = new ReceiptPreview;
    async::detach(ReceiptLogo::warm(logo_), QStringLiteral("receipt designer logo"));
    // The logo may arrive after the page is on screen, and the rebuild then puts it into the
    // preview and the thumbnail. The warming task is detached, so opening the page does not wait
    // for it.
    logoWatch_ = connect(ReceiptLogo::instance(), &ReceiptLogo::changed, this, [this] { rebuild(); });
    // Has to be known before the first rebuild(), which chooses between one and two columns by it.
    wide_ = frame_->width() >= 760;
    rebuild();
}

ReceiptPrinterPage::~ReceiptPrinterPage() {
    // Both the logo signal and the timer lead to rebuild(), so they are stopped before the page
    // comes apart.
    disconnect(logoWatch_);
    savedTimer_->stop();
    // The extra views belong to the host.
    for (const QPointer<QWidget>& w : extra_)
        if (w) w->setParent(nullptr);
}

bool ReceiptPrinterPage::editable() const { return Perms::can(QStringLiteral("settings")); }

void ReceiptPrinterPage::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    placeOverlays();
}

void ReceiptPrinterPage::placeOverlays() {
    // The geometry is worked out from the frame, so nothing can be placed until the constructor
    // has set it.
    if (!frame_) return;
    const int w = frame_->width();
    const int h = frame_->height();
    if (wide_) {
        // The two columns share at most 980. In a frame 1100 wide the row starts at 60, the left
        // column covers 60 to 420, and after a gap of 20 the right one starts at 440 and is 600
        // wide.
        const int rowW = std::min(w - 32, 980);
        const int x0 = (w - rowW) / 2;
        left_->setGeometry(x0, 0, 360, h);
        right_->setGeometry(x0 + 380, 0, std::max(0, rowW - 380), h);
        right_->show();
    } else {
        left_->setGeometry(0, 0, w, h);
        right_->hide();
    }
    // The bar is anchored to the bottom edge at the height its text needs for this width, and
    // raised above the columns. The fade is applied again because the position of the leaving
    // picture depends on the bar's new height.
    if (bar_) {
        const int bh = rcHeightAt(bar_, w);
        bar_->setGeometry(0, h - bh, w, bh);
        bar_->raise();
        applyBarFade();
    }
    // The widget is larger than the card by the glow's bleed on all sides, and its position is
    // shifted back by the same amount. In a frame of 400 the card is 368 wide and sits at x = 16,
    // y = 4, whatever the bleed.
    if (notice_) {
        const int b = rcToastGlow().bleed();
        const int nw = std::min(w - 32, 520);
        const int nh = rcHeightAt(notice_, nw + 2 * b);
        notice_->setGeometry((w - nw) / 2 - b, 4 - b, nw + 2 * b, nh);
        notice_->raise();
    }
}

QWidget* ReceiptPrinterPage::label(const QString& text, int top) {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, top, 0, 0);
    const AppTokens& t = tk(this);
    lay->addWidget(ds::plainLabel(text.toUpper(), DsType::text(13, {.color = t.muted, .spacing = 0.52, .weight = 700}), true));
    return box;
}

void ReceiptPrinterPage::rebuild() {
    // Keep the focus of a text field and the scroll places through the rebuild.
    const bool noteFocus = note_ && note_->hasFocus();
    const int noteCursor = note_ ? note_->textCursor().position() : 0;
    const bool thanksFocus = thanks_ && thanks_->hasFocus();
    const int thanksCursor = thanks_ ? thanks_->cursorPosition() : 0;
    const int leftScroll = left_->verticalScrollBar()->value();
    const int rightScroll = right_->verticalScrollBar()->value();

    // The preview and the extra views outlive a rebuild. They are taken out of the old columns
    // first, because deleting a column deletes the children still in it.
    preview_->setParent(nullptr);
    for (const QPointer<QWidget>& w : extra_)
        if (w) w->setParent(nullptr);
    // These point into the columns about to go. noteField() and thanksField() set them again only
    // if their blocks are shown, so the code after the build must test them for null.
    note_ = nullptr;
    thanks_ = nullptr;
    noteCount_ = nullptr;

    // takeWidget() hands the old tree over without deleting it, which keeps it readable for the
    // takeovers below. On the first build it returns null.
    QWidget* oldLeft = left_->takeWidget();
    QWidget* oldRight = right_->takeWidget();
    if (wide_) {
        left_->setWidget(rcColumn({paperRow(), previewSection()}, 0, 0));
        right_->setWidget(rcColumn({blocksSection(), testSection()}, 0, 0));
    } else {
        left_->setWidget(rcColumn({paperRow(), previewSection(), blocksSection(), testSection()}, 16, 860));
        right_->setWidget(new QWidget);
    }
    // The takeovers come after the new trees are complete and before the old ones are dropped,
    // since both sides are read. They match by object name, so a renamed chip, check or card would
    // lose its running animation.
    const QList<QWidget*> olds{oldLeft, oldRight}, news{left_->widget(), right_->widget()};
    rcTakeOver<Chip>(olds, news);
    rcTakeOver<Check>(olds, news);
    rcTakeOver<LogoBar>(olds, news);
    rcTakeOver<RcCard>(olds, news);
    rcDrop(oldLeft);
    rcDrop(oldRight);
    refreshLive();

    replaceBar();

    // A save made while other changes are still open, such as a new paper width during a design
    // edit, shows no notice as long as dirty() holds.
    const bool wantNotice = saved_ && !dirty();
    // A notice already on screen is left alone, so the rebuilds that follow a save do not restart
    // its slide.
    if (wantNotice && !notice_) {
        notice_ = new QWidget(frame_);
        notice_->setObjectName(QStringLiteral("receiptSavedNotice"));
        notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* lay = new QVBoxLayout(notice_);
        // Room for the glow under the card, which would be cut at the notice's edge.
        const int b = rcToastGlow().bleed();
        lay->setContentsMargins(b, b, b, b);
        QWidget* toast = savedToast();
        lay->addWidget(toast);
        for (QWidget* c : notice_->findChildren<QWidget*>()) c->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* fade = new QGraphicsOpacityEffect(notice_);
        notice_->setGraphicsEffect(fade);
        fade->setOpacity(0);
        // Slides down from a quarter of its height above while fading in.
        QPointer<QWidget> n = notice_;
        QPointer<QGraphicsOpacityEffect> fading = fade;
        // The run is a child of the notice and goes away with it; the weak pointers cover a tick
        // that comes after either object is gone.
        auto* run = new decor::OneShot(std::chrono::milliseconds(260), [this, n, fading](double v) {
            if (!n) return;
            const double e = kRdEase(v);
            // Once in, the notice is drawn as it is: no effect stays over it.
            if (fading && v >= 1) n->setGraphicsEffect(nullptr);
            else if (fading) fading->setOpacity(e);
            // Puts the notice at its resting place first; the move below then shifts it up from
            // there. In the other order the slide would be undone on every tick.
            placeOverlays();
            const int b = rcToastGlow().bleed();
            // With a height of 80, a bleed of 10 and e = 0.5 the notice sits 0.5 * 60 / 4 = 7.5
            // above its resting place. At e = 1 the shift is gone and the card stands at y = 4.
            n->move(n->x(), int(std::round(4 - b - (1 - e) * (n->height() - 2 * b) / 4.0)));
        }, notice_);
        notice_->show();
        // With reduced motion, or while the page is not visible, the run jumps straight to its
        // end, which also removes the opacity effect.
        if (anim::reduceMotion(this) || !isVisible()) run->set(1);
        else run->start();
    } else if (!wantNotice && notice_) {
        dropNotice();
    }
    placeOverlays();

    // The scroll bars clamp to their new range, so a column that became shorter ends at its bottom
    // instead of at the old offset.
    left_->verticalScrollBar()->setValue(leftScroll);
    right_->verticalScrollBar()->setValue(rightScroll);
    if (noteFocus && note_) {
        note_->setFocus();
        QTextCursor c = note_->textCursor();
        // The note can be shorter than before, for example after a cancelled draft, and a cursor
        // past its end would be out of range.
        c.setPosition(std::min(noteCursor, int(note_->toPlainText().size())));
        note_->setTextCursor(c);
    }
    if (thanksFocus && thanks_) {
        thanks_->setFocus();
        thanks_->setCursorPosition(thanksCursor);
    }
}

void ReceiptPrinterPage::replaceBar() {
    QWidget* old = bar_;
    // The three contents of the bar: 0 without the right to edit, 1 with unsaved changes, 2 at
    // rest. The tests follow the same order as in bottomBar() and must stay matched to it.
    const int kind = !editable() ? 0 : dirty() ? 1 : 2;
    bar_ = bottomBar();
    bar_->setParent(frame_);
    bar_->show();
    // Only a change of kind is animated. While someone types, the bar is replaced again and again
    // under the same kind, and a fade on each key would flicker.
    if (old && kind != barKind_ && barKind_ >= 0 && isVisible()) {
        // What the old bar said, as a picture, fades out over the new content.
        if (barLeaving_) barLeaving_->deleteLater();
        auto* content = old->findChild<QWidget*>(QStringLiteral("receiptBarContent"));
        if (content && content->isVisible()) {
            const QPoint at = content->mapTo(old, QPoint(0, 0));
            auto* snap = new RcSnapshot(content->grab(), bar_);
            snap->setObjectName(QStringLiteral("receiptBarLeaving"));
            barLeaving_ = snap;
            // Keeps the distance from the bar's bottom, the edge that old and new bar share.
            // Content at y = 30 in a bar 120 high is stored as 90, and in a new bar 100 high it is
            // drawn at y = 10, the same place on screen.
            barLeavingAt_ = QPoint(at.x(), old->height() - at.y());
            snap->show();
        }
        barFade_->start();
    } else if (barLeaving_) {
        // The bar was replaced during a fade. The picture is a child of the old bar and would be
        // deleted with it, so it moves to the new one; setParent() hides a widget, hence the
        // show().
        barLeaving_->setParent(bar_);
        barLeaving_->show();
    }
    barKind_ = kind;
    // Dropped last, since the old content had to be visible to be grabbed and the picture had to
    // be moved out. The call may also come from one of the old bar's own buttons.
    rcDrop(old);
    applyBarFade();
}

void ReceiptPrinterPage::applyBarFade() {
    if (!bar_) return;
    auto* content = bar_->findChild<QWidget*>(QStringLiteral("receiptBarContent"));
    // Derives everything from the transition's present value, so it can be called at any time: on
    // a tick, after a resize or after a replacement. With no fade running, v is 1 and the call
    // just clears up what is left of the last one.
    const bool fading = barFade_->running();
    const double v = fading ? barFade_->value() : 1;
    if (content) {
        if (v >= 1) {
            if (content->graphicsEffect()) content->setGraphicsEffect(nullptr);
        } else {
            // The effect is made when it is first needed, because a bar replaced in the middle of
            // a fade arrives with fresh content that has none.
            auto* fade = qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect());
            if (!fade) {
                fade = new QGraphicsOpacityEffect(content);
                content->setGraphicsEffect(fade);
            }
            fade->setOpacity(v);
        }
    }
    if (!barLeaving_) return;
    if (v >= 1) {
        barLeaving_->hide();
        barLeaving_->deleteLater();
        barLeaving_ = nullptr;
        return;
    }
    auto* snap = static_cast<RcSnapshot*>(barLeaving_.data());
    snap->setOpacity(1 - v);
    snap->move(barLeavingAt_.x(), bar_->height() - barLeavingAt_.y());
    snap->raise();
}

void ReceiptPrinterPage::dropNotice() {
    if (!notice_) return;
    // The leaving animation plays only where it can be seen and motion is wanted; otherwise the
    // notice just disappears. An earlier picture that is still leaving is discarded, as one
    // transition serves both.
    if (isVisible() && notice_->isVisible() && !anim::reduceMotion(this)) {
        if (noticeLeaving_) noticeLeaving_->deleteLater();
        auto* snap = new RcSnapshot(notice_->grab(), frame_);
        snap->setObjectName(QStringLiteral("receiptSavedNoticeLeaving"));
        // The starting place is stored because noticeOut_ computes each position from it and not
        // from the picture's last one.
        noticeLeavingFrom_ = notice_->geometry();
        snap->setGeometry(noticeLeavingFrom_);
        snap->show();
        snap->raise();
        noticeLeaving_ = snap;
        noticeOut_->start();
    }
    rcDrop(notice_);
    notice_ = nullptr;
}

void ReceiptPrinterPage::refreshLive() {
    // The sample is made anew each time, so it follows the shop and the signed-in seller as they
    // are now. The counter is missing while the note block is hidden.
    const ReceiptData sample = receipt_editor::receiptSample();
    preview_->setInputs(draft_, paper_, logo_, sample);
    if (noteCount_) noteCount_->setText(QStringLiteral("%1/%2").arg(draft_.note.size()).arg(ReceiptLayout::kNoteMax));
}

// ---- Sections ----------------------------------------------------------------

QWidget* ReceiptPrinterPage::paperRow() {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, theme::space::xl, 0, 0);
    auto* row = rcRow();
    const AppTokens& t = tk(this);
    row->addWidget(ds::plainLabel(i18n::t(QStringLiteral("receiptPaper")).toUpper(),
                              DsType::text(13, {.color = t.muted, .spacing = 0.52, .weight = 700})),
                   1);
    // The paper width is not part of the draft: a tap sends it at once. An empty tap handler
    // leaves a chip without an action, which is how the chips are switched off during a save or
    // without the right to edit.
    const bool enabled = !saving_ && editable();
    for (const QString& v : rcPapers()) {
        const int mm = v.toInt();
        const QString text = mm == 0 ? i18n::t(QStringLiteral("printerDefault")) : v + QStringLiteral(" mm");
        DsTap tap;
        if (enabled) tap = [this, mm] { setPaper(mm); };
        auto* chip = new Chip(text, mm == paper_, tap, ChipOpts{.height = 32});
        chip->setObjectName(QStringLiteral("receiptPaper-") + v);
        row->addWidget(chip);
    }
    lay->addLayout(row);
    return box;
}

QWidget* ReceiptPrinterPage::previewSection() {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(label(i18n::t(QStringLiteral("receiptDesignTitle"))));
    rcGap(lay, 4);
    lay->addWidget(ds::plainLabel(i18n::t(QStringLiteral("receiptDesignHint")), DsType::text(13, {.color = tk(this).muted}), true));
    rcGap(lay, 10);
    lay->addWidget(preview_);
    // Leaving the old column through setParent(nullptr) hid the preview, so it has to be shown
    // again explicitly.
    preview_->show();
    return box;
}

QWidget* ReceiptPrinterPage::blocksSection() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("receiptBlocks"));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::sm);
    int shown = 0;
    for (const ReceiptBlock& b : draft_.blocks) shown += b.show ? 1 : 0;
    QWidget* caption = label(i18n::t(QStringLiteral("receiptParts")) + QStringLiteral(" · ") + QString::number(shown) +
                                 QStringLiteral("/") + QString::number(draft_.blocks.size()),
                             18);
    caption->setObjectName(QStringLiteral("receiptPartsCaption"));
    lay->addWidget(caption);
    for (int i = 0; i < draft_.blocks.size(); ++i) lay->addWidget(blockCard(i, draft_.blocks.at(i)));
    // No input while the page may not be edited.
    if (!editable()) box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

QWidget* ReceiptPrinterPage::blockCard(int index, const ReceiptBlock& block) {
    const AppTokens& t = tk(this);
    const bool editing = editable();
    auto* card = new RcCard(block.show);
    card->setObjectName(QStringLiteral("receiptBlock-") + block.id);
    auto* outer = new QVBoxLayout(card);
    // The room for the shadow moves from the card's own margins into its layout, and the card's
    // margins are then cleared so that it is not counted twice. Painting relies on the copy stored
    // in room_.
    outer->setContentsMargins(card->contentsMargins() + QMargins(theme::space::base, theme::space::xs, theme::space::xs, theme::space::xs));
    card->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* head = rcRow(6);
    auto* toggle = new RcToggleRow;
    toggle->setObjectName(QStringLiteral("receiptBlockToggle-") + block.id);
    auto* tl = rcRow(10);
    toggle->setLayout(tl);
    auto* check = new Check(block.show, 22, 7, true);
    check->setObjectName(QStringLiteral("receiptBlockCheck-") + block.id);
    tl->addWidget(check, 0, Qt::AlignVCenter);
    // One line, cut with an ellipsis; the rule mark follows the name.
    auto* name = new DsElidedText(i18n::t(blockNameKey(block.id)), DsType::text(15, {.color = t.text, .weight = 600}));
    name->setObjectName(QStringLiteral("receiptBlockName"));
    tl->addWidget(name, 0);
    if (block.line) {
        auto* mark = ds::plainLabel(QStringLiteral("┄┄"), DsType::text(15, {.color = t.muted, .weight = 600}));
        mark->setObjectName(QStringLiteral("receiptRuleMark"));
        tl->addWidget(mark);
    }
    tl->addStretch(1);
    // The handlers capture copies of the id and never the block itself, because edit() replaces
    // the draft that the reference points into.
    const QString id = block.id;
    if (editing) toggle->setOnTap([this, id] {
        // The arguments of copyWith() are, in order, alignment, rule line, shown and size; an
        // empty one keeps the present value. The other handlers of this card count on the same
        // order.
        edit(draft_.setBlock(id, [](const ReceiptBlock& b) { return b.copyWith(std::nullopt, std::nullopt, !b.show); }));
    });
    head->addWidget(toggle, 1);
    DsTap up, down;
    // The first block gets no way up and the last none down. Captured indexes stay right because
    // each move goes through edit(), which rebuilds all the cards.
    if (editing && index > 0) up = [this, index] { edit(draft_.move(index, -1)); };
    if (editing && index < draft_.blocks.size() - 1) down = [this, index] { edit(draft_.move(index, +1)); };
    auto* upB = new MoveButton(QStringLiteral("↑"), i18n::t(QStringLiteral("moveUp")), up, 34, true);
    upB->setObjectName(QStringLiteral("receiptBlockUp-") + id);
    auto* downB = new MoveButton(QStringLiteral("↓"), i18n::t(QStringLiteral("moveDown")), down, 34, true);
    downB->setObjectName(QStringLiteral("receiptBlockDown-") + id);
    head->addWidget(upB, 0, Qt::AlignVCenter);
    head->addWidget(downB, 0, Qt::AlignVCenter);
    outer->addLayout(head);
    // Set for hidden blocks too: takeOver() may need the slot to place the picture of a closing
    // body.
    card->setBodySlot(outer);

    if (block.show) {
        auto* bodyBox = new QWidget;
        auto* body = new QVBoxLayout(bodyBox);
        body->setContentsMargins(theme::space::x4l, theme::space::hair, 0, theme::space::xs);
        body->setSpacing(theme::space::sm);
        // The logo is sized by a percentage of the width, so it gets its own options in place of
        // the text sizes.
        if (id == QLatin1String("logo")) {
            body->addWidget(logoOptions());
        } else {
            auto* sizes = new RcWrap;
            for (const auto& [value, key] : QList<QPair<QString, QString>>{
                     {"s", "rsS"}, {"m", "rsM"}, {"l", "rsL"}, {"xl", "rsXl"}}) {
                const QString v = value;
                DsTap pick;
                if (editing) pick = [this, id, v] {
                    edit(draft_.setBlock(id, [v](const ReceiptBlock& b) {
                        return b.copyWith(std::nullopt, std::nullopt, std::nullopt, v);
                    }));
                };
                auto* chip = new Chip(i18n::t(key), block.size == v, pick);
                chip->setObjectName(QStringLiteral("receiptSize-%1-%2").arg(id, v));
                sizes->add(chip);
            }
            body->addWidget(sizes);
        }
        if (block.alignable()) {
            auto* aligns = new RcWrap;
            for (const auto& [value, key] : QList<QPair<QString, QString>>{
                     {"left", "raLeft"}, {"center", "raCenter"}, {"right", "raRight"}}) {
                const QString v = value;
                DsTap pick;
                if (editing) pick = [this, id, v] {
                    edit(draft_.setBlock(id, [v](const ReceiptBlock& b) { return b.copyWith(v); }));
                };
                auto* chip = new Chip(i18n::t(key), block.align == v, pick);
                chip->setObjectName(QStringLiteral("receiptAlign-%1-%2").arg(id, v));
                aligns->add(chip);
            }
            body->addWidget(aligns);
        }
        if (id == QLatin1String("note")) body->addWidget(noteField());
        if (id == QLatin1String("thanks")) body->addWidget(thanksField());
        QString hint;
        if (id == QLatin1String("customer")) hint = i18n::t(QStringLiteral("rbCustomerHint"));
        // Warns that the block is switched on while the shop has nothing to print in it. For the
        // address and the phone this is tested against the loaded shop, not against the sample.
        if ((id == QLatin1String("address") && shopField("address").isEmpty()) ||
            (id == QLatin1String("phone") && shopField("phone").isEmpty()))
            hint = i18n::t(QStringLiteral("rbEmptyHint"));
        if (!hint.isEmpty()) {
            auto* row = rcRow(8);
            row->addWidget(warnDot(6), 0, Qt::AlignTop);
            auto* text = ds::plainLabel(hint, DsType::text(12, {.color = t.warnStrong}), true);
            text->setObjectName(QStringLiteral("receiptBlockHint"));
            row->addWidget(text, 1);
            body->addLayout(row);
        }
        auto* lineRow = new DsTappable;
        lineRow->setObjectName(QStringLiteral("receiptLine-") + id);
        auto* ll = rcRow(8);
        lineRow->setLayout(ll);
        auto* lineCheck = new Check(block.line, 18, 6, false);
        lineCheck->setObjectName(QStringLiteral("receiptLineCheck-") + id);
        ll->addWidget(lineCheck, 0, Qt::AlignVCenter);
        ll->addWidget(ds::plainLabel(i18n::t(QStringLiteral("rLine")), DsType::text(13, {.color = t.text, .weight = 500})), 1);
        if (editing) lineRow->setOnTap([this, id] {
            edit(draft_.setBlock(id, [](const ReceiptBlock& b) { return b.copyWith(std::nullopt, !b.line); }));
        });
        body->addWidget(lineRow);
        card->setBody(bodyBox);
    }
    // Dims a hidden card from its first paint. If the card replaces one in another state, the
    // takeover in rebuild() then starts from that look.
    card->settle();
    return card;
}

QWidget* ReceiptPrinterPage::logoOptions() {
    const AppTokens& t = tk(this);
    // Changing or removing the picture waits for a running logo request. The width buttons below
    // need only the right to edit, because the width belongs to the draft and sends nothing.
    const bool enabled = !logoBusy_ && editable();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("receiptLogoOptions"));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::sm);
    if (logo_) {
        auto* row = new RcWrap;
        row->add(new LogoThumb(logo_));
        DsTap change, remove;
        if (enabled) {
            change = [this] { uploadLogo(); };
            remove = [this] { removeLogo(); };
        }
        auto* changeChip = new Chip(i18n::t(QStringLiteral("receiptLogoChange")), false, change);
        changeChip->setObjectName(QStringLiteral("receiptLogoChange"));
        auto* removeChip = new Chip(i18n::t(QStringLiteral("receiptLogoRemove")), false, remove,
                                    ChipOpts{.background = t.badSoft, .textColor = t.badStrong});
        removeChip->setObjectName(QStringLiteral("receiptLogoRemove"));
        row->add(changeChip);
        row->add(removeChip);
        lay->addWidget(row);

        const int width = draft_.logoWidth;
        auto* widthRow = rcRow(8);
        auto* text = ds::plainLabel(i18n::t(QStringLiteral("receiptLogoWidth")) + QStringLiteral(": "),
                                DsType::text(13, {.color = t.text, .weight = 500}));
        auto* value = ds::plainLabel(QString::number(width) + QStringLiteral("%"),
                                 DsType::text(13, {.color = t.text, .weight = 700}));
        value->setObjectName(QStringLiteral("receiptLogoWidthValue"));
        widthRow->addWidget(text);
        widthRow->addWidget(value);
        widthRow->addStretch(1);
        DsTap minus, plus;
        // Steps of 5 held within 20 to 100: 23 goes down to 20 and 98 up to 100. At a limit the
        // button has no action.
        if (editable() && width > 20) minus = [this, width] { edit(draft_.copyWith(std::nullopt, std::max(width - 5, 20))); };
        if (editable() && width < 100) plus = [this, width] { edit(draft_.copyWith(std::nullopt, std::min(width + 5, 100))); };
        auto* minusB = new MoveButton(QStringLiteral("−"), QStringLiteral("−5%"), minus, 30, false);
        minusB->setObjectName(QStringLiteral("receiptLogoMinus"));
        auto* plusB = new MoveButton(QStringLiteral("+"), QStringLiteral("+5%"), plus, 30, false);
        plusB->setObjectName(QStringLiteral("receiptLogoPlus"));
        // Turns the allowed range into a share of the bar: 20 is empty, 60 is half and 100 is
        // full.
        auto* bar = new LogoBar((width - 20) / 80.0);
        bar->setFixedWidth(70);
        widthRow->addWidget(minusB, 0, Qt::AlignVCenter);
        widthRow->addWidget(bar, 0, Qt::AlignVCenter);
        widthRow->addWidget(plusB, 0, Qt::AlignVCenter);
        lay->addLayout(widthRow);
    } else {
        auto* row = rcRow(10);
        DsTap add;
        if (enabled) add = [this] { uploadLogo(); };
        auto* chip = new Chip(i18n::t(QStringLiteral("receiptLogoAdd")), true, add,
                              ChipOpts{.height = 34, .icon = QStringLiteral("add_photo_alternate")});
        chip->setObjectName(QStringLiteral("receiptLogoAdd"));
        auto* glow = new GlowPulse(Glows::a2Ping(), chip, GlowPulse::Opts{.radius = 10.0, .enabled = enabled});
        row->addWidget(glow, 0, Qt::AlignVCenter);
        row->addWidget(ds::plainLabel(i18n::t(QStringLiteral("receiptLogoHint")), DsType::text(12, {.color = t.muted}), true), 1);
        lay->addLayout(row);
    }
    return box;
}

QWidget* ReceiptPrinterPage::noteField() {
    const AppTokens& t = tk(this);
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::hair);
    note_ = new QPlainTextEdit;
    note_->setObjectName(QStringLiteral("receiptNote"));
    note_->setPlaceholderText(i18n::t(QStringLiteral("receiptNotePh")));
    note_->setPlainText(draft_.note);
    note_->setTabChangesFocus(true);
    // The pointer cannot reach the blocks of a read-only page, but the keyboard can.
    note_->setReadOnly(!editable());
    const int lh = note_->fontMetrics().lineSpacing();
    note_->setMinimumHeight(2 * lh + 20);
    note_->setMaximumHeight(6 * lh + 20);
    // 2 to 6 lines, following what is written.
    auto fitNote = [lh](QPlainTextEdit* field) {
        // The layout of a plain text edit reports its height in lines, not pixels. Three lines at
        // a spacing of 18 give 3 * 18 + 20 = 74; an empty note still gets the height of two.
        const int lines = int(std::ceil(field->document()->documentLayout()->documentSize().height()));
        field->setFixedHeight(std::clamp(lines, 2, 6) * lh + 20);
    };
    fitNote(note_);
    note_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:1px solid %2;border-radius:12px;padding:4px 6px;color:%3;}")
                             .arg(t.surface2.name(QColor::HexArgb), t.line.name(QColor::HexArgb), t.text.name(QColor::HexArgb)));
    lay->addWidget(note_);
    noteCount_ = ds::plainLabel(QString(), DsType::text(11, {.color = t.muted}));
    noteCount_->setObjectName(QStringLiteral("receiptNoteCount"));
    noteCount_->setText(QStringLiteral("%1/%2").arg(draft_.note.size()).arg(ReceiptLayout::kNoteMax));
    lay->addWidget(noteCount_, 0, Qt::AlignRight);
    // The handler holds the field itself, because note_ is cleared and set anew in each rebuild
    // while this connection belongs to one particular editor.
    QPlainTextEdit* field = note_;
    connect(note_, &QPlainTextEdit::textChanged, this, [this, field, fitNote] {
        QString text = field->toPlainText();
        if (text.size() > ReceiptLayout::kNoteMax) {
            // The input limit: what goes past 300 characters is cut.
            text.truncate(ReceiptLayout::kNoteMax);
            // Without the blocker, setPlainText() would emit textChanged and enter this handler
            // again. It also resets the cursor, which is why the cursor is moved to the end
            // afterwards.
            const QSignalBlocker block(field);
            field->setPlainText(text);
            field->moveCursor(QTextCursor::End);
        }
        fitNote(field);
        // A signal that leaves the text as the draft has it, such as a mere format change, is not
        // an edit and must not clear the saved notice.
        if (text != draft_.note) editText(draft_.copyWith(std::nullopt, std::nullopt, text));
    });
    return box;
}

QWidget* ReceiptPrinterPage::thanksField() {
    const AppTokens& t = tk(this);
    thanks_ = new QLineEdit;
    thanks_->setObjectName(QStringLiteral("receiptThanksField"));
    thanks_->setPlaceholderText(i18n::t(QStringLiteral("receiptThanks")));
    thanks_->setMaxLength(ReceiptLayout::kThanksMax);
    thanks_->setText(draft_.thanks);
    thanks_->setFixedHeight(40);
    thanks_->setReadOnly(!editable());
    thanks_->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:12px;padding:0 10px;color:%3;}")
                               .arg(t.surface2.name(QColor::HexArgb), t.line.name(QColor::HexArgb), t.text.name(QColor::HexArgb)));
    connect(thanks_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != draft_.thanks) editText(draft_.copyWith(std::nullopt, std::nullopt, std::nullopt, text));
    });
    return thanks_;
}

QWidget* ReceiptPrinterPage::testSection() {
    auto* box = new QWidget;
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(label(i18n::t(QStringLiteral("printerTest")), 18));
    rcGap(lay, 8);
    lay->addWidget(new RcTestCard([this] { testPrint(); }));
    bool gap = false;
    // The gap of 10 is added once, before the first view still alive, so no empty space remains
    // when all of them are gone. They need show() because rebuild() hid them by taking their
    // parent away.
    for (const QPointer<QWidget>& w : extra_) {
        if (!w) continue;
        if (!gap) rcGap(lay, 10);
        gap = true;
        lay->addWidget(w);
        w->show();
    }
    return box;
}

QWidget* ReceiptPrinterPage::bottomBar() {
    const AppTokens& t = tk(this);
    auto* band = new RcBarBand;
    band->setObjectName(QStringLiteral("receiptBottomBar"));
    auto* outer = new QVBoxLayout(band);
    outer->setContentsMargins(theme::space::xl, theme::space::xxl, theme::space::xl, theme::space::xl);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("receiptBarContent"));
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(theme::space::sm);
    if (!editable()) {
        auto* text = ds::plainLabel(i18n::t(QStringLiteral("receiptNoPerm")), DsType::text(13, {.color = t.muted, .height = 1.35}), true);
        text->setObjectName(QStringLiteral("receiptNoPerm"));
        lay->addWidget(text);
    } else if (dirty()) {
        auto* warn = rcRow(8);
        warn->addWidget(warnDot(7), 0, Qt::AlignVCenter);
        auto* text = ds::plainLabel(i18n::t(QStringLiteral("receiptDirty")), DsType::text(12, {.color = t.warnStrong, .weight = 600}), true);
        text->setObjectName(QStringLiteral("receiptDirty"));
        warn->addWidget(text, 1);
        lay->addLayout(warn);
        auto* row = rcRow(10);
        DsTap cancel;
        // No cancelling while the request runs: the draft has already been sent, and its answer
        // will replace both the base and the draft.
        if (!saving_) cancel = [this] { cancelDraft(); };
        auto* cancelB = new BarButton(i18n::t(QStringLiteral("cancel")), t.text, 16, 18, cancel);
        cancelB->setObjectName(QStringLiteral("receiptCancel"));
        row->addWidget(cancelB, 0, Qt::AlignVCenter);
        auto* save = new DsButton(i18n::t(QStringLiteral("receiptSave")), [this] { saveLayout(draft_); });
        save->setObjectName(QStringLiteral("receiptSaveButton"));
        save->setIcon(QStringLiteral("check"));
        save->setButtonHeight(56);
        save->setExpand(true);
        save->setLoading(saving_);
        row->addWidget(save, 1, Qt::AlignVCenter);
        lay->addLayout(row);
    } else {
        auto* row = rcRow(10);
        row->addWidget(new RcInertSave, 1, Qt::AlignVCenter);
        // Reset is offered only when the shop has a design of its own. The empty layout is sent as
        // null, which saveRun() keeps apart from a layout that happens to have default values.
        if (custom_) {
            DsTap reset;
            if (!saving_) reset = [this] { saveLayout(std::nullopt); };
            auto* resetB = new BarButton(i18n::t(QStringLiteral("receiptReset")), t.accentStrong, 15, 16, reset);
            resetB->setObjectName(QStringLiteral("receiptResetButton"));
            row->addWidget(resetB, 0, Qt::AlignVCenter);
        }
        lay->addLayout(row);
    }
    outer->addWidget(rcCentred(content, 860));
    return band;
}

// ---- Actions -------------------------------------------------------------------

void ReceiptPrinterPage::edit(const ReceiptLayout& next) {
    // Guards the state itself, as a second barrier behind the handlers that are not attached
    // without the right to edit.
    if (!editable()) return;
    draft_ = next;
    saved_ = false;
    rebuild();
}

void ReceiptPrinterPage::editText(const ReceiptLayout& next) {
    // No rebuild() here: it would put a new field in place of the one being typed in and lose its
    // undo history.
    if (!editable()) return;
    draft_ = next;
    saved_ = false;
    // The fields show what was typed: only the picture, the counter and the bar follow.
    refreshLive();
    replaceBar();
    // Needed because only rebuild() compares saved_ with the notice on screen, and it does not run
    // on this path.
    dropNotice();
    placeOverlays();
}

void ReceiptPrinterPage::cancelDraft() {
    // Only the design goes back. Paper and logo were stored when they were changed and are not
    // undone.
    draft_ = base_;
    rebuild();
}

void ReceiptPrinterPage::showSaved() {
    // A second save during the notice starts the 3.2 seconds again instead of being cut short by
    // the first one's timer.
    savedTimer_->stop();
    saved_ = true;
    savedTimer_->start();
    rebuild();
}

void ReceiptPrinterPage::setPaper(int mm) {
    async::detach(setPaperRun(QPointer<ReceiptPrinterPage>(this), mm), QStringLiteral("receipt paper"));
}
void ReceiptPrinterPage::saveLayout(std::optional<ReceiptLayout> layout) {
    async::detach(saveRun(QPointer<ReceiptPrinterPage>(this), std::move(layout)), QStringLiteral("receipt design"));
}
void ReceiptPrinterPage::uploadLogo() {
    async::detach(uploadRun(QPointer<ReceiptPrinterPage>(this)), QStringLiteral("receipt logo upload"));
}
void ReceiptPrinterPage::removeLogo() {
    async::detach(removeRun(QPointer<ReceiptPrinterPage>(this)), QStringLiteral("receipt logo removal"));
}

void ReceiptPrinterPage::testPrint() {
    // Works without the right to edit and while a request runs: it changes nothing.
    async::detach(rcTestPrintRun(receipt_editor::receiptSample(), draft_), QStringLiteral("receipt test print"));
}

QCoro::Task<std::optional<Shop>> ReceiptPrinterPage::send(QPointer<ReceiptPrinterPage> self, ShopCall call, bool logo) {
    // One request at a time, whichever kind. An empty answer stands for a refused start as well as
    // a failure, and the callers stop in both cases without changing the page.
    if (!self || self->saving_ || self->logoBusy_) co_return std::nullopt;
    (logo ? self->logoBusy_ : self->saving_) = true;
    // Draws the controls in their busy state before the wait begins.
    self->rebuild();
    std::optional<Shop> answer;
    std::exception_ptr failure;
    try {
        // The call is started inside the try, so an exception thrown before the first wait is
        // reported like a failed request.
        auto request = call();
        Shop shop = co_await std::move(request);
        answer = shop;
    } catch (...) {
        failure = std::current_exception();
    }
    if (answer) {
        // The next receipt anywhere uses the new design, even when the page has gone.
        PrintPrefs::setFromShop(answer->map());
        // Detached, so the page gets its answer without waiting for the session to reload.
        async::detach(Session::refreshMe(), QStringLiteral("refresh the shop"));
    }
    if (failure) toast::actionFailed(failure);
    // The page may have closed during the wait. If it is still there, the flag is cleared after
    // success and failure alike; a flag left set would block all further requests.
    if (self) {
        (logo ? self->logoBusy_ : self->saving_) = false;
        self->rebuild();
    }
    co_return answer;
}

QCoro::Task<void> ReceiptPrinterPage::setPaperRun(QPointer<ReceiptPrinterPage> self, int mm) {
    // A tap on the width already chosen sends nothing.
    if (!self || mm == self->paper_) co_return;
    ShopCall call = [mm]() -> QCoro::Task<Shop> {
        Json body = Json::object();
        body["receipt_paper_mm"] = mm;
        return Api::updateMe(std::move(body));
    };
    auto sending = send(self, std::move(call), false);
    const std::optional<Shop> answer = co_await std::move(sending);
    if (!answer || !self) co_return;
    // Takes the width from the answer and not from the tap, so the page shows what was stored. The
    // draft is left alone, and unsaved design changes survive a change of paper.
    self->paper_ = int(answer->receiptPaperMm());
    self->showSaved();
}

QCoro::Task<void> ReceiptPrinterPage::saveRun(QPointer<ReceiptPrinterPage> self, std::optional<ReceiptLayout> layout) {
    if (!self) co_return;
    Json body = Json::object();
    // Null removes the shop's own design; the answer then carries no layout, and custom_ becomes
    // false below.
    body["receipt_layout"] = layout ? layout->toJson() : Json(nullptr);
    ShopCall call = [body]() -> QCoro::Task<Shop> { return Api::updateMe(body); };
    auto sending = send(self, std::move(call), false);
    const std::optional<Shop> answer = co_await std::move(sending);
    if (!answer || !self) co_return;
    const std::optional<QString> raw = answer->receiptLayoutRaw();
    // Base and draft both come from the answer, parsed in the same way as in the constructor, so
    // the page continues from what was stored.
    self->base_ = ReceiptLayout::parse(raw.value_or(QString()));
    self->draft_ = self->base_;
    self->custom_ = raw.has_value();
    self->showSaved();
}

QCoro::Task<void> ReceiptPrinterPage::uploadRun(QPointer<ReceiptPrinterPage> self) {
    // Tested before the file dialog opens, so nobody picks a picture that could not be sent.
    // send() tests again, because another request may start while the dialog is open.
    if (!self || self->logoBusy_ || self->saving_) co_return;
    std::optional<QByteArray> bytes;
    std::exception_ptr pickFailure;
    try {
        auto picker = receipt_editor::logoPickerSeam();
        if (picker) {
            auto picking = picker(self);
            bytes = co_await std::move(picking);
        } else {
            auto picking = receipt_editor::pickLogoFile(self);
            bytes = co_await std::move(picking);
        }
    } catch (...) {
        pickFailure = std::current_exception();
    }
    if (pickFailure) {
        toast::actionFailed(pickFailure);
        co_return;
    }
    // Covers both a cancelled choice and a page that closed behind the dialog.
    if (!bytes || !self) co_return;

    receipt_layout::PreparedLogo prepared;
    QString refused;
    try {
        auto prepare = receipt_editor::logoPrepareSeam();
        if (prepare) {
            auto preparing = prepare(*bytes);
            prepared = co_await std::move(preparing);
        } else {
            auto preparing = receipt_layout::prepareReceiptLogo(*bytes);
            prepared = co_await std::move(preparing);
        }
    } catch (const receipt_layout::LogoError& e) {
        // The error's text tells the two messages apart: "decode" means the file is no image, and
        // other reasons are shown as a picture that is too big.
        refused = std::string(e.what()) == "decode" ? QStringLiteral("receiptLogoNotImage") : QStringLiteral("receiptLogoTooBig");
    } catch (...) {
        refused = QStringLiteral("receiptLogoTooBig");
    }
    // The limit is checked once more on the finished data URL, so it also holds for a result that
    // came through a replaced prepare step.
    if (refused.isEmpty() && receipt_editor::logoTooLarge(prepared.dataUrl)) refused = QStringLiteral("receiptLogoTooBig");
    if (!refused.isEmpty()) {
        Toast::error(i18n::t(QStringLiteral("error")), i18n::t(refused));
        co_return;
    }
    if (!self) co_return;
    // The same bytes serve twice: as the body of the upload and, after it succeeds, as the cached
    // picture for the new address.
    const QByteArray png = prepared.bytes;
    ShopCall call = [png]() -> QCoro::Task<Shop> { return Api::uploadReceiptLogo(png); };
    auto sending = send(self, std::move(call), true);
    const std::optional<Shop> answer = co_await std::move(sending);
    if (!answer || !self) co_return;
    const std::optional<QString> url = answer->receiptLogo();
    // The picture shows the new logo without downloading it.
    if (url) ReceiptLogo::put(*url, png);
    self->logo_ = url;
    self->showSaved();
}

QCoro::Task<void> ReceiptPrinterPage::removeRun(QPointer<ReceiptPrinterPage> self) {
    if (!self) co_return;
    ShopCall call = []() -> QCoro::Task<Shop> { return Api::deleteReceiptLogo(); };
    auto sending = send(self, std::move(call), true);
    const std::optional<Shop> answer = co_await std::move(sending);
    if (!answer || !self) co_return;
    // The logo is taken from the answer rather than simply cleared. Once it is empty, the rebuild
    // in showSaved() offers the add button again.
    self->logo_ = answer->receiptLogo();
    self->showSaved();
}
