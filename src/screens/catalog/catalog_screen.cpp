/*
 * Shows the product catalogue: sections, sub-sections and a text search, with a tap on a product
 * opening it for intake. The state object holds the choice and the text; every change goes through
 * one delayed, numbered search, and its changed signal makes the screen rebuild its content from
 * scratch. The screen keeps no copy of the data: it reads the state, builds tiles, chips, rows or
 * cards, and their taps call back into the state. The same state drives a narrow, single-column
 * layout and a wide one with a category list beside a product grid.
 */
#include "screens/catalog/catalog_screen.h"
#include "core/monogram.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/units.h"
#include "screens/catalog/product_art.h"
#include "shell/nav.h"
#include "ui/anim/kf.h"
#include "ui/common_views.h"
#include "ui/ds_controls.h"
#include "ui/ds_labels.h"
#include "ui/glyph.h"
#include "ui/image_cache.h"
#include "ui/inputs/fields.h"
#include "ui/navigator.h"
#include "ui/plain_label.h"
#include "ui/scanner/scan_barcode.h"
#include "ui/theme.h"
#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace catalog_screen {

QString _volumeText(const CatalogProduct& p) {
    const std::optional<double> v = p.volumeValue();
    const std::optional<QString> u = p.volumeUnit();
    if (!v || !u || u->isEmpty() || !std::isfinite(*v)) return {};
    const double r = std::round(*v * 100) / 100;
    QString number;
    // Whole numbers go through an integer so that no exponent or decimal point appears. The bound
    // of 1e15 keeps the cast well inside the range of int64_t; larger values take the general form
    // below.
    if (r == std::floor(r) && std::fabs(r) < 1e15) number = QString::number(int64_t(r));
    else number = QString::number(r, 'g', QLocale::FloatingPointShortest);
    return number + QLatin1Char(' ') + *u;
}

QString _initials(const QString& text) { return monogram::initials(text); }

// Picks one of four tones from the name alone, so a product keeps its colour between rebuilds and
// runs. The unsigned sum may overflow, which simply wraps. For "AB" it is 65 * 31 + 66 = 2081, and
// 2081 % 4 = 1 gives "ok"; an empty name gives 0, "accent".
QString toneOf(const QString& name) {
    static const char* const tones[] = {"accent", "ok", "warn", "bad"};
    uint32_t h = 0;
    for (const QChar c : name) h = h * 31u + c.unicode();
    return QString::fromLatin1(tones[h % 4u]);
}

// The width is that of the grid, not of the window: 360 gives 2 columns, 500 gives 3, 640 gives 4.
// Neither function may return 0, as CatalogCells divides by the result.
int sectionColumns(int width) { return width >= 640 ? 4 : width >= 420 ? 3 : 2; }
int productColumns(int width) { return width >= 1280 ? 5 : width >= 640 ? 4 : 3; }

} // namespace catalog_screen

using namespace catalog_screen;

// ---- state ------------------------------------------------------------------

CatalogScreenState::CatalogScreenState(QWidget* screen) : QObject(screen), screen_(screen) {
    // One shot per start: checkDebounce() itself decides whether the wait is over or the timer has
    // to run again.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { checkDebounce(); });
}

CatalogScreenState::~CatalogScreenState() { cancelDebounce(); }

// Runs once, started by the screen's constructor. The page may be closed while the request is out,
// so after the await the object is reached only through the guarded pointer, and a late answer for
// a closed page is dropped without a word.
QCoro::Task<void> CatalogScreenState::_loadCats() {
    QPointer<CatalogScreenState> self(this);
    try {
        QCoro::Task<QList<CatalogCategory>> t = Api::catalogCategories();
        QList<CatalogCategory> list = co_await std::move(t);
        if (!self) co_return;
        self->_cats = std::move(list);
        emit self->changed();
    } catch (...) {
        if (self) toast::loadFailed(std::current_exception());
    }
}

// Clears the deadline as well as the timer, because checkDebounce() goes by the deadline: without
// one it does nothing, even if it is still called.
void CatalogScreenState::cancelDebounce() {
    debounceAt_.reset();
    timer_.stop();
}

// The single way to a new product list: typing, scanning, opening or closing a section and a
// change of layout all end here. It sends nothing itself; it stores the query and a deadline, and
// each further call replaces both, so a burst of keystrokes leads to one request.
void CatalogScreenState::_search() {
    cancelDebounce();
    const QString q = text_.trimmed();
    // The number goes up even when no request follows. An answer still on its way for the former
    // text then no longer matches and cannot bring its products back.
    const int no = ++_reqNo;
    // A search needs two characters, unless a section is open, where any text will do. The wide
    // layout also lists products for an empty query without a section, as its grid is always on
    // view. A single character without a section clears the list in both layouts.
    if (q.size() >= 2 || _cat || (_pc && q.isEmpty())) {
        _loading = true;
        // Fixed now: a section change while this waits or runs sends a request of its own.
        std::optional<int64_t> category;
        // A chosen sub-section replaces its parent in the request: with section 7 open,
        // sub-section 12 sends 12 and "all" sends 7. Without a section the value stays empty.
        if (_cat) category = _subId ? *_subId : _cat->id();
        pendingQ_ = q;
        pendingCategory_ = category;
        pendingNo_ = no;
        debounceAt_ = clock_::monotonicMs() + kDebounceMs;
        timer_.start(kDebounceMs);
    } else {
        _items.reset();
        _loading = false;
    }
    // Sent before the answer is there, so the page can at once show the skeleton, the clear button
    // and the new selection. A former list that was not reset stays visible until the new one
    // replaces it.
    emit changed();
}

// Sends the stored query once the deadline has passed. Calling it early or twice is harmless: too
// early it only waits on, and after the first sending the deadline is gone.
void CatalogScreenState::checkDebounce() {
    if (!debounceAt_) return;
    const int64_t left = *debounceAt_ - clock_::monotonicMs();
    if (left > 0) {
        // A timer may fire a little early; a manual clock waits for the test.
        if (!clock_::isManual()) timer_.start(int(left));
        return;
    }
    // The deadline goes before the request starts, so a second call cannot send the same query
    // again.
    cancelDebounce();
    async::detach(fetch(pendingNo_, pendingQ_, pendingCategory_), QStringLiteral("catalog search"));
}

