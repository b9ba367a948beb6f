#pragma once
// The browser of the service's shared product catalog: sections with
// sub-sections and a search; a picked product starts a goods intake. Narrow
// pages drill down from a grid of sections, wide ones keep the section list
// beside a product grid.

#include "core/models/goods.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

class DsHeader;
class DsIconButton;
class DsTappable;
class QScrollArea;
class QVBoxLayout;
class SearchField;

namespace catalog_screen {
inline constexpr int kDebounceMs = 260;
inline constexpr int kLimit = 60;
inline constexpr int kWideFrom = 900;

// "0.5 l", "330 ml"; empty without a value or a unit.
QString _volumeText(const CatalogProduct& p);
// Two letters of a card tile without a picture ("Coca-Cola Zero" -> "CC").
QString _initials(const QString& text);
// "accent", "ok", "warn" or "bad", always the same for the same name.
QString toneOf(const QString& name);
// Columns of the narrow root's section grid and of the wide product grid at a width.
int sectionColumns(int width);
int productColumns(int width);
} // namespace catalog_screen

// The state of one open browser; it lives as long as its screen.
class CatalogScreenState : public QObject {
    Q_OBJECT
public:
    explicit CatalogScreenState(QWidget* screen);
    ~CatalogScreenState() override;

    std::optional<QList<CatalogCategory>> _cats;
    std::optional<CatalogCategory> _cat;
    std::optional<int64_t> _subId;
    std::optional<QList<CatalogProduct>> _items;
    bool _loading = false;
    int _reqNo = 0;
    bool _pc = false;

    QCoro::Task<void> _loadCats();
    void _search();
    void _openCategory(const CatalogCategory& category);
    void _closeCategory();
    // None: the "all" chip.
    void _chooseSub(std::optional<int64_t> subId);
    void _pick(const CatalogProduct& product);
    QString _name(const CatalogCategory& category) const;
    QString _pName(const CatalogProduct& product) const;

    // The search text; setting it from the field searches.
    QString text() const { return text_; }
    void setTextFromField(const QString& text);
    // Replaces the text (clear button, scan) and searches.
    void replaceText(const QString& text);
    // A scanned code: a text that is not blank becomes the search.
    void scanned(const std::optional<QString>& code);
    // Told by each build: the layout it found; a change searches after the frame.
    void layoutSeen(bool wide);
    // A back request: true when it closed the open section (the page stays).
    bool backRequested();

    // The categories with products, in the server's order.
    QList<CatalogCategory> offered() const;
    QList<CatalogCategory> offeredSubs() const;
    // The sum of "product_count" over every loaded category.
    int64_t totalCount() const;

    // The pending search runs when clock_ time reaches its moment; its timer
    // calls checkDebounce, tests call it after moving the clock.
    bool debouncePending() const { return debounceAt_.has_value(); }
    int64_t debounceAt() const { return debounceAt_.value_or(0); }
    void checkDebounce();

signals:
    void changed();
    // The text was replaced by the state (the field shows it).
    void textReplaced(const QString& text);

private:
    void cancelDebounce();
    QCoro::Task<void> fetch(int no, QString q, std::optional<int64_t> category);

    QPointer<QWidget> screen_;
    QString text_;
    std::optional<int64_t> debounceAt_;
    QString pendingQ_;
    std::optional<int64_t> pendingCategory_;
    int pendingNo_ = 0;
    QTimer timer_;
};

// The square picture of a product: its photo cropped to cover, or its art
// when it has none or the photo does not load.
class CatalogThumb : public QWidget {
    Q_OBJECT
public:
    CatalogThumb(const CatalogProduct& product, qreal size, QWidget* parent = nullptr);
    bool showsArt() const { return state_ == State::Art; }
    bool loadingImage() const { return state_ == State::Loading; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    enum class State { Art, Loading, Image };
    CatalogProduct product_;
    qreal size_;
    State state_ = State::Art;
    QImage image_;
    QWidget* art_ = nullptr;
};

class CatalogScreen : public SubPage {
    Q_OBJECT
public:
    explicit CatalogScreen(QWidget* parent = nullptr);
    CatalogScreenState* state() const { return state_; }
    SearchField* searchField() const { return search_; }
    bool wide() const;
    // The title the header shows now.
    QString title() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void buildHeader();
    QWidget* hintBox(bool bob);
    QWidget* sectionCard(const CatalogCategory& c, bool selected, std::optional<int> fixedWidth);
    QWidget* subChips(bool wrapped);
    QWidget* productList();
    QWidget* productGrid();
    QWidget* productRow(const CatalogProduct& p);
    QWidget* productCard(const CatalogProduct& p);
    QWidget* categoryList();
    QWidget* emptyOrSkeleton(int skeletonRows);
    void buildNarrow(QVBoxLayout* col);
    void buildWide(QVBoxLayout* col);

    CatalogScreenState* state_;
    QWidget* headerBox_ = nullptr;
    DsHeader* header_ = nullptr;
    QString headerKey_;
    QWidget* topRow_ = nullptr;
    SearchField* search_ = nullptr;
    DsIconButton* clear_ = nullptr;
    QWidget* scan_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* catScroll_ = nullptr;
    int catScrollY_ = 0;
    bool willPopSet_ = false;
    bool rebuilding_ = false;
};
