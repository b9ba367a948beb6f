/*
 * Builds the palette's item list, filters it, draws it as a floating card and opens the entry
 * picked. run() puts a CommandPalette on a navigator and waits for its route to close; the route's
 * result is an index into the full item list, or an invalid QVariant when nothing was picked. The
 * search field keeps the focus throughout: its event filter turns arrows, Enter and Escape into
 * moves of the selection, while PaletteList paints the rows and reports hover and clicks by
 * callback. File-level flags admit one palette at a time, so the flag must be cleared before the
 * picked entry runs.
 */
#include "shell/command_palette.h"

#include "core/async.h"
#include "core/i18n.h"
#include "ui/anim/anim.h"
#include "ui/anim/decor_paint.h"
#include "ui/anim/kf.h"
#include "ui/glyph.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace command_palette {
namespace {
// Set by run() once it has a navigator and cleared when that palette's route closes;
// showCommandPalette() does nothing while it is set.
bool open_ = false;
int opened_ = 0;
// Which opening the flag belongs to: a palette whose window went away hears
// its close later, and must not clear the flag of a newer one.
int generation_ = 0;
} // namespace

QList<PaletteItem> paletteItems() {
    QList<PaletteItem> out;
    for (const MenuGroup& g : menu_screen::menuGroups())
        for (const MenuEntry& e : g.visible()) out << PaletteItem{g.title, e};
    return out;
}

// The result holds ascending indices into items, not copies, so a match can be traced back to its
// entry. A query that hits a group title keeps all entries of that group, and a blank one keeps
// everything.
QList<int> matchesOf(const QList<PaletteItem>& items, const QString& query) {
    const QString q = query.trimmed().toLower();
    QList<int> out;
    for (int i = 0; i < items.size(); ++i)
        if (q.isEmpty() || items[i].entry.label.toLower().contains(q) || items[i].group.toLower().contains(q)) out << i;
    return out;
}

// Moves the offset by the least that shows the whole row. With a 412-pixel viewport at offset 0,
// row 10 spans 480 to 528, so the result is 528 - 412 = 116, capped at maxOffset; row 3 ends at
// 192 and leaves the offset alone.
int scrollFor(int index, int offset, int viewport, int maxOffset) {
    const int top = index * kRowHeight;
    const int bottom = top + kRowHeight;
    if (top < offset) return top;
    if (bottom > offset + viewport) return std::clamp(bottom - viewport, 0, qMax(0, maxOffset));
    return offset;
}

} // namespace command_palette

namespace {

constexpr int kPaletteMaxWidth = 600;
// Limits the card alone; the shadow's room around it comes on top.
constexpr int kPaletteMaxHeight = 520;
// The top row and footer heights are used three times: to fix the widgets, in sizeHint() and in
// the list's height limit. The three must agree or the card's hint no longer fits its content.
constexpr int kPaletteTopRow = 58;
constexpr int kPaletteFooter = 42;
constexpr int kPaletteListPad = 6;

QFont paletteCapFont() { return DsType::text(12, {.weight = 600}).font; }

// Room for the text plus 6 pixels on each side and 3 above and below. The cap widgets and the cap
// painted in the selected row both take their size from here, so they match.
QSizeF paletteCapSize(const QString& text) {
    const QFontMetricsF fm(paletteCapFont());
    return {fm.horizontalAdvance(text) + 12, fm.height() + 6};
}

// A key cap: the text on the surface2 colour, a 1-px line border, radius 6.
void paintPaletteCap(QPainter& p, const QRectF& box, const QString& text, const AppTokens& t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.surface2);
    // The half-pixel inset centres the 1-pixel pen on pixel centres, so the border stays sharp and
    // inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::sm, theme::radius::sm);
    p.setFont(paletteCapFont());
    p.setPen(t.muted);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

class PaletteCap : public QWidget {
public:
    PaletteCap(const QString& text, QWidget* parent = nullptr) : QWidget(parent), text_(text) {
        setObjectName(QStringLiteral("paletteCap"));
        setAccessibleName(text);
        // toSize() rounds to the nearest pixel and may round down, as 30.4 to 30; the extra pixel
        // keeps the text and border from being cut.
        setFixedSize(paletteCapSize(text).toSize() + QSize(1, 1));
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintPaletteCap(p, QRectF(rect()), text_, tk(this));
    }

private:
    QString text_;
};

QWidget* paletteDivider(QWidget* parent) {
    auto* d = new QWidget(parent);
    d->setFixedHeight(1);
    d->setAutoFillBackground(true);
    QPalette pal = d->palette();
    pal.setColor(QPalette::Window, tk().line);
    d->setPalette(pal);
    return d;
}

QLabel* paletteText(const QString& text, QWidget* parent) {
    return ds::plainLabel(text, DsType::text(12, {.color = tk().muted}), false, parent);
}

// Cubic ease-out on a clamped input: fast at first, slow at the end. Halfway through, 0.5 gives 1
// - 0.125 = 0.875.
double paletteEase(double v) { return 1.0 - std::pow(1.0 - std::clamp(v, 0.0, 1.0), 3.0); }

} // namespace

