/*
 * Turns a heard or typed sentence into priced cart lines and lets the cashier drop lines before
 * they go to the cart. Both ways in end in PosVoiceState::parse, which asks the API and stores the
 * answer; the state then emits changed, and PosVoice throws its panel body and result body away
 * and builds them again from the state and from Voice. Nothing in those bodies is updated in
 * place, so what must last lives in the state or in the typing field. The cart is not touched
 * here: the add button closes the route with the items, and showPosVoice hands them to its caller
 * after closing the state and cancelling the microphone.
 */
#include "screens/pos/pos_voice.h"

#include "core/api.h"
#include "core/async.h"
#include "core/carts/carts.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/pos/pos_dialog.h"
#include "screens/pos/pos_ui.h"
#include "screens/pos/pos_views.h"
#include "ui/anim/anim.h"
#include "ui/anim/kf.h"
#include "ui/frames.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace pos_ui;
using namespace std::chrono_literals;

namespace {

QString vtx(const char* uz, const char* ru) { return i18n::tx(QString::fromUtf8(uz), QString::fromUtf8(ru)); }

// Rounds to a whole number before grouping, halves away from zero: 12499.5 is grouped as 12500.
QString voiceGrouped(double v) { return i18n::group(std::round(v)); }

QString voiceQuoted(const QString& s) { return QStringLiteral("\u201C") + s + QStringLiteral("\u201D"); }

// Drops a rebuilt part out of the tree at once and deletes it later: the tap
// that asked for the rebuild may be inside it.
void voiceDrop(QVBoxLayout* lay, QWidget*& body) {
    // Nothing has been built yet on the first call.
    if (!body) return;
    body->hide();
    lay->removeWidget(body);
    body->setParent(nullptr);
    body->deleteLater();
    // body is the caller's own member, so clearing it here keeps it from pointing at a widget
    // about to be deleted.
    body = nullptr;
}

// The typing field inside the dashed outline.
class VoiceDashedField : public QWidget {
public:
    explicit VoiceDashedField(QLineEdit* edit) {
        setFixedHeight(56);
        auto* row = pos_ui::posRow(this, QMargins(16, 0, 16, 0), 0);
        // The layout makes the edit a child of this box, which from then on owns it.
        row->addWidget(edit, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is read at each paint, so a theme change shows with the next repaint.
        pos_ui::Dashed(tk(this).line).paint(p, QSizeF(size()));
    }
};

// The tiles' own scroller: as tall as its tiles while the window has room, so
// that on a short window the tiles scroll and the total and the add button stay in view.
class VoiceTileScroll : public QScrollArea {
public:
    // cap is a function, not a number, because the room in the window changes while the tiles
    // stand; it is asked again for every size hint.
    VoiceTileScroll(QWidget* inner, std::function<int()> cap) : cap_(std::move(cap)) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The tiles follow the viewport's width, so their texts wrap instead of running out to the
        // side, where no scroll bar is shown.
        setWidgetResizable(true);
        setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
        viewport()->setAutoFillBackground(false);
        setWidget(inner);
        // This has to come after setWidget, which turns the inner widget's background filling on.
        inner->setAutoFillBackground(false);
    }
    QSize sizeHint() const override {
        const QSize h = widget()->sizeHint();
        // The tiles' height, cut to the cap but not below the minimum. Tiles of 400 with a cap of
        // 250 give 250; with a cap of 30 they give 80.
        return {h.width(), std::max(std::min(h.height(), cap_ ? cap_() : h.height()), minimumSizeHint().height())};
    }
    // Tiles lower than 80 px ask only for their own height, so a single short tile leaves no empty
    // strip.
    QSize minimumSizeHint() const override { return {0, std::min(widget()->sizeHint().height(), 80)}; }

private:
    std::function<int()> cap_;
};


// A line's title and its "taxminiy" mark: side by side while the name fits on
// one line beside the mark; else the name takes the whole width (up to three
// lines) and the mark goes under it, so a long name is not cut.
class TitleWithMark : public QWidget {
public:
    static constexpr int kGap = 8;
    TitleWithMark(PosLabel* title, QWidget* mark) : title_(title), mark_(mark) {
        title_->setParent(this);
        mark_->setParent(this);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same split and the same 4 px gap as resizeEvent; change the two together, or the
    // children will not fit the height the layout gives.
    int heightForWidth(int w) const override {
        const int markH = mark_->sizeHint().height();
        if (beside(w)) return std::max(title_->heightForWidth(w - kGap - mark_->width()), markH);
        return title_->heightForWidth(w) + 4 + markH;
    }
    QSize sizeHint() const override {
        // This is exactly the width at which beside() still holds, so the preferred form is the
        // single row.
        const int w = title_->sizeHint().width() + kGap + mark_->width();
        return {w, heightForWidth(w)};
    }
    // At the mark's own width the gap alone already breaks the fit, so this is the height of the
    // stacked form.
    QSize minimumSizeHint() const override { return {mark_->width(), heightForWidth(mark_->width())}; }
    bool beside() const { return beside(width()); }

protected:
    // The two children sit in no layout, so this is the one place that positions them.
    void resizeEvent(QResizeEvent*) override {
        const int w = width(), markH = mark_->sizeHint().height();
        if (beside(w)) {
            const int tw = w - kGap - mark_->width(), th = title_->heightForWidth(tw);
            const int rowH = std::max(th, markH);
            // The name gets all the room left of the mark, and the lower of the two is centred on
            // the row. At width 300, with a name of 200 and a mark of 70, the name's box is 222
            // wide and the mark starts at 208, not at 230.
            title_->setGeometry(0, (rowH - th) / 2, tw, th);
            // The mark right after the name, as on one line.
            mark_->setGeometry(std::min(title_->sizeHint().width(), tw) + kGap, (rowH - markH) / 2, mark_->width(), markH);
        } else {
            const int th = title_->heightForWidth(w);
            title_->setGeometry(0, 0, w, th);
            mark_->setGeometry(0, th + 4, mark_->width(), markH);
        }
    }

private:
    // Reads the mark's width(), not its hint, so the mark must have its fixed width before it is
    // handed over, as tile() does. A name of 200 and a mark of 70 need 278: they share a row at
    // 300 and are stacked at 250.
    bool beside(int w) const { return title_->sizeHint().width() + kGap + mark_->width() <= w; }
    PosLabel* title_;
    QWidget* mark_;
};

} // namespace

// ---- the state ---------------------------------------------------------------------------------

PosVoiceState::PosVoiceState(QObject* parent) : QObject(parent) {}

// Lenient by design of its fallbacks: an answer that is no object, or has no "lines", gives an
// empty list rather than an error, and the view then says that nothing was found.
QList<PosVoiceLine> PosVoiceState::read(const Json& answer) {
    QList<PosVoiceLine> out;
    if (!answer.is_object()) return out;
    const auto it = answer.find("lines");
    if (it == answer.end()) return out;
    const Json items = json::asMapList(*it);
    for (const Json& item : items) {
        PosVoiceLine l;
        // A missing key reads as JSON null, so each fallback below covers both an absent and an
        // unusable value.
        auto field = [&item](const char* key) -> const Json& {
            const auto f = item.find(key);
            return f == item.end() ? json::nullValue() : *f;
        };
        l.said = json::asStr(field("said")).value_or(QString());
        l.qty = json::asDouble(field("qty")).value_or(1);
        // An infinite or NaN quantity would spoil every sum it enters, so it counts as one piece,
        // like a missing one.
        if (!std::isfinite(l.qty)) l.qty = 1;
        l.score = json::asDouble(field("score")).value_or(0);
        if (!std::isfinite(l.score)) l.score = 0;
        // Without a product object the line stays unmatched: it is shown, but it has no price and
        // cannot be added.
        if (std::optional<Json> p = json::asMapOrNull(field("product"))) l.product = Product(std::move(*p));
        out << l;
    }
    return out;
}

double PosVoiceState::unitPrice(const PosVoiceLine& l) {
    // The price the cart will charge, the product's own discount taken off.
    return l.product ? carts::productLinePrice(*l.product) : 0;
}

// Left unrounded: 1.5 at 12000 is 18000, and any fraction is kept until it is shown or totalled.
double PosVoiceState::amount(const PosVoiceLine& l) { return l.qty * unitPrice(l); }

// The text is taken by value because the coroutine keeps its own copy across the wait; a reference
// could outlive the caller's string.
QCoro::Task<void> PosVoiceState::parse(QString text) {
    const QString sentence = text.trimmed();
    // One request runs at a time: a sentence that comes while an answer is awaited is not queued,
    // and a blank one is not sent.
    if (sentence.isEmpty() || parsing_ || closed_) co_return;
    began(sentence);
    // The dialog may close and delete the state during the wait, so after it members are reached
    // only through this guarded pointer.
    QPointer<PosVoiceState> self(this);
    try {
        QCoro::Task<Json> asked = Api::parseVoiceCart(sentence);
        const Json answer = co_await std::move(asked);
        if (!self || self->closed_) co_return;
        self->apply(answer);
    } catch (...) {
        // A failure after closing stays silent, since there is no dialog left to report it for.
        if (!self || self->closed_) co_return;
        toast::actionFailed(std::current_exception());
        // Without this reset the check at the top would turn away every later sentence. When the
        // request fails, the lines of the previous answer stay as they were.
        self->parsing_ = false;
        emit self->changed();
    }
}

// Signals before the request goes out, so the spinner shows at once. The old lines are kept, and
// their tiles stay under the spinner until the new answer replaces them.
void PosVoiceState::began(const QString& sentence) {
    parsing_ = true;
    heard_ = sentence;
    emit changed();
}

void PosVoiceState::apply(const Json& answer) {
    lines_ = read(answer);
    // removed_ holds positions in lines_, so it must be emptied with them; otherwise a cross
    // tapped on the last answer would hide a line of this one.
    removed_.clear();
    parsing_ = false;
    emit changed();
}

// Emits nothing: the text comes from the field itself, and writing it back there would move the
// cursor to the end.
void PosVoiceState::setText(const QString& text) { text_ = text; }

// The field is filled first, so the cashier can correct the sentence and press Enter. The parse
// runs detached and reports its own failures.
void PosVoiceState::heardSentence(const QString& text) {
    text_ = text;
    emit textSet(text);
    async::detach(parse(text), QStringLiteral("pos voice: heard"));
}

// index is the place in the whole answer, not among the tiles on screen. The line is only marked,
// so the other indexes stay valid; a wrong or repeated index changes nothing and emits nothing.
void PosVoiceState::remove(int index) {
    if (!lines_ || index < 0 || index >= lines_->size() || removed_.contains(index)) return;
    removed_.insert(index);
    emit changed();
}

// Makes parse refuse new sentences and drop an answer still on its way. No signal is sent, as the
// view is going away.
void PosVoiceState::close() { closed_ = true; }

// Gives each remaining line both its place in the answer and its place among those left. Of four
// lines with number 1 removed, the pairs of index and position are 0/0, 2/1 and 3/2.
QList<PosVoiceState::Kept> PosVoiceState::kept() const {
    QList<Kept> out;
    if (!lines_) return out;
    for (int i = 0; i < lines_->size(); ++i)
        if (!removed_.contains(i)) out << Kept{i, int(out.size()), lines_->at(i)};
    return out;
}

// A line counts only with a product and a quantity above zero. total() repeats this test, and the
// two must agree for the sum to match what is added.
QList<VoiceCartItem> PosVoiceState::addable() const {
    QList<VoiceCartItem> out;
    for (const Kept& k : kept())
        if (k.line.product && k.line.qty > 0) out << VoiceCartItem{*k.line.product, k.line.qty};
    return out;
}

int64_t PosVoiceState::total() const {
    double sum = 0;
    for (const Kept& k : kept())
        if (k.line.product && k.line.qty > 0) sum += amount(k.line);
    // Rounded once, after summing: two lines of 100.5 total 201, though each tile rounds its own
    // amount to 101.
    return int64_t(std::round(sum));
}

QString PosVoiceState::addLabel() const {
    // The number is that of the addable lines, so unmatched tiles on screen are not counted.
    return vtx("Savatga qo'shish", "В корзину") + QStringLiteral(" (") + QString::number(addable().size()) +
           QLatin1Char(')');
}

QString PosVoiceState::countText() const {
    return QString::number(addable().size()) + QLatin1Char(' ') + vtx("xil tovar topildi", "поз. найдено");
}

// Announces the items and returns them, or returns nothing, without a toast, when no line can be
// added. Closing the dialog with them is left to the button's action.
std::optional<QList<VoiceCartItem>> PosVoiceState::add() {
    const QList<VoiceCartItem> items = addable();
    if (items.isEmpty()) return std::nullopt;
    Toast::success(i18n::t(QStringLiteral("voiceAdded")),
                   QString::number(items.size()) + QLatin1Char(' ') + i18n::t(QStringLiteral("itemsShort")));
    return items;
}

// ---- the motion --------------------------------------------------------------------------------

namespace PosKfs {

const KfSpec& vRing() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("vRing");
        k.period = 1800ms;
        k.curve = anim::Curve::easeOut();
        k.scale = KfSpec::Track{{0, 1}, {1, 1.6}};
        k.opacity = KfSpec::Track{{0, 0.55}, {1, 0}};
        return k;
    }();
    return s;
}