// Takes its arguments by value because the coroutine outlives the call, while the pending fields
// may be overwritten by the next search. An absent category becomes an empty string for the
// request.
QCoro::Task<void> CatalogScreenState::fetch(int no, QString q, std::optional<int64_t> category) {
    QPointer<CatalogScreenState> self(this);
    const QString cat = category ? QString::number(*category) : QString();
    try {
        QCoro::Task<QList<CatalogProduct>> t = Api::catalogProducts(cat, q);
        QList<CatalogProduct> list = co_await std::move(t);
        // Only the latest search may fill the list. If search 4 is still out when search 5 begins,
        // the answer to 4 finds _reqNo at 5 and is dropped, in whatever order the two arrive.
        // Errors follow the same rule, so an outdated request raises no message.
        if (self && self->_reqNo == no) self->_items = std::move(list);
    } catch (...) {
        if (self && self->_reqNo == no) toast::loadFailed(std::current_exception());
    }
    // An outdated answer must leave _loading alone as well, since the newer search is still
    // waiting. After a failure of the latest one the loading ends and the former list, if there
    // was one, stays.
    if (self && self->_reqNo == no) {
        self->_loading = false;
        emit self->changed();
    }
}

// Keeps the search text, so it now applies inside the section. The category is copied first and
// not read after _search(), which rebuilds the page within this call and so replaces the tile that
// was tapped.
void CatalogScreenState::_openCategory(const CatalogCategory& category) {
    _cat = category;
    _subId.reset();
    // Without this the products of the former section would stand under the new heading until the
    // answer comes; with it the skeleton shows.
    _items.reset();
    _search();
}

// Serves both the back request and the "all" button of the wide list. The text is cleared along
// with the section, so the narrow page returns to its section tiles and the wide one to the
// unfiltered grid.
void CatalogScreenState::_closeCategory() {
    text_.clear();
    // Tells the search field to follow. The screen blocks the field's own change signal meanwhile,
    // so this does not start a second search.
    emit textReplaced(text_);
    _cat.reset();
    _subId.reset();
    _search();
}

// No id means the whole open section. The list is not reset here, so the products shown before
// stay until the narrower or wider answer arrives.
void CatalogScreenState::_chooseSub(std::optional<int64_t> subId) {
    _subId = subId;
    _search();
}

// Hands the product to the intake and leaves the catalogue when it is a page of its own that can
// be popped. Without a navigator or a route only the hand-over happens.
void CatalogScreenState::_pick(const CatalogProduct& product) {
    // Made before the page is closed, so that nothing below has to read the product again once the
    // page and its rows are going away.
    const JsonView record = product;
    if (QWidget* page = screen_.data()) {
        Navigator* nav = Navigator::of(page);
        Route* own = nav ? nav->routeOf(page) : nullptr;
        // Not when another page lies over the browser: that one is not ours to close.
        if (own && nav->top() == own && nav->canPop()) nav->close(own);
    }
    Shell::openKassa(QStringLiteral("intake"), std::nullopt, record);
}

QString CatalogScreenState::_name(const CatalogCategory& category) const {
    return I18n::lang() == QLatin1String("ru") ? category.nameRu() : category.nameUz();
}

// The Russian name may be missing or empty, and the Uzbek one then stands in, so a product is not
// listed blank for want of a translation.
QString CatalogScreenState::_pName(const CatalogProduct& product) const {
    if (I18n::lang() == QLatin1String("ru"))
        if (const auto ru = product.nameRu(); ru && !ru->isEmpty()) return *ru;
    return product.nameUz();
}

// Takes what the user typed. Equal text is ignored, so a signal that only repeats the known text
// does not restart the wait or raise the request number.
void CatalogScreenState::setTextFromField(const QString& text) {
    if (text == text_) return;
    text_ = text;
    _search();
}

// For text that does not come from typing: the clear button and the scanner. Unlike
// setTextFromField() it also updates the field, and it searches even if the text is the same, so
// scanning one code twice asks twice.
void CatalogScreenState::replaceText(const QString& text) {
    text_ = text;
    emit textReplaced(text_);
    _search();
}

// No code or a blank one leaves the current search as it is. A real code becomes the search text
// and stays subject to the open section.
void CatalogScreenState::scanned(const std::optional<QString>& code) {
    if (!code || code->trimmed().isEmpty()) return;
    replaceText(code->trimmed());
}

// Called at the start of each rebuild with the layout now in force. A new search is needed on a
// change because an empty query without a section lists products only in the wide layout.
void CatalogScreenState::layoutSeen(bool wide) {
    if (wide == _pc) return;
    _pc = wide;
    // Put off to the next turn of the event loop: _search() emits changed, which would call the
    // screen's rebuild() again from inside the one now running.
    QTimer::singleShot(0, this, [this] { _search(); });
}

// True means the request was used up by closing the section, and the page should stay. A second
// request then finds no section and returns false.
bool CatalogScreenState::backRequested() {
    if (!_cat) return false;
    _closeCategory();
    return true;
}

// Sections without products are left out, as opening them would show nothing. The result is a
// fresh list, empty while the categories are still loading, so callers that must tell "loading"
// from "none" look at _cats.
QList<CatalogCategory> CatalogScreenState::offered() const {
    QList<CatalogCategory> out;
    if (_cats)
        for (const CatalogCategory& c : *_cats)
            if (c.productCount() > 0) out << c;
    return out;
}

QList<CatalogCategory> CatalogScreenState::offeredSubs() const {
    QList<CatalogCategory> out;
    if (_cat)
        for (const CatalogCategory& c : _cat->children())
            if (c.productCount() > 0) out << c;
    return out;
}

// Adds up the top sections only. Sub-sections are not added, since the parent's own count is the
// figure shown for the whole section.
int64_t CatalogScreenState::totalCount() const {
    int64_t n = 0;
    if (_cats)
        for (const CatalogCategory& c : *_cats) n += c.productCount();
    return n;
}

// ---- thumb ------------------------------------------------------------------