// ---- PaletteList ------------------------------------------------------------------

PaletteList::PaletteList(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("paletteList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, moves arrive only while a button is held, and hovering would not select.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(command_palette::kRowHeight);
    // The bottom margin is taken from the viewport, not the rows; refilter() adds the same amount
    // to the list's height so that a short list needs no scrolling.
    setViewportMargins(8, 0, 8, kPaletteListPad);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

void PaletteList::setRows(QList<command_palette::PaletteItem> rows, int selected) {
    rows_ = std::move(rows);
    selected_ = selected;
    syncBar();
    viewport()->update();
}

void PaletteList::setSelected(int i) {
    if (i == selected_) return;
    selected_ = i;
    viewport()->update();
}

// Looks at the row above in the filtered list, so a group whose first entry was filtered out still
// gets its title on the first entry that remains. The selected row shows its title even in the
// middle of a group.
bool PaletteList::groupShown(int row) const {
    if (row < 0 || row >= rows_.size()) return false;
    return row == selected_ || row == 0 || rows_[row - 1].group != rows_[row].group;
}

int PaletteList::offset() const { return verticalScrollBar()->value(); }
void PaletteList::setOffset(int y) { verticalScrollBar()->setValue(y); }

// Has to run whenever the row count or the viewport height changes, since the range depends on
// both. Twenty rows are 960 pixels; in a 412-pixel viewport the largest offset is 548. A list that
// fits gets the range 0 to 0.
void PaletteList::syncBar() {
    const int content = int(rows_.size()) * command_palette::kRowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
}

void PaletteList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    syncBar();
}

// Takes a y in viewport coordinates and returns -1 above the viewport or past the last row. At
// offset 96, y = 100 gives 196 / 48, which is row 4.
int PaletteList::rowAt(int y) const {
    const int r = (y + offset()) / command_palette::kRowHeight;
    return (y < 0 || r >= rows_.size()) ? -1 : r;
}

void PaletteList::mouseMoveEvent(QMouseEvent* e) {
    const int r = rowAt(int(e->position().y()));
    // Reports only a change of row, so moves within the selected row cause no repaint. Scrolling
    // by keyboard under a resting pointer does not take the selection back.
    if (r >= 0 && r != selected_ && onHover) onHover(r);
    QAbstractScrollArea::mouseMoveEvent(e);
}

void PaletteList::mouseReleaseEvent(QMouseEvent* e) {
    const int r = rowAt(int(e->position().y()));
    if (e->button() == Qt::LeftButton && r >= 0 && onOpen) {
        onOpen(r);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void PaletteList::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int h = command_palette::kRowHeight;
    // Painting starts at the row that holds the offset, perhaps cut at the top, and stops at the
    // first row below the viewport, so the cost does not grow with the list.
    const int first = offset() / h;
    const QFont groupFont = DsType::text(12, {.weight = 600}).font;
    const QFont labelFont = DsType::text(15, {.weight = 500}).font;
    const QFont selectedFont = DsType::text(15, {.weight = 700}).font;
    for (int r = first; r < rows_.size(); ++r) {
        const QRectF row(0, r * h - offset(), viewport()->width(), h);
        if (row.top() > viewport()->height()) break;
        const bool sel = r == selected_;
        if (sel) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accentSoft);
            p.drawRoundedRect(row, theme::radius::xl, theme::radius::xl);
        }
        const MenuEntry& e = rows_[r].entry;
        glyph::paintIcon(p, QRectF(row.left() + 12, row.top(), 24, h), glyph::glyphIcon(e.glyph), 20,
                         sel ? t.accentStrong : t.muted);
        // Tracks the free right edge: the Enter cap and then the group title each move it left,
        // and the label is elided to what remains. The order of these blocks therefore sets their
        // order on screen, from the right.
        qreal right = row.right() - 12;
        if (sel) {
            const QSizeF cs = paletteCapSize(QStringLiteral("↵"));
            paintPaletteCap(p, QRectF(right - cs.width(), row.center().y() - cs.height() / 2, cs.width(), cs.height()),
                     QStringLiteral("↵"), t);
            right -= cs.width() + 10;
        }
        if (groupShown(r)) {
            const QFontMetricsF fm(groupFont);
            // A long group title is held to a third of the row so that the label keeps its space.
            const QString g = fm.elidedText(rows_[r].group, Qt::ElideRight, row.width() / 3);
            const qreal gw = fm.horizontalAdvance(g);
            p.setFont(groupFont);
            p.setPen(t.muted);
            p.drawText(QRectF(right - gw, row.top(), gw + 1, h), Qt::AlignVCenter | Qt::AlignRight, g);
            right -= gw + 12;
        }
        const QFont& font = sel ? selectedFont : labelFont;
        const QFontMetricsF lm(font);
        const qreal left = row.left() + 48;
        p.setFont(font);
        p.setPen(t.text);
        p.drawText(QRectF(left, row.top(), qMax<qreal>(0, right - left), h), Qt::AlignVCenter | Qt::AlignLeft,
                   lm.elidedText(e.label, Qt::ElideRight, qMax<qreal>(0, right - left)));
    }
}