const KfSpec& vBar() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("vBar");
        k.period = 1100ms;
        k.curve = anim::Curve::easeInOut();
        k.origin = QPointF(0, 0);
        // Starts and ends at full height, so a bar can enter the cycle at any point and wrap round
        // without a jump.
        k.scaleY = KfSpec::Track{{0, 1}, {0.5, 0.35}, {1, 1}};
        return k;
    }();
    return s;
}

const KfSpec& vIn() {
    static const KfSpec s = [] {
        KfSpec k;
        k.name = QStringLiteral("vIn");
        k.period = 5000ms;
        k.curve = anim::Curve::easeInOut();
        // Still for the first 3.2 of the 5 seconds, at -6 after 3.4 s, back in place at 3.6 s,
        // then at rest until the period ends.
        k.tx = KfSpec::Track{{0, 0}, {0.64, 0}, {0.68, -6}, {0.72, 0}, {1, 0}};
        return k;
    }();
    return s;
}

} // namespace PosKfs

// ---- the orb and the bars ----------------------------------------------------------------------

MicOrb::MicOrb(bool listening, std::function<void()> onTap, int box, QWidget* parent)
    : QWidget(parent), listening_(listening) {
    setObjectName(QStringLiteral("posVoiceOrb"));
    setProperty("listening", listening);
    setFixedSize(box, box);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* face = new QWidget;
    // The face carries only the icon; the disc and the ring are painted by the orb beneath it. The
    // tap takes this square, not the room around it that is kept for the ring.
    face->setFixedSize(kSize, kSize);
    auto* icon = new PosIcon(icons::microphone, 52, Qt::white, 2.2);
    pos_ui::posRow(face)->addWidget(icon, 0, Qt::AlignCenter);
    auto* tap = new PosTap(face, std::move(onTap), 0.94);
    tap->setObjectName(QStringLiteral("posVoiceMic"));
    pos_ui::posRow(this)->addWidget(tap, 0, Qt::AlignCenter);
    if (listening_) {
        // An idle orb gets no loop. It needs none later either, because the panel builds a new orb
        // whenever the voice reports a change.
        ring_ = new anim::Loop(this, PosKfs::vRing().period, [this](double t) {
            const KfFrame f = PosKfs::vRing().at(t);
            ringScale_ = f.scaleX;
            ringOpacity_ = f.opacity;
            update();
        });
    }
}