CatalogThumb::CatalogThumb(const CatalogProduct& product, qreal size, QWidget* parent)
    : QWidget(parent), product_(product), size_(size) {
    // Starts with the drawn art and replaces it by a picture if the product has an address for
    // one. The art is a child widget that paints itself; only the picture is painted by this
    // class.
    setObjectName(QStringLiteral("catalogThumb"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    art_ = new ProductArt(product.nameUz(), product.brand(), product.unit(), product.volumeUnit(), product.categoryUz(),
                          size, this);
    const std::optional<QString> url = Api::imageUrl(product.imageUrl());
    if (!url) return;
    // Set before the fetch, so that a callback arriving straight from within the call is not
    // overwritten by the loading state.
    state_ = State::Loading;
    art_->hide();
    QPointer<CatalogThumb> self(this);
    // The picture is asked for at three times the logical size, so a thumb of 44 requests 132 and
    // stays sharp on dense displays.
    ImageCache::instance().fetch(*url, qRound(3 * size), this, [self](const QPixmap& pic) {
        if (!self) return;
        // A null picture stands for a failed load: the hidden art comes back, so the space does
        // not stay blank.
        if (pic.isNull()) {
            self->state_ = State::Art;
            self->art_->show();
        } else {
            self->image_ = pic.toImage();
            self->state_ = State::Image;
        }
        self->update();
    });
}

QSize CatalogThumb::sizeHint() const { return QSize(qCeil(size_), qCeil(size_)); }

void CatalogThumb::paintEvent(QPaintEvent*) {
    // While loading, or when the art is shown, there is nothing to paint here.
    if (state_ != State::Image) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, size_, size_);
    QPainterPath clip;
    clip.addRoundedRect(box, 0.22 * size_, 0.22 * size_);
    p.setClipPath(clip);
    // Cover: the shorter side fills the square, the longer one is cut evenly.
    const QSizeF src = image_.size();
    // A picture of 300 by 200 gives a side of 200 and a source starting at x = 50, y = 0, so 50
    // pixels go on the left and on the right.
    const qreal side = qMin(src.width(), src.height());
    const QRectF from((src.width() - side) / 2, (src.height() - side) / 2, side, side);
    p.drawImage(box, image_, from);
}

// ---- small views ----------------------------------------------------------

namespace {


// Up to maxLines lines of plain text, the last cut with an ellipsis; the room
// of all lines is kept when asked.
class CatalogLines : public QWidget {
public:
    // Wrapping depends on the width, so the height is reported through height-for-width. With
    // keepRoom a one-line text takes as much height as a full one, which keeps neighbouring cards
    // aligned. Mouse events pass through to the tappable parent.
    CatalogLines(QString text, QFont font, QColor color, int maxLines, bool keepRoom, QWidget* parent = nullptr)
        : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(std::move(color)), max_(maxLines),
          keep_(keepRoom) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int n = keep_ ? max_ : int(lines(w).size());
        // At least one line is counted, so an empty text still has a height.
        return qCeil(QFontMetricsF(font_).lineSpacing() * qMax(1, n));
    }
    QSize sizeHint() const override { return QSize(120, heightForWidth(120)); }
    QSize minimumSizeHint() const override { return QSize(20, heightForWidth(width() > 0 ? width() : 120)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(color_);
        const QFontMetricsF fm(font_);
        qreal y = 0;
        for (const QString& l : lines(width())) {
            p.drawText(QRectF(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += fm.lineSpacing();
        }
    }

private:
    // Breaks the text for one width; both the height and the painting use it, so they agree on the
    // number of lines. Gives an empty list for no text or no width.
    QStringList lines(int width) const {
        QStringList out;
        if (width <= 0 || text_.isEmpty()) return out;
        QTextLayout layout(text_, font_);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            // With max_ = 2 the first line is added as laid out; at the second, everything from
            // its start to the end of the text is taken and elided. simplified() turns line breaks
            // into spaces, so the remainder fits on one line.
            if (out.size() == max_ - 1) {
                // The last line takes the rest, cut to fit.
                out << QFontMetricsF(font_).elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            out << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }
    QString text_;
    QFont font_;
    QColor color_;
    int max_;
    bool keep_;
};

// Cells of a fixed number of columns at a width, all as high as the rule says.
class CatalogCells : public QWidget {
public:
    // Both rules are functions, so the grid re-flows on a resize without being built again:
    // columns maps the grid's width to a count of at least 1, and cellHeight maps the width of a
    // cell to its height.
    CatalogCells(std::function<int(int)> columns, std::function<int(int)> cellHeight, int gap, QWidget* parent = nullptr)
        : QWidget(parent), columns_(std::move(columns)), cellHeight_(std::move(cellHeight)), gap_(gap) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // Takes ownership of the cell through the parent. Cells get their place in resizeEvent() only,
    // so they have to be added before the grid is given its size.
    void add(QWidget* w) {
        w->setParent(this);
        cells_ << w;
        w->show();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        if (cells_.isEmpty()) return 0;
        const int cols = columns_(w);
        // Division rounded up: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows. With the section
        // rule, 5 cells at width 360 and gap 8 are 176 wide and 105 high in 2 columns, so the grid
        // needs 3 * 105 + 2 * 8 = 331.
        const int rows = (int(cells_.size()) + cols - 1) / cols;
        return rows * cellHeight_(cellWidth(w)) + (rows - 1) * gap_;
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 360)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int cols = columns_(width());
        const int cw = cellWidth(width());
        const int ch = cellHeight_(cw);
        for (int i = 0; i < cells_.size(); ++i)
            cells_[i]->setGeometry((i % cols) * (cw + gap_), (i / cols) * (ch + gap_), cw, ch);
        // The height depends on the width just received, so the layout is asked again when they
        // disagree. Once the height matches no further request is made, which ends the exchange.
        if (height() != heightForWidth(width())) updateGeometry();
    }

private:
    int cellWidth(int w) const {
        const int cols = columns_(w);
        // Integer division may leave a few pixels free at the right: at width 700 with 4 columns
        // and gap 14, (700 - 42) / 4 is 164, leaving 2. The lower bound of 1 covers widths too
        // small for the gaps.
        return qMax(1, (w - (cols - 1) * gap_) / cols);
    }
    std::function<int(int)> columns_;
    std::function<int(int)> cellHeight_;
    int gap_;
    QList<QWidget*> cells_;
};

// Children at their own size, wrapped onto as many lines as needed.
class CatalogWrap : public QWidget {
public:
    explicit CatalogWrap(int gap, QWidget* parent = nullptr) : QWidget(parent), gap_(gap) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    void add(QWidget* w) {
        w->setParent(this);
        items_ << w;
        w->show();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 360)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        place(width(), true);
        if (height() != heightForWidth(width())) updateGeometry();
    }

private:
    // One pass for both measuring and placing, so the reported height and the real positions
    // cannot drift apart; children move only when apply is true. At width 200 and gap 8, items 90,
    // 90 and 60 wide and 36 high put two on the first line and the third at y = 44, a height of
    // 80.
    int place(int w, bool apply) const {
        int x = 0, y = 0, lineH = 0;
        for (QWidget* it : items_) {
            // An item wider than the line is narrowed to it rather than cut off at the edge.
            const QSize s = it->sizeHint().boundedTo(QSize(qMax(1, w), 1000));
            // The test for x > 0 keeps the first item of a line where it is; otherwise an item
            // filling the whole width could push an empty line ahead of itself.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += lineH + gap_;
                lineH = 0;
            }
            if (apply) it->setGeometry(x, y, s.width(), s.height());
            x += s.width() + gap_;
            lineH = qMax(lineH, s.height());
        }
        return items_.isEmpty() ? 0 : y + lineH;
    }
    int gap_;
    QList<QWidget*> items_;
};

// A section tile: the glyph tile, the name and the count.
class CatalogSecTile : public DsTappable {
public:
    CatalogSecTile(const CatalogCategory& c, QString name, bool selected, QWidget* parent = nullptr)
        : DsTappable(parent), name_(std::move(name)), selected_(selected) {
        count_ = i18n::group(double(c.productCount())) + QLatin1Char(' ') +
                 i18n::txn(QStringLiteral("ta"), QStringLiteral("товар|товара|товаров"), c.productCount());
        // A section without a glyph of its own gets the boxes one. The icon ignores the mouse so
        // that a tap on it reaches the tile.
        icon_ = new AppIcon(c.glyph().value_or(QStringLiteral("boxes")), c.color(), 20, this);
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setPressScale(0.97);
        setMinimumHeight(84);
    }
    bool selected() const { return selected_; }
    QString name() const { return name_; }
    QSize sizeHint() const override { return QSize(140, 84); }

protected:
    void resizeEvent(QResizeEvent*) override { icon_->move(12, 12); }
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        ds::paintOutlinedBox(p, box.toRect(), selected_ ? t.accentSoft : t.surface, selected_ ? t.accent : t.line, 16);
        const QFont nf = DsType::font(14, 700);
        const QFont cf = DsType::font(12, 500);
        const QFontMetricsF nm(nf), cm(cf);
        const qreal w = width() - 24;
        // The two text lines are placed from the bottom up while the icon stays at the top left,
        // so extra height in a taller tile opens between icon and text.
        const qreal countY = height() - 12 - cm.height();
        const qreal nameY = countY - 2 - nm.height();
        p.setFont(nf);
        p.setPen(t.text);
        p.drawText(QRectF(12, nameY, w, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(name_, Qt::ElideRight, w));
        p.setFont(cf);
        p.setPen(t.muted);
        p.drawText(QRectF(12, countY, w, cm.height()), Qt::AlignLeft | Qt::AlignVCenter, count_);
    }

private:
    QString name_, count_;
    bool selected_;
    AppIcon* icon_;
};

// A sub-section chip: inverted when selected, outlined otherwise.
class CatalogSubChip : public DsTappable {
public:
    CatalogSubChip(QString label, bool selected, QWidget* parent = nullptr)
        : DsTappable(parent), label_(std::move(label)), selected_(selected) {
        setPressScale(0.96);
        setFixedHeight(36);
        // A scrolling row gives each chip its whole label.
        setMinimumWidth(sizeHint().width());
    }
    bool selected() const { return selected_; }
    QString label() const { return label_; }
    QSize sizeHint() const override {
        // The 30 is 15 on each side, the same inset paintEvent() uses for the label. Changing one
        // without the other would cut labels that should fit.
        return QSize(qCeil(QFontMetricsF(DsType::font(13, 600)).horizontalAdvance(label_)) + 30, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(selected_ ? QPen(Qt::NoPen) : QPen(t.line, 1));
        p.setBrush(selected_ ? t.text : t.surface);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(DsType::font(13, 600));
        p.setPen(selected_ ? t.surface : t.text);
        const QFontMetricsF fm(p.font());
        p.drawText(QRectF(15, 0, width() - 30, height()), Qt::AlignCenter,
                   fm.elidedText(label_, Qt::ElideRight, width() - 30));
    }

private:
    QString label_;
    bool selected_;
};

// A button of the wide category list: the name and its count.
class CatalogCatButton : public DsTappable {
public:
    CatalogCatButton(QString label, int64_t count, bool selected, QWidget* parent = nullptr)
        : DsTappable(parent), label_(std::move(label)), count_(i18n::group(double(count))), selected_(selected) {
        setFixedHeight(40);
    }
    bool selected() const { return selected_; }
    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        // The rounded clip shapes the 3-pixel accent bar at the left edge to the corners. It is
        // taken off again before the texts are drawn.
        if (selected_) {
            QPainterPath clip;
            clip.addRoundedRect(box, theme::radius::lg, theme::radius::lg);
            p.setClipPath(clip);
            p.fillRect(box, t.accentSoft);
            p.fillRect(QRectF(0, 0, 3, height()), t.accent);
            p.setClipping(false);
        }
        const QFont cf = DsType::text(12, {.weight = 600}).withTabularFigures().font;
        const QFontMetricsF cm(cf);
        // The count is measured first because the name only gets what it leaves: in a button 220
        // wide with a count of 20, the name has 220 - 14 - 12 - 20 - 8 = 166 before it is elided.
        const qreal cw = cm.horizontalAdvance(count_);
        p.setFont(cf);
        p.setPen(t.muted);
        p.drawText(QRectF(width() - 12 - cw, 0, cw + 1, height()), Qt::AlignRight | Qt::AlignVCenter, count_);
        const QFont lf = DsType::font(14, selected_ ? 700 : 500);
        p.setFont(lf);
        p.setPen(selected_ ? t.accentStrong : t.text);
        const qreal lw = width() - 14 - 12 - cw - 8;
        p.drawText(QRectF(14, 0, lw, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(lf).elidedText(label_, Qt::ElideRight, lw));
    }

private:
    QString label_, count_;
    bool selected_;
};

// The round accent button with a white plus.
class CatalogAddButton : public DsTappable {
public:
    explicit CatalogAddButton(QWidget* parent = nullptr) : DsTappable(parent) {
        setFixedSize(36, 36);
        setPressScale(0.92);
        setToolTip(i18n::tx(QStringLiteral("Qo'shish"), QStringLiteral("Добавить")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        glyph::paintIcon(p, QRectF(rect()), glyph::glyphIcon(QStringLiteral("plus")), 20, QColor(Qt::white));
    }
};

// A card of the wide product grid.
class CatalogProductCard : public DsTappable {
public:
    static constexpr int kTileH = 72;
    CatalogProductCard(const CatalogProduct& p, QString name, QString detail, QWidget* parent = nullptr)
        : DsTappable(parent), name_(std::move(name)), detail_(std::move(detail)) {
        setPressScale(0.97);
        // Decided by the address, not by the loaded picture. If the load fails, the thumb shows
        // its own art on the neutral tile, and the initials remain for products that have no
        // address at all.
        hasPicture_ = Api::imageUrl(p.imageUrl()).has_value();
        if (hasPicture_) {
            thumb_ = new CatalogThumb(p, 66, this);
            thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        initials_ = _initials(name_);
        tone_ = toneOf(name_);
        pill_ = QStringLiteral("+ ") + i18n::tx(QStringLiteral("Qo‘shish"), QStringLiteral("Добавить"));
        auto* col = new QVBoxLayout(this);
        // Only the title is a laid-out child; tile, detail and pill are painted. The top margin of
        // 12 + 72 + 8 = 92 starts the title below the painted tile, so it must follow any change
        // of the tile's geometry.
        col->setContentsMargins(theme::space::base, 12 + kTileH + 8, theme::space::base, theme::space::base);
        col->setSpacing(theme::space::xxs);
        auto* title = new CatalogLines(name_, DsType::font(14, 700), tk(this).text, 2, true, this);
        title->setObjectName(QStringLiteral("catalogCardName"));
        col->addWidget(title);
        col->addStretch(1);
    }
    QString name() const { return name_; }
    QString pillText() const { return pill_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Centres the thumb in the painted tile: at 66 high in a tile of 72 it stands 3 below the
        // tile's top, at y = 15.
        if (thumb_) thumb_->move((width() - thumb_->width()) / 2, 12 + (kTileH - thumb_->height()) / 2);
    }
    void paintEvent(QPaintEvent*) override {
        const AppTokens& t = tk(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyPress(p);
        ds::paintOutlinedBox(p, rect().adjusted(0, 0, -1, -1), t.surface, t.line, 18);
        const QRectF tile(12, 12, width() - 24, kTileH);
        const ToneColors tone = t.tone(tone_);
        p.setPen(Qt::NoPen);
        p.setBrush(hasPicture_ ? t.surface2 : tone.soft);
        p.drawRoundedRect(tile, theme::radius::xxl, theme::radius::xxl);
        if (!hasPicture_) {
            p.setFont(DsType::text(22, {.weight = 800}).font);
            p.setPen(tone.strong);
            p.drawText(tile, Qt::AlignCenter, initials_);
        }
        const QFont pf = DsType::font(12, 700);
        const QFontMetricsF pm(pf);
        const qreal pillH = 26;
        // The pill hangs from the bottom edge and the detail line sits 6 above it, so neither
        // depends on how many lines the title has. The width follows the translated text plus 10
        // at each end.
        const QRectF pill(12, height() - 12 - pillH, pm.horizontalAdvance(pill_) + 20, pillH);
        const QFont df = DsType::font(12, 500);
        const QFontMetricsF dm(df);
        if (!detail_.isEmpty()) {
            p.setFont(df);
            p.setPen(t.muted);
            p.drawText(QRectF(12, pill.top() - 6 - dm.height(), width() - 24, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       dm.elidedText(detail_, Qt::ElideRight, width() - 24));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawRoundedRect(pill, pillH / 2, pillH / 2);
        p.setFont(pf);
        p.setPen(QColor(Qt::white));
        p.drawText(pill, Qt::AlignCenter, pill_);
    }

private:
    QString name_, detail_, initials_, tone_, pill_;
    bool hasPicture_ = false;
    CatalogThumb* thumb_ = nullptr;
};

// Wraps a widget in a frameless scroll area that owns it from then on. Only the scroll bar across
// the given direction is switched off; the content is resized to the viewport, so vertical content
// wraps to the available width.
QScrollArea* catalogScroller(QWidget* inner, Qt::Orientation along) {
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    s->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    if (along == Qt::Vertical) s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setWidget(inner);
    return s;
}

// Skips empty parts so that no separator is left dangling: an empty brand, "1.5 l" and "dona" give
// "1.5 l · dona". With nothing to join the result is empty, and the callers then show no detail.
QString joinDetail(const QStringList& parts) {
    QStringList kept;
    for (const QString& s : parts)
        if (!s.isEmpty()) kept << s;
    return kept.join(QStringLiteral(" · "));
}

} // namespace

// ---- screen -----------------------------------------------------------------

CatalogScreen::CatalogScreen(QWidget* parent)
    : SubPage({.title = i18n::t(QStringLiteral("navCatalog")), .body = new QWidget}, parent) {
    setObjectName(QStringLiteral("catalogScreen"));
    // The header changes with the open section: this screen keeps its own.
    header()->hide();
    // Created first because the handlers and rebuild() below use it. The screen is its parent, so
    // both end together.
    state_ = new CatalogScreenState(this);

    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    headerBox_ = new QWidget(body());
    auto* hb = new QVBoxLayout(headerBox_);
    hb->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(headerBox_);

    topRow_ = new QWidget(body());
    auto* row = new QHBoxLayout(topRow_);
    row->setContentsMargins(theme::space::xl, theme::space::xxs, theme::space::xl, theme::space::md);
    row->setSpacing(theme::space::md);
    clear_ = new DsIconButton(QStringLiteral("close"), [this] { state_->replaceText({}); });
    clear_->setObjectName(QStringLiteral("catalogClear"));
    clear_->setTip(i18n::t(QStringLiteral("cancel")));
    search_ = new SearchField({.hint = i18n::t(QStringLiteral("catalogSearchAll")), .trailing = clear_}, topRow_);
    search_->setObjectName(QStringLiteral("catalogSearch"));
    search_->edit()->setObjectName(QStringLiteral("catalogSearchEdit"));
    row->addWidget(search_, 1);
    auto* scan = new DsButton(i18n::tx(QStringLiteral("Skaner"), QStringLiteral("Сканер")), {}, DsButtonKind::secondary,
                              topRow_);
    scan->setIcon(QStringLiteral("qr_code_scanner"));
    scan->setButtonHeight(48);
    scan->setObjectName(QStringLiteral("catalogScan"));
    QPointer<CatalogScreen> self(this);
    scan->setOnTap([self] {
        if (!self) return;
        // The screen comes in as a parameter, not a capture. Parameters are kept with the
        // suspended coroutine, whereas captures live in the lambda object, which is gone when the
        // tap handler returns and the scan is still running.
        auto run = [](QPointer<CatalogScreen> screen) -> QCoro::Task<void> {
            QCoro::Task<std::optional<QString>> t = scanner::scanBarcode(screen.data());
            const std::optional<QString> code = co_await std::move(t);
            // The screen may have been closed during the scan; the code is then dropped.
            if (screen) screen->state_->scanned(code);
        };
        async::detach(run(self), QStringLiteral("catalog scan"));
    });
    scan_ = scan;
    row->addWidget(scan_);
    // Narrow pages keep their content centred, at most 860 wide.
    auto* topCentre = new QWidget(body());
    auto* tc = new QHBoxLayout(topCentre);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->addStretch(1);
    // The large factor gives the row nearly all the width until its maximum is reached; from there
    // the two stretches share the rest evenly and keep it centred.
    tc->addWidget(topRow_, 1000);
    tc->addStretch(1);
    outer->addWidget(topCentre);

    body_ = new QWidget(body());
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    outer->addWidget(body_, 1);

    // Changes made to the field by the screen itself are not typing. Passing them on would start a
    // search in the middle of an update.
    connect(search_, &FieldBase::changed, state_, [this](const QString& t) {
        if (!rebuilding_) state_->setTextFromField(t);
    });
    connect(state_, &CatalogScreenState::textReplaced, this, [this](const QString& t) {
        rebuilding_ = true;
        search_->setText(t);
        rebuilding_ = false;
    });
    // Connected before the categories are requested, so the signal that ends their loading finds
    // the rebuild in place.
    connect(state_, &CatalogScreenState::changed, this, [this] { rebuild(); });
    async::detach(state_->_loadCats(), QStringLiteral("catalog categories"));
    rebuild();
}

bool CatalogScreen::wide() const { return width() >= kWideFrom; }

// The narrow page is named after the open section, since that fills the whole page. The wide one
// keeps the general name, because its list already marks the section.
QString CatalogScreen::title() const {
    if (!state_->_pc && state_->_cat) return state_->_name(*state_->_cat);
    return i18n::t(QStringLiteral("navCatalog"));
}

void CatalogScreen::resizeEvent(QResizeEvent* e) {
    SubPage::resizeEvent(e);
    // Rebuilds only when the width crosses the limit between the layouts; other resizes are left
    // to the layouts. rebuild() brings _pc in line with the width, so one crossing causes one
    // rebuild here.
    if (wide() != state_->_pc) rebuild();
}

void CatalogScreen::showEvent(QShowEvent* e) {
    SubPage::showEvent(e);
    // The back check is installed once. It waits for a show event because the page needs its route
    // first; if there is none yet, the flag stays false and the next show tries again.
    if (willPopSet_) return;
    Navigator* nav = Navigator::of(this);
    Route* own = nav ? nav->routeOf(this) : nullptr;
    if (!own) return;
    willPopSet_ = true;
    // A back request with a section open closes the section and keeps the page.
    QPointer<CatalogScreenState> st(state_);
    // The route's question is whether it may pop, so the answer is reversed: a section closed by
    // backRequested() returns false and the page stays. If the state is gone, nothing holds the
    // page back.
    own->setWillPop([st] { return !(st && st->backRequested()); });
}

void CatalogScreen::buildHeader() {
    const bool pc = state_->_pc;
    const QString t = title();
    const std::optional<QString> subtitle =
        pc ? std::optional<QString>(i18n::tx(QStringLiteral("Tovarni bir bosishda omborga qo‘shish"),
                                             QStringLiteral("Добавление товара на склад в один клик")))
           : std::nullopt;
    // The key gathers what the header depends on, so typing or a new product list does not
    // recreate it. A narrow page with section "Choy" open has "Choy", a line break and "c"; the
    // closing letters tell apart layouts and sections whose titles happen to agree.
    const QString key = t + QLatin1Char('\n') + subtitle.value_or(QString()) + (pc ? QStringLiteral("w") : QString()) +
                        (state_->_cat ? QStringLiteral("c") : QString());
    // Done on each call, ahead of the early return, so the desk title is passed on even when the
    // page's own header can stay.
    Shell::setDeskTitleFrom(this, t, subtitle);
    if (key == headerKey_ && header_) return;
    headerKey_ = key;
    ds::clearLayout(headerBox_->layout());
    DsHeader::Params hp{.title = t, .subtitle = subtitle.value_or(QString()), .padding = QMargins(16, 12, 16, 8)};
    // Inside a section the arrow closes the section (through the page's back check).
    if (pc) hp.back = false;
    header_ = new DsHeader(hp, headerBox_);
    header_->setObjectName(QStringLiteral("catalogHeader"));
    headerBox_->layout()->addWidget(header_);
}

// Builds everything below the search row anew from the state. The search field itself is not
// recreated, so it keeps its focus and cursor while results come in.
void CatalogScreen::rebuild() {
    rebuilding_ = true;
    // Has to come first: _pc is read by the header, the placeholder and the choice of layout
    // below, and must already match the present width.
    state_->layoutSeen(wide());
    const bool pc = state_->_pc;
    buildHeader();
    search_->edit()->setPlaceholderText(state_->_cat ? i18n::t(QStringLiteral("catalogSearchIn"),
                                                                {{QStringLiteral("name"), state_->_name(*state_->_cat)}})
                                                     : i18n::t(QStringLiteral("catalogSearchAll")));
    clear_->setVisible(!state_->text().isEmpty());
    scan_->setVisible(pc);
    topRow_->setMaximumWidth(pc ? QWIDGETSIZE_MAX : 860 + 32);
    // Read before the old content is cleared, then the pointer is dropped along with it. A rebuild
    // without a category list leaves catScrollY_ untouched, so the position outlasts a spell in
    // the narrow layout.
    if (catScroll_) catScrollY_ = catScroll_->verticalScrollBar()->value();
    catScroll_ = nullptr;
    auto* col = static_cast<QVBoxLayout*>(body_->layout());
    ds::clearLayout(col);
    if (pc) buildWide(col);
    else buildNarrow(col);
    rebuilding_ = false;
}

QWidget* CatalogScreen::hintBox(bool bob) {
    const AppTokens& t = tk(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("catalogHint"));
    box->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(theme::space::lg, theme::space::base, theme::space::lg, theme::space::base);
    row->setSpacing(theme::space::md);
    auto* icon = new Glyph(QStringLiteral("sparkle"), 20, t.accent);
    row->addWidget(bob ? static_cast<QWidget*>(new Bob(icon)) : icon, 0, Qt::AlignTop);
    // The total is passed twice: as a number to choose the plural form, and grouped as the text
    // put in place of {n}.
    auto* text = ds::plainLabel(i18n::tn(QStringLiteral("catalogHint"), state_->totalCount(),
                                         {{QStringLiteral("n"), i18n::group(double(state_->totalCount()))}}),
                                DsType::text(13, {.color = t.accentStrong, .weight = 500}), true);
    text->setObjectName(QStringLiteral("catalogHintText"));
    row->addWidget(text, 1);
    // The accent-soft rounded fill.
    box->setStyleSheet(QStringLiteral("#catalogHint{background:%1;border-radius:14px}").arg(t.accentSoft.name(QColor::HexArgb)));
    box->setAttribute(Qt::WA_StyledBackground);
    return box;
}

// Used for the tiles of the start page and for the strip above an open section. A fixed width is
// given for the strip; in the grid it is left out, as CatalogCells sets the size.
QWidget* CatalogScreen::sectionCard(const CatalogCategory& c, bool selected, std::optional<int> fixedWidth) {
    auto* tile = new CatalogSecTile(c, state_->_name(c), selected);
    tile->setObjectName(QStringLiteral("catalogSection-%1").arg(c.id()));
    if (fixedWidth) tile->setFixedSize(*fixedWidth, 84);
    QPointer<CatalogScreenState> st(state_);
    // The category is captured by value, since the list it comes from is a temporary that ends
    // with the building of the page.
    tile->setOnTap([st, c] {
        if (st) st->_openCategory(c);
    });
    return tile;
}

// Needs an open section, which it reads without a check; both callers test for one. The wide
// layout wraps the chips onto lines, the narrow one puts them in a single row.
QWidget* CatalogScreen::subChips(bool wrapped) {
    const CatalogCategory& open = *state_->_cat;
    QList<QWidget*> chips;
    QPointer<CatalogScreenState> st(state_);
    auto* all = new CatalogSubChip(i18n::t(QStringLiteral("all")) + QStringLiteral(" · ") +
                                       i18n::group(double(open.productCount())),
                                   !state_->_subId);
    all->setObjectName(QStringLiteral("catalogSub-all"));
    all->setOnTap([st] {
        if (st) st->_chooseSub(std::nullopt);
    });
    chips << all;
    for (const CatalogCategory& s : state_->offeredSubs()) {
        // An unset sub-section compares unequal to any id, so then only the "all" chip is marked.
        auto* chip = new CatalogSubChip(state_->_name(s) + QStringLiteral(" · ") + i18n::group(double(s.productCount())),
                                        state_->_subId == s.id());
        chip->setObjectName(QStringLiteral("catalogSub-%1").arg(s.id()));
        const int64_t id = s.id();
        chip->setOnTap([st, id] {
            if (st) st->_chooseSub(id);
        });
        chips << chip;
    }
    if (wrapped) {
        auto* wrap = new CatalogWrap(8);
        for (QWidget* c : chips) wrap->add(c);
        wrap->setObjectName(QStringLiteral("catalogSubChips"));
        return wrap;
    }
    auto* row = new DsChipRow(chips);
    row->setObjectName(QStringLiteral("catalogSubChips"));
    return row;
}

// Gives the widget to show in place of products, or null when there is a non-empty list. Callers
// rely on that and read _items directly after a null result.
QWidget* CatalogScreen::emptyOrSkeleton(int skeletonRows) {
    // The skeleton appears only while there is no list at all. During a repeated search the former
    // products stay on view, which avoids a flicker at each keystroke.
    if (state_->_loading && !state_->_items) {
        auto* sk = new DsSkeletonList(skeletonRows, QMargins(0, 4, 0, 4));
        sk->setObjectName(QStringLiteral("catalogSkeleton"));
        return sk;
    }
    // Nothing was asked for, or the first request failed: an empty widget, because "nothing found"
    // would be untrue here.
    if (!state_->_items) {
        auto* none = new QWidget;
        none->setObjectName(QStringLiteral("catalogNoList"));
        return none;
    }
    if (state_->_items->isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("search"), i18n::t(QStringLiteral("catalogNothing")),
                                     i18n::t(QStringLiteral("catalogNothingSub")));
        empty->setObjectName(QStringLiteral("catalogEmpty"));
        return empty;
    }
    return nullptr;
}

// One line of the narrow list. The thumb and the detail ignore the mouse, so a tap anywhere on the
// line reaches the row; the plus button is tappable by itself and is given the same action.
QWidget* CatalogScreen::productRow(const CatalogProduct& p) {
    const AppTokens& t = tk(this);
    auto* row = new DsTappable;
    row->setObjectName(QStringLiteral("catalogRow-%1").arg(p.i("id")));
    row->setMinimumHeight(66);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(theme::space::lg, 11, theme::space::lg, 11);
    lay->setSpacing(theme::space::base);
    auto* thumb = new CatalogThumb(p, 44);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(thumb, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::space::hair);
    auto* name = new CatalogLines(state_->_pName(p), DsType::font(15, 600), t.text, 2, false);
    name->setObjectName(QStringLiteral("catalogRowName"));
    texts->addWidget(name);
    const QString detail =
        joinDetail({p.brand().value_or(QString()), _volumeText(p), units::unitName(p.unit())});
    if (!detail.isEmpty()) {
        auto* d = new DsElidedText(detail, DsType::text(13, {.color = t.muted}));
        d->setObjectName(QStringLiteral("catalogRowDetail"));
        d->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(d);
    }
    lay->addLayout(texts, 1);
    auto* add = new CatalogAddButton;
    add->setObjectName(QStringLiteral("catalogAdd-%1").arg(p.i("id")));
    lay->addWidget(add, 0, Qt::AlignVCenter);
    QPointer<CatalogScreenState> st(state_);
    // Holds its own copy of the product, as _items is replaced when a new answer arrives.
    auto pick = [st, p] {
        if (st) st->_pick(p);
    };
    row->setOnTap(pick);
    add->setOnTap(pick);
    return row;
}

QWidget* CatalogScreen::productList() {
    if (QWidget* w = emptyOrSkeleton(5)) return w;
    const AppTokens& t = tk(this);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, theme::space::xxs, 0, theme::space::xxs);
    col->setSpacing(0);
    bool first = true;
    for (const CatalogProduct& p : *state_->_items) {
        // Dividers stand between rows only: 5 products give 4 lines, with none at the card's top
        // or bottom.
        if (!first) {
            auto* line = new QWidget;
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background:%1").arg(t.line.name(QColor::HexArgb)));
            line->setAttribute(Qt::WA_StyledBackground);
            col->addWidget(line);
        }
        first = false;
        col->addWidget(productRow(p));
    }
    auto* card = new DsCard(inner);
    card->setPadding(0);
    card->setRadius(20);
    card->setObjectName(QStringLiteral("catalogList"));
    return card;
}

QWidget* CatalogScreen::productCard(const CatalogProduct& p) {
    const QString detail = joinDetail({_volumeText(p), units::unitName(p.unit())});
    auto* card = new CatalogProductCard(p, state_->_pName(p), detail);
    card->setObjectName(QStringLiteral("catalogCard-%1").arg(p.i("id")));
    QPointer<CatalogScreenState> st(state_);
    card->setOnTap([st, p] {
        if (st) st->_pick(p);
    });
    return card;
}

QWidget* CatalogScreen::productGrid() {
    if (QWidget* w = emptyOrSkeleton(4)) return w;
    // The height is fixed at 196 for any width and has to suit the card's painting: the pill then
    // begins at 196 - 12 - 26 = 158 and the detail ends at 152, which leaves the title the space
    // from 92 down to the detail.
    auto* grid = new CatalogCells(productColumns, [](int) { return 196; }, 14);
    grid->setObjectName(QStringLiteral("catalogGrid"));
    for (const CatalogProduct& p : *state_->_items) grid->add(productCard(p));
    return grid;
}

QWidget* CatalogScreen::categoryList() {
    const AppTokens& t = tk(this);
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("catalogCats"));
    card->setFixedWidth(240);
    card->setStyleSheet(QStringLiteral("#catalogCats{background:%1;border:1px solid %2;border-radius:18px}")
                            .arg(t.surface.name(QColor::HexArgb), t.line.name(QColor::HexArgb)));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(theme::space::sm, theme::space::sm, theme::space::sm, theme::space::sm);
    // Unset means still loading; a loaded but empty list goes on and shows the "all" button alone.
    // catScroll_ stays null in this branch, so no scroll position is read from it later.
    if (!state_->_cats) {
        auto* sk = new DsSkeletonList(4, QMargins(4, 4, 4, 4));
        sk->setObjectName(QStringLiteral("catalogCatsLoading"));
        outer->addWidget(sk);
        outer->addStretch(1);
        return card;
    }
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xxs);
    QPointer<CatalogScreenState> st(state_);
    const QList<CatalogCategory> offered = state_->offered();
    int64_t sum = 0;
    for (const CatalogCategory& c : offered) sum += c.productCount();
    auto* all = new CatalogCatButton(i18n::t(QStringLiteral("all")), sum, !state_->_cat);
    all->setObjectName(QStringLiteral("catalogCat-all"));
    // Goes through _closeCategory(), so it clears the search text too, not just the section.
    all->setOnTap([st] {
        if (st) st->_closeCategory();
    });
    col->addWidget(all);
    for (const CatalogCategory& c : offered) {
        auto* b = new CatalogCatButton(state_->_name(c), c.productCount(), state_->_cat && state_->_cat->id() == c.id());
        b->setObjectName(QStringLiteral("catalogCat-%1").arg(c.id()));
        b->setOnTap([st, c] {
            if (st) st->_openCategory(c);
        });
        col->addWidget(b);
    }
    col->addStretch(1);
    catScroll_ = catalogScroller(inner, Qt::Vertical);
    outer->addWidget(catScroll_);
    // Copied, because the member may change before the delayed call runs.
    const int y = catScrollY_;
    QPointer<QScrollArea> sc(catScroll_);
    // The new area has no scroll range until it has been laid out, and a value set now would be
    // clamped to 0. The guarded pointer covers a further rebuild that replaces the area before the
    // call.
    QTimer::singleShot(0, this, [sc, y] {
        if (sc) sc->verticalScrollBar()->setValue(y);
    });
    return card;
}

// Shows one of three pages: the hint with the section tiles, the search results over all sections,
// or an open section with its strip, chips and products.
void CatalogScreen::buildNarrow(QVBoxLayout* col) {
    auto* inner = new QWidget;
    auto* c = new QVBoxLayout(inner);
    c->setContentsMargins(theme::space::xl, 0, theme::space::xl, theme::space::page);
    c->setSpacing(theme::space::base);
    // The same limit of two characters as in _search(). They must agree: with a lower limit here
    // the page would switch to a result list that was never requested.
    const bool shortText = state_->text().trimmed().size() < 2;
    if (!state_->_cat) {
        if (shortText) {
            c->addWidget(hintBox(false));
            if (!state_->_cats) {
                auto* sk = new DsSkeletonList(4, QMargins(0, 4, 0, 4));
                sk->setObjectName(QStringLiteral("catalogCatsLoading"));
                c->addWidget(sk);
            } else {
                auto* grid = new CatalogCells(sectionColumns, [](int w) { return w * 3 / 5; }, 8);
                grid->setObjectName(QStringLiteral("catalogSections"));
                for (const CatalogCategory& cat : state_->offered()) grid->add(sectionCard(cat, false, std::nullopt));
                c->addWidget(grid);
            }
        } else {
            c->addWidget(productList());
        }
    } else {
        const QList<CatalogCategory> offered = state_->offered();
        // With a single section there is nothing to switch to, so the strip is left out.
        if (offered.size() >= 2) {
            QList<QWidget*> cards;
            for (const CatalogCategory& cat : offered) cards << sectionCard(cat, cat.id() == state_->_cat->id(), 140);
            auto* strip = new DsChipRow(cards);
            strip->setObjectName(QStringLiteral("catalogStrip"));
            c->addWidget(strip);
        }
        if (!state_->_cat->children().isEmpty()) c->addWidget(subChips(false));
        c->addWidget(productList());
    }
    c->addStretch(1);
    inner->setMaximumWidth(860 + 32);
    auto* centre = new QWidget;
    auto* h = new QHBoxLayout(centre);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(inner, 1000);
    h->addStretch(1);
    col->addWidget(catalogScroller(centre, Qt::Vertical), 1);
}

// The hint stays fixed on top while the category list and the product area scroll separately below
// it. The hint gives way once the text is long enough to count as a search.
void CatalogScreen::buildWide(QVBoxLayout* col) {
    auto* wrap = new QWidget;
    auto* c = new QVBoxLayout(wrap);
    c->setContentsMargins(theme::space::xl, 0, theme::space::xl, theme::space::xl);
    c->setSpacing(theme::space::base);
    if (state_->text().trimmed().size() < 2) c->addWidget(hintBox(true));
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::space::xl);
    row->addWidget(categoryList());
    auto* area = new QWidget;
    auto* a = new QVBoxLayout(area);
    a->setContentsMargins(0, 0, theme::space::xxs, theme::space::sm);
    a->setSpacing(theme::space::base);
    if (state_->_cat && !state_->_cat->children().isEmpty()) a->addWidget(subChips(true));
    a->addWidget(productGrid());
    // Takes up the spare height, so a short grid keeps its own height at the top instead of being
    // stretched.
    a->addStretch(1);
    auto* scroller = catalogScroller(area, Qt::Vertical);
    scroller->setObjectName(QStringLiteral("catalogArea"));
    row->addWidget(scroller, 1);
    c->addLayout(row, 1);
    col->addWidget(wrap, 1);
}