// ---- CommandPalette ---------------------------------------------------------------

CommandPalette::CommandPalette(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("commandPalette"));
    // Filled once and not changed afterwards: found_ and chosen_ hold indices into this list, and
    // run() resolves the result against its own copy of it.
    all_ = command_palette::paletteItems();
    const AppTokens& t = tk();
    auto* col = new QVBoxLayout(this);
    const int m = kShadowRoom;
    col->setContentsMargins(m, m, m, m);
    col->setSpacing(0);

    auto* top = new QWidget(this);
    top->setFixedHeight(kPaletteTopRow);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(theme::space::xl, 0, theme::space::lg, 0);
    topRow->setSpacing(theme::space::base);
    topRow->addWidget(new Glyph(QStringLiteral("search"), 22, t.muted, top));
    field_ = new QLineEdit(top);
    field_->setObjectName(QStringLiteral("paletteField"));
    field_->setFrame(false);
    // The application's field frame would draw a box inside the card's top row.
    field_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    // It searches the menu's sections only: the hint promises nothing more.
    field_->setPlaceholderText(i18n::tx(QStringLiteral("Bo'lim qidirish"), QStringLiteral("Поиск раздела")));
    DsType::text(17, {.color = t.text}).applyTo(field_);
    QPalette fp = field_->palette();
    fp.setColor(QPalette::Base, Qt::transparent);
    fp.setColor(QPalette::Text, t.text);
    fp.setColor(QPalette::PlaceholderText, t.muted);
    field_->setPalette(fp);
    // The field keeps the focus while the list is driven from the keyboard, so the keys for the
    // list are caught here before the field sees them.
    field_->installEventFilter(this);
    topRow->addWidget(field_, 1);
    topRow->addWidget(new PaletteCap(QStringLiteral("Esc"), top));
    col->addWidget(top);
    col->addWidget(paletteDivider(this));

    list_ = new PaletteList(this);
    // No scrolling is needed here, unlike after an arrow key: the row under the pointer is already
    // in view.
    list_->onHover = [this](int r) {
        selected_ = r;
        list_->setSelected(r);
    };
    list_->onOpen = [this](int r) { _open(r); };
    col->addWidget(list_);
    empty_ = new QLabel(i18n::tx(QStringLiteral("Hech narsa topilmadi"), QStringLiteral("Ничего не найдено")), this);
    empty_->setObjectName(QStringLiteral("paletteEmpty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFixedHeight(88);
    DsType::text(14, {.color = t.muted}).applyTo(empty_);
    col->addWidget(empty_);
    col->addWidget(paletteDivider(this));

    auto* foot = new QWidget(this);
    foot->setFixedHeight(kPaletteFooter);
    auto* footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(theme::space::xl, 0, theme::space::lg, 0);
    footRow->setSpacing(theme::space::xs);
    footRow->addWidget(new PaletteCap(QStringLiteral("↑↓"), foot));
    footRow->addWidget(paletteText(i18n::tx(QStringLiteral("tanlash"), QStringLiteral("выбор")), foot));
    footRow->addSpacing(theme::space::base);
    footRow->addWidget(new PaletteCap(QStringLiteral("↵"), foot));
    footRow->addWidget(paletteText(i18n::tx(QStringLiteral("ochish"), QStringLiteral("открыть")), foot));
    footRow->addStretch(1);
    footRow->addWidget(new PaletteCap(QStringLiteral("Ctrl K"), foot));
    col->addWidget(foot);

    connect(field_, &QLineEdit::textChanged, this, [this] {
        // Reset before refilter(), which hands the selection to the list, so each edit starts
        // again at the best known place, the first match.
        selected_ = 0;
        refilter();
    });
    refilter();
    field_->setFocus();
}

// Asks for the label's own hidden flag, not isVisible(), which would also be false while the
// palette itself is not on screen.
bool CommandPalette::noMatchShown() const { return !empty_->isHidden(); }

QRect CommandPalette::cardRect() const { return rect().marginsRemoved(QMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom)); }