// Works without an orb, because the voice's change signal makes the panel drop the orb that was
// tapped while this still waits.
QCoro::Task<void> MicOrb::toggle(Voice::OnResult onResult) {
    QCoro::Task<bool> asked = Voice::start(std::move(onResult));
    const bool began = co_await std::move(asked);
    // A start that returns false is reported only if nothing is listening afterwards.
    if (began || Voice::listening()) co_return;
    const std::optional<QString> why = Voice::error();
    // A blank reason counts as none, and the request for microphone access is shown instead.
    Toast::error(why && !why->trimmed().isEmpty() ? *why
                                                  : vtx("Mikrofonga ruxsat bering", "Разрешите доступ к микрофону"));
}

void MicOrb::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const qreal r = kSize / 2.0;
    if (listening_ && ringOpacity_ > 0) {
        p.setOpacity(ringOpacity_);
        p.setPen(QPen(QColor::fromRgba(0xFF3D6BFF), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r * ringScale_, r * ringScale_);
        // Without this the disc would fade along with the ring.
        p.setOpacity(1);
    }
    const QRectF disc(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.setPen(Qt::NoPen);
    if (listening_) {
        QLinearGradient g(disc.topLeft(), disc.bottomRight());
        g.setColorAt(0, QColor::fromRgba(0xFF3D6BFF));
        g.setColorAt(1, QColor::fromRgba(0xFF1546E8));
        p.setBrush(g);
    } else {
        p.setBrush(t.muted);
    }
    p.drawEllipse(disc);
}

// Full heights in pixels. The tallest equals kBarsHeight; a taller bar would be cut by the
// widget's edge.
const int PosVoiceBars::kHeights[kCount] = {18, 34, 52, 40, 60, 30, 46, 22, 38, 16};
// Each bar's delay into the shared cycle; they all differ, so no two bars move together.
const int PosVoiceBars::kOffsetsMs[kCount] = {100, 500, 200, 800, 400, 900, 300, 600, 700, 50};

namespace {
constexpr int kBarWidth = 6, kBarGap = 6, kBarsHeight = 60;
} // namespace

PosVoiceBars::PosVoiceBars(bool listening, QWidget* parent) : QWidget(parent), listening_(listening) {
    setObjectName(QStringLiteral("posVoiceBars"));
    // There is one gap fewer than there are bars: ten bars take 60 + 54 = 114 px.
    setFixedSize(kCount * kBarWidth + (kCount - 1) * kBarGap, kBarsHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    loop_ = new anim::Loop(this, PosKfs::vBar().period, [this](double t) {
        t_ = t;
        update();
    }, listening_);
}

// One loop drives all the bars, each reading it at its own delay. A bar delayed by 500 of 1100 ms
// stands, at t = 0.2, at 0.2 - 0.455 = -0.255, which the floor wraps to 0.745. Idle bars, a
// stopped loop and an index out of range give full height.
double PosVoiceBars::factor(int i) const {
    if (!listening_ || !loop_->running() || i < 0 || i >= kCount) return 1;
    const double period = double(PosKfs::vBar().period.count());
    double local = t_ - kOffsetsMs[i] / period;
    local -= std::floor(local);
    return PosKfs::vBar().at(local).scaleY;
}

void PosVoiceBars::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(listening_ ? t.accent : theme::withOpacity(t.muted, 0.55));
    for (int i = 0; i < kCount; ++i) {
        const qreal h = kHeights[i] * factor(i);
        const qreal x = i * (kBarWidth + kBarGap);
        // A shrinking bar stays centred: 60 px at 0.35 is 21 px, drawn from y = 19.5. The corner
        // radius is half the width, so the ends are round.
        p.drawRoundedRect(QRectF(x, (height() - h) / 2, kBarWidth, h), kBarWidth / 2.0, kBarWidth / 2.0);
    }
}

// ---- the view ----------------------------------------------------------------------------------

PosVoice::PosVoice(PosVoiceState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("posVoiceDialog"));
    // The view owns the state and takes it along when it is deleted, so whoever else needs the
    // state holds a QPointer.
    state_->setParent(this);
    const AppTokens& t = tk();
    auto* col = pos_ui::posColumn(this, {}, 0);

    const QString example = i18n::tx(QStringLiteral("Masalan: \"uch dona non, bitta sut, ikki kilo shakar\""),
                                     QStringLiteral("Например: «три хлеба, одно молоко, два кило сахара»"));
    auto* head = new PosDialogHead(icons::microphone, t.accentSoft, t.accentStrong,
                                   vtx("Ovoz bilan savatga", "Голосом в корзину"), example);
    head->setObjectName(QStringLiteral("posVoiceHead"));
    head_ = head;
    col->addWidget(head);
    col->addSpacing(theme::space::xxl);

    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xxl);

    // The listening panel: its top follows the voice, the field stays.
    auto* panel = new PaintedBox([this](QPainter& p, const QRectF& r) { pos_ui::posFill(p, r, 24, tk(this).surface2); });
    panel->setObjectName(QStringLiteral("posVoicePanel"));
    panel->setFixedWidth(kPanelWidth);
    auto* pc = pos_ui::posColumn(panel, QMargins(20, 8, 20, 16), theme::space::md);
    // Only this holder's content is rebuilt. The field below stands outside it, so its text,
    // cursor and focus survive each change of the voice.
    auto* top = new QWidget;
    panelLay_ = pos_ui::posColumn(top);
    pc->addWidget(top);

    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("posVoiceField"));
    field_->setPlaceholderText(vtx("yoki shu yerga yozing...", "или напишите здесь..."));
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field_->setFont(DsType::font(16, 600));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, t.muted);
    field_->setPalette(pal);
    field_->setText(state_->text());
    // textEdited fires for the user's own typing only, so the setText done for a heard sentence
    // does not come back here.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& s) { state_->setText(s); });
    // The text goes on as typed; parse trims it and ignores a blank line or a second Enter while
    // it is busy.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        async::detach(state_->parse(field_->text()), QStringLiteral("pos voice: parse"));
    });
    connect(state_, &PosVoiceState::textSet, this, [this](const QString& s) { field_->setText(s); });
    auto* dashed = new VoiceDashedField(field_);
    dashed->setObjectName(QStringLiteral("posVoiceFieldBox"));
    pc->addWidget(dashed);
    row->addWidget(panel, 0, Qt::AlignTop);

    auto* results = new QWidget;
    results->setObjectName(QStringLiteral("posVoiceResults"));
    results->setMinimumWidth(360);
    resultLay_ = pos_ui::posColumn(results);
    row->addWidget(results, 1);
    col->addLayout(row);

    // The voice affects only the panel, while a change of state rebuilds both parts, as the panel
    // also shows the sentence last heard. Having this as the context ends the connection to the
    // shared Voice when the view dies.
    connect(&Voice::instance(), &Voice::changed, this, [this] { rebuildPanel(); });
    connect(state_, &PosVoiceState::changed, this, [this] {
        rebuildPanel();
        rebuildResults();
    });
    rebuildPanel();
    rebuildResults();
}

void PosVoice::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The window's height decides the form; it is followed while the dialog is open.
    if (!watched_) {
        // window() gives the real window only once the view stands in it, hence here and not in
        // the constructor. The check keeps a later show from installing the filter again.
        watched_ = window();
        if (watched_ && watched_ != this) watched_->installEventFilter(this);
    }
    fitWindow();
}

bool PosVoice::eventFilter(QObject* o, QEvent* e) {
    if (o == watched_ && e->type() == QEvent::Resize) {
        fitWindow();
        // The form may stay the same while the tiles' cap moves with the window's height, so the
        // layout must be told to ask for the size again. The event itself is passed on.
        if (tiles_) tiles_->updateGeometry();
    }
    return QWidget::eventFilter(o, e);
}

void PosVoice::fitWindow() {
    if (!watched_) return;
    const bool shortWindow = watched_->height() < kShortWindow;
    // Rebuilds only when the height crosses kShortWindow, not at every step of a resize.
    if (shortWindow == compact_) return;
    compact_ = shortWindow;
    rebuildPanel();
    rebuildResults();
}

void PosVoice::rebuildPanel() {
    voiceDrop(panelLay_, panelBody_);
    const AppTokens& t = tk();
    panelBody_ = new QWidget;
    auto* col = pos_ui::posColumn(panelBody_, {}, compact_ ? theme::space::sm : theme::space::base);
    const bool listening = Voice::listening();
    // A result from the microphone can arrive after the dialog and its state are gone.
    QPointer<PosVoiceState> st(state_);
    auto* orb = new MicOrb(listening, [st] {
        async::detach(MicOrb::toggle([st](const QString& text) {
            if (st) st->heardSentence(text);
        }), QStringLiteral("pos voice: microphone"));
    }, compact_ ? kCompactOrbBox : kOrbBox);
    col->addWidget(orb, 0, Qt::AlignHCenter);

    auto* status = new PosLabel(listening ? vtx("Eshityapman...", "Слушаю...") : vtx("Bosing va gapiring", "Нажмите и говорите"),
                                posText(listening ? t.accentStrong : t.text, 17, {.weight = 700}), 1, Qt::AlignCenter);
    status->setObjectName(QStringLiteral("posVoiceStatus"));
    col->addWidget(status);
    col->addWidget(new PosVoiceBars(listening), 0, Qt::AlignHCenter);

    auto* card = new PaintedBox([this](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        pos_ui::posFill(p, r, 16, tt.surface, tt.line, 1);
    });
    card->setObjectName(QStringLiteral("posVoiceHeardCard"));
    auto* cc = pos_ui::posColumn(card, QMargins(14, 10, 14, 12), 4);
    cc->addWidget(new PosLabel(vtx("Eshitildi", "Услышано"), posText(t.muted, 13, {.weight = 700})));
    const QString partial = Voice::partial();
    // Words still being spoken come before the last full sentence; with neither, an ellipsis
    // stands in the card.
    const QString words = !partial.isEmpty() ? partial : state_->heard();
    auto* heard = new PosLabel(words.isEmpty() ? QStringLiteral("…") : voiceQuoted(words),
                               posText(t.text, 15, {.weight = 600}), 3, Qt::AlignLeft | Qt::AlignTop);
    heard->setObjectName(QStringLiteral("posVoiceHeard"));
    cc->addWidget(heard);
    col->addWidget(card);

    panelLay_->addWidget(panelBody_);
    panelBody_->show();
}