// Adds up the fixed heights by hand, the two 1-pixel dividers included, and so changes with the
// number of matches. placePalette() works from this size.
QSize CommandPalette::sizeHint() const {
    const int listH = found_.isEmpty() ? empty_->height() : list_->height();
    return {kPaletteMaxWidth + 2 * kShadowRoom, kPaletteTopRow + 1 + listH + 1 + kPaletteFooter + 2 * kShadowRoom};
}

// Recomputes the matches and fits the card to them. The list or the empty label is shown, not
// both, and the navigator is asked to lay out again last, when the new heights are set. In the
// constructor there may be no navigator yet, hence the check.
void CommandPalette::refilter() {
    found_ = command_palette::matchesOf(all_, field_->text());
    // 520 - 58 - 42 - 2 leaves 418 pixels, the 2 being the dividers. Eight rows need 390 and fit;
    // nine would need 438, so the list stays at 418 and scrolls.
    const int maxList = kPaletteMaxHeight - kPaletteTopRow - kPaletteFooter - 2;
    list_->setFixedHeight(qMin(int(found_.size()) * command_palette::kRowHeight + kPaletteListPad, maxList));
    list_->setVisible(!found_.isEmpty());
    empty_->setVisible(found_.isEmpty());
    sync();
    list_->setOffset(0);
    if (Navigator* n = Navigator::of(this)) n->relayout();
}

void CommandPalette::sync() {
    // A shorter result may leave the selection past the end; it moves to the last match, or to 0
    // when there is none.
    if (selected_ >= found_.size()) selected_ = found_.isEmpty() ? 0 : int(found_.size()) - 1;
    QList<command_palette::PaletteItem> rows;
    for (int i : found_) rows << all_[i];
    list_->setRows(rows, selected_);
}

void CommandPalette::ensureVisible() {
    auto* bar = list_->verticalScrollBar();
    const int viewport = list_->viewport()->height();
    list_->setOffset(command_palette::scrollFor(selected_, bar->value(), viewport, bar->maximum()));
}

// Returns true for keys it consumes, which keeps them from the field; all others return false and
// go on to edit the text. Arrows and Enter are consumed even with no matches.
bool CommandPalette::_key(QKeyEvent* e) {
    const int k = e->key();
    if (k == Qt::Key_Down || k == Qt::Key_Up) {
        const int n = int(found_.size());
        if (n == 0) return true;
        // Wraps at both ends. The extra + n is needed because % keeps the sign in C++: Up from row
        // 0 of 5 gives -1, then 4.
        selected_ = ((selected_ + (k == Qt::Key_Down ? 1 : -1)) % n + n) % n;
        list_->setSelected(selected_);
        ensureVisible();
        return true;
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        if (!found_.isEmpty()) _open(std::clamp(selected_, 0, int(found_.size()) - 1));
        return true;
    }
    if (k == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* e) {
    if (watched == field_ && e->type() == QEvent::KeyPress) return _key(static_cast<QKeyEvent*>(e));
    // Escape must reach the field's handler, not a shortcut of the window.
    if (watched == field_ && e->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which then
        // reaches _key(). Enter and Return are claimed the same way as Escape.
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) {
            e->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Translates a row of the filtered list into an index of all_, which is what close() passes on. It
// must be set before close().
void CommandPalette::_open(int foundIndex) {
    if (foundIndex < 0 || foundIndex >= found_.size()) return;
    chosen_ = found_[foundIndex];
    close();
}

// The closing half of the transition: the route is gone at once (so the chosen
// entry runs right after), and a picture of the scrim and the card fades and
// shrinks over it, taking no input.
namespace {
class PaletteFadeOut : public QWidget {
public:
    PaletteFadeOut(QWidget* over, const QPixmap& card, const QRect& cardAt, const QColor& scrim)
        : QWidget(over), card_(card), at_(cardAt), scrim_(scrim) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(over->rect());
        show();
        raise();
        auto* run = new decor::OneShot(160ms, [this](double v) {
            v_ = v;
            update();
            if (v >= 1.0) deleteLater();
        }, this);
        run->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Equals 1 - v³, so the picture starts at full strength, fades slowly at first and
        // vanishes at the end, while the scale goes from 1 to 0.97.
        const double e = paletteEase(1.0 - v_);
        QPainter p(this);
        p.setOpacity(e);
        p.fillRect(rect(), scrim_);
        const double s = 0.97 + 0.03 * e;
        const QPointF c = QRectF(at_).center();
        p.translate(c);
        p.scale(s, s);
        p.translate(-c);
        p.drawPixmap(at_.topLeft(), card_);
    }

private:
    QPixmap card_;
    QRect at_;
    QColor scrim_;
    double v_ = 0;
};
} // namespace

// Shared end of Escape and of a pick. A palette whose route is missing or already closed is left
// alone, so a second call has no effect.
void CommandPalette::close() {
    Navigator* n = Navigator::of(this);
    Route* r = n ? n->routeOf(this) : nullptr;
    if (!r || !r->isOpen()) return;
    // The picture is taken before the route closes, while the panel can still be painted. Its
    // parent is the navigator, so it outlives the panel, and it deletes itself when its run ends.
    if (!anim::reduceMotion(this) && isVisible())
        new PaletteFadeOut(n, grab(), QRect(mapTo(n, QPoint(0, 0)), size()), tk(this).scrim);
    // An invalid QVariant tells run() that nothing was chosen; index 0 is a valid choice and stays
    // distinct from it.
    n->close(r, chosen_ ? QVariant(*chosen_) : QVariant());
}

void CommandPalette::enter() {
    if (anim::reduceMotion(this)) return;
    auto* effect = new KfEffect(this);
    setGraphicsEffect(effect);
    QPointer<CommandPalette> self(this);
    entrance_ = new decor::OneShot(160ms, [self, effect](double v) {
        if (!self) return;
        const double e = paletteEase(v);
        if (v >= 1.0) {
            // Removing the effect also deletes it, so this last step returns before the code below
            // could use the pointer.
            self->setGraphicsEffect(nullptr);
            return;
        }
        const QPointF c = QRectF(self->rect()).center();
        const double s = 0.97 + 0.03 * e;
        QTransform tr;
        tr.translate(c.x(), c.y());
        tr.scale(s, s);
        // Shifting to the centre, scaling and shifting back makes the card grow from its middle,
        // not from its top left corner.
        tr.translate(-c.x(), -c.y());
        effect->set(KfLayers{.transform = true, .opacity = true}, tr, 0, e);
    }, this);
    entrance_->start();
}

void CommandPalette::paintEvent(QPaintEvent*) {
    const AppTokens& t = tk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    QPainterPath shape;
    // The shadow is the card's shape moved down 10 pixels and blurred; kShadowRoom leaves space
    // for both, as a widget cannot paint outside its own rectangle.
    shape.addRoundedRect(card.translated(0, 10), theme::radius::x4l, theme::radius::x4l);
    decor::fillBlurred(p, shape, QColor(0, 0, 0, int(0.38 * 255)), 10, QRectF(rect()));
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawRoundedRect(card, theme::radius::x4l, theme::radius::x4l);
}

// ---- opening ----------------------------------------------------------------------

namespace command_palette {
namespace {

// Returns the panel's rectangle, shadow room included, while the limits apply to the card. In an
// area 900 high a 520-pixel card leaves 380 free, so its top is at 380 * 0.45 / 2 = 85 and the
// panel's at 57. A shorter card leaves more free height and sits lower.
QRect placePalette(const QSize& area, QWidget* panel) {
    const int room = CommandPalette::kShadowRoom;
    const QSize hint = panel->sizeHint();
    const int w = qMin(hint.width(), area.width());
    const int cardH = qMin(hint.height() - 2 * room, qMin(kPaletteMaxHeight, area.height() - 2 * room));
    const int free = qMax(0, area.height() - cardH);
    const int top = int(free * (1 - 0.55) / 2) - room;
    return QRect((area.width() - w) / 2, top, w, cardH + 2 * room);
}

QCoro::Task<void> run(QPointer<QWidget> context) {
    // The root navigator comes first and the context's own is the fallback. With neither, the task
    // ends before it touches the flag or the counter.
    Navigator* nav = toast::navigatorKey().currentState();
    if (!nav && context) nav = Navigator::of(context);
    if (!nav) co_return;
    open_ = true;
    ++opened_;
    const int gen = ++generation_;
    std::optional<MenuEntry> entry;
    try {
        auto* panel = new CommandPalette;
        // The panel goes with its route: keep the items it offers.
        const QList<PaletteItem> items = panel->items();
        ModalOpts opts;
        opts.name = QStringLiteral("commandPalette");
        opts.barrier = tk().scrim;
        opts.dismissible = false;
        opts.place = &placePalette;
        Route* r = nav->openModal(panel, std::move(opts));
        r->widget()->setAccessibleName(QStringLiteral("palette"));
        panel->enter();
        // The constructor asked for the focus before the panel was placed in a route, so it is
        // asked for again here.
        panel->field()->setFocus();
        // The awaiter is given a raw pointer; this shared pointer lives in the coroutine's frame
        // and keeps the state alive until the wait is over.
        std::shared_ptr<RouteState> st = r->state();
        RouteAwaiter closed{st.get()};
        const QVariant v = co_await closed;
        if (v.isValid()) {
            const int i = v.toInt();
            if (i >= 0 && i < items.size()) entry = items[i].entry;
        }
    } catch (...) {
        if (gen == generation_) open_ = false;
        throw;
    }
    // A changed generation means reset() ran in the meantime: the flag is no longer this palette's
    // to clear, and its pick is dropped.
    if (gen != generation_) co_return;
    // Cleared before the entry runs, so an entry may itself open the palette. The context is
    // tracked by a QPointer and arrives as null if that widget was destroyed meanwhile.
    open_ = false;
    if (entry && entry->open) entry->open(context.data());
}

} // namespace

void showCommandPalette(QWidget* context) {
    if (open_) return;
    async::detach(run(QPointer<QWidget>(context)), QStringLiteral("command palette"));
}
bool isOpen() { return open_; }
int openedCount() { return opened_; }
void reset() {
    open_ = false;
    opened_ = 0;
    // Cuts off a palette that is still waiting, so its late close neither clears a newer flag nor
    // runs an entry.
    ++generation_;
}

} // namespace command_palette