QWidget* PosVoice::tile(const PosVoiceState::Kept& k) {
    const AppTokens& t = tk();
    const PosVoiceLine& l = k.line;
    const bool matched = l.product.has_value();
    auto* face = new PaintedBox([this, matched](QPainter& p, const QRectF& r) {
        const AppTokens& tt = tk(this);
        pos_ui::posFill(p, r, 18, matched ? tt.surface2 : tt.badSoft);
    });
    // Named by the place in the answer, so a tile keeps its name when others before it are
    // removed.
    face->setObjectName(QStringLiteral("posVoiceTile-") + QString::number(k.index));
    face->setProperty("matched", matched);
    face->setMinimumHeight(68);
    auto* row = pos_ui::posRow(face, QMargins(12, 10, 10, 10), theme::space::base);

    const QColor badgeFill = matched ? t.accentSoft : theme::withOpacity(t.bad, 0.18);
    const QColor badgeText = matched ? t.accentStrong : t.badStrong;
    auto* badge = new PaintedBox([badgeFill](QPainter& p, const QRectF& r) { pos_ui::posFill(p, r, 14, badgeFill); });
    badge->setFixedSize(48, 44);
    auto* qty = new PosLabel(units::qtyText(l.qty), posText(badgeText, 16, {.weight = 800}), 1, Qt::AlignCenter);
    qty->setObjectName(QStringLiteral("posVoiceQty"));
    pos_ui::posRow(badge, QMargins(2, 0, 2, 0))->addWidget(qty, 1);
    row->addWidget(badge, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* title = new PosLabel(matched ? l.product->name() : vtx("Bunday tovar topilmadi", "Такой товар не найден"),
                               posText(matched ? t.text : t.badStrong, 16, {.weight = 700}), 3);
    title->setObjectName(QStringLiteral("posVoiceTitle"));
    if (!PosVoiceState::guessed(l)) {
        texts->addWidget(title);
    } else {
        const QString word = vtx("taxminiy", "примерно");
        auto* guess = new PaintedBox([this](QPainter& p, const QRectF& r) { pos_ui::posFill(p, r, 8, tk(this).warnSoft); });
        guess->setObjectName(QStringLiteral("posVoiceGuess"));
        auto* gl = new PosLabel(word, posText(t.warnStrong, 12, {.weight = 700}), 1, Qt::AlignCenter);
        pos_ui::posRow(guess, QMargins(8, 2, 8, 2))->addWidget(gl);
        // The label plus the two side margins of 8. It must be set before TitleWithMark is made,
        // which measures with this width.
        guess->setFixedWidth(gl->sizeHint().width() + 16);
        texts->addWidget(new TitleWithMark(title, guess));
    }
    const QString saidPart = vtx("Eshitildi", "Услышано") + QStringLiteral(": ") + voiceQuoted(l.said);
    // A matched line starts with its unit price; an unmatched one shows only the words heard, so
    // the cashier can see what was missed.
    auto* second = new PosLabel(matched ? voiceGrouped(PosVoiceState::unitPrice(l)) + QStringLiteral(" · ") + saidPart : saidPart,
                                posText(matched ? t.muted : t.badStrong, 13), 2);
    second->setObjectName(QStringLiteral("posVoiceSecond"));
    texts->addWidget(second);
    row->addLayout(texts, 1);

    auto* amount = new PosLabel(matched ? voiceGrouped(PosVoiceState::amount(l)) : QStringLiteral("—"),
                                posText(matched ? t.text : t.badStrong, 16, {.weight = 800}), 1,
                                Qt::AlignRight | Qt::AlignVCenter);
    amount->setObjectName(QStringLiteral("posVoiceAmount"));
    // Keeps the layout from squeezing the amount; a long name wraps instead.
    amount->setMinimumWidth(amount->sizeHint().width());
    row->addWidget(amount, 0, Qt::AlignVCenter);

    QPointer<PosVoiceState> st(state_);
    const int index = k.index;
    auto* crossFace = new QWidget;
    crossFace->setFixedSize(36, 36);
    pos_ui::posRow(crossFace)->addWidget(new PosIcon(icons::close, 20, t.muted), 0, Qt::AlignCenter);
    // remove() makes the view rebuild its results, this tile and cross included, while the tap is
    // still running; the late deletion in voiceDrop is what allows that. The index is copied
    // because k does not outlive the build.
    auto* cross = new PosTap(crossFace, [st, index] { if (st) st->remove(index); }, 0.94);
    cross->setObjectName(QStringLiteral("posVoiceRemove-") + QString::number(index));
    row->addWidget(cross, 0, Qt::AlignVCenter);

    if (!matched && k.position < 5) return new Kf(PosKfs::vIn(), face);
    return face;
}

void PosVoice::rebuildResults() {
    voiceDrop(resultLay_, resultBody_);
    // The old scroller went with the dropped body, and a window resize would otherwise reach it
    // after its deletion.
    tiles_ = nullptr;
    const AppTokens& t = tk();
    resultBody_ = new QWidget;
    auto* col = pos_ui::posColumn(resultBody_, {}, theme::space::md);
    const QList<PosVoiceState::Kept> kept = state_->kept();

    auto centred = [&](QWidget* w, const QString& name) {
        auto* box = new QWidget;
        box->setObjectName(name);
        // With tiles below, the message or spinner is a 56 px strip; alone it takes 200 px, or 120
        // in the short form.
        box->setMinimumHeight(kept.isEmpty() ? (compact_ ? 120 : 200) : 56);
        pos_ui::posColumn(box)->addWidget(w, 0, Qt::AlignCenter);
        col->addWidget(box);
    };
    // The order matters: waiting comes first, then no answer so far, then an answer with no line
    // left, whether it came empty or all its lines were removed.
    if (state_->parsing()) {
        centred(new PosSpinner(36, 3.2, t.accent), QStringLiteral("posVoiceParsing"));
    } else if (!state_->lines()) {
        auto* hint = new PosLabel(vtx("Aytilgan tovarlar shu yerda paydo bo‘ladi", "Названные товары появятся здесь"),
                                  posText(t.muted, 16, {.weight = 600}), 2, Qt::AlignCenter);
        hint->setObjectName(QStringLiteral("posVoiceHint"));
        centred(hint, QStringLiteral("posVoiceHintBox"));
    } else if (kept.isEmpty()) {
        auto* none = new PosLabel(i18n::t(QStringLiteral("voiceNothing")), posText(t.muted, 16, {.weight = 600}), 2,
                                  Qt::AlignCenter);
        none->setObjectName(QStringLiteral("posVoiceNothing"));
        centred(none, QStringLiteral("posVoiceNothingBox"));
    }
    auto* tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("posVoiceTiles"));
    auto* tc = pos_ui::posColumn(tiles, {}, theme::space::md);
    for (const PosVoiceState::Kept& k : kept) tc->addWidget(tile(k));
    tc->addStretch(1);
    if (!kept.isEmpty()) {
        // What the window leaves the tiles under the head, above the total and the button.
        QPointer<PosVoice> self(this);
        auto cap = [self]() -> int {
            // Until the view has been shown there is no window to measure, so the tiles are not
            // capped. The pointer is guarded because a dropped body has no parent and may outlive
            // the view for a moment.
            if (!self || !self->watched_ || !self->head_) return QWIDGETSIZE_MAX;
            // The 60 is the height given to the add button below; change them together.
            const int below = 2 * theme::space::md + theme::space::xxs + 28 + 60 + 4;
            return self->watched_->height() - pos_dialog::kRoom - 2 * pos_dialog::kInner -
                   self->head_->sizeHint().height() - theme::space::xxl - below;
        };
        tiles_ = new VoiceTileScroll(tiles, cap);
        col->addWidget(tiles_, 1);
    }
    else {
        // The holder was never put into a layout and has no parent, so it must be deleted by hand.
        delete tiles;
        col->addStretch(1);
    }

    auto* summary = new QHBoxLayout;
    summary->setSpacing(theme::space::base);
    auto* count = new PosLabel(state_->countText(), posText(t.muted, 15, {.weight = 700}));
    count->setObjectName(QStringLiteral("posVoiceCount"));
    summary->addWidget(count, 1);
    auto* total = new PosLabel(voiceGrouped(double(state_->total())) + QLatin1Char(' ') + vtx("so'm", "сум"),
                               posText(t.text, 20, {.weight = 800}), 1, Qt::AlignRight | Qt::AlignVCenter);
    total->setObjectName(QStringLiteral("posVoiceTotal"));
    total->setMinimumWidth(total->sizeHint().width());
    summary->addWidget(total);
    col->addSpacing(theme::space::xxs);
    col->addLayout(summary);

    QPointer<PosVoice> self(this);
    // Stays empty when nothing can be added, which leaves the button without a tap.
    DsTap onAdd;
    if (!state_->addable().isEmpty())
        onAdd = [self] {
            if (!self) return;
            const std::optional<QList<VoiceCartItem>> items = self->state_->add();
            if (!items) return;
            // Closes the very route this view stands in, with the list as its result. The type in
            // the QVariant must stay the one showPosVoice asks the dialog for.
            if (Navigator* nav = Navigator::of(self))
                if (Route* r = nav->routeOf(self)) nav->close(r, QVariant::fromValue(*items));
        };
    auto* add = new PosButton({.label = state_->addLabel(), .icon = icons::plus, .onTap = onAdd, .height = 60,
                               .fontSize = 18, .primary = true});
    add->setObjectName(QStringLiteral("posVoiceAdd"));
    col->addWidget(add);

    resultLay_->addWidget(resultBody_);
    resultBody_->show();
}

namespace pos_voice {

// Ends with the chosen items, or with nothing when the dialog was closed without adding.
QCoro::Task<std::optional<QList<VoiceCartItem>>> showPosVoice(QWidget* context) {
    // Shared between this coroutine and the builder, which creates the state. The QPointer inside
    // turns null if the view has already deleted the state by the time the dialog's result
    // arrives.
    auto made = std::make_shared<QPointer<PosVoiceState>>();
    auto build = [made](QWidget*) -> QWidget* {
        auto* state = new PosVoiceState;
        *made = state;
        return new PosVoice(state);
    };
    QCoro::Task<std::optional<QList<VoiceCartItem>>> shown =
        pos_dialog::showPosDialog<QList<VoiceCartItem>>(context, build, PosVoice::kWidth);
    std::optional<QList<VoiceCartItem>> items = co_await std::move(shown);
    // However it closed: an answer still coming is dropped and the microphone let go.
    if (*made) (*made)->close();
    // Runs after the state is closed, so a last result set free by the cancel starts no new
    // request. It is awaited, so the caller goes on only when the cancel is done.
    QCoro::Task<void> cancelled = Voice::cancel();
    co_await std::move(cancelled);
    co_return items;
}

} // namespace pos_voice
