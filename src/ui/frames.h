#pragma once
// The page frame, the width limiter, and the three states of a page that
// loads data (loading, failed, empty) with the loader that switches between
// them.

#include "ui/ds_controls.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QMargins>
#include <QPainterPath>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QHBoxLayout;
class QPainter;
class QRectF;
class QScrollArea;
class QVBoxLayout;
class Kf;

// A frameless, see-through area that scrolls its content up and down only.
QScrollArea* verticalScroller(QWidget* parent, QWidget* inner);

namespace ds {
// A column or a row laid out in w with the given gap, without margins unless given.
QVBoxLayout* column(QWidget* w, int spacing, const QMargins& m = {});
QHBoxLayout* rowOf(QWidget* w, int spacing);
// A backdrop child kept at the size of its host and under the host's other children.
void fillBehind(QWidget* backdrop, QWidget* host);
} // namespace ds

// A box painted by a function (fills, borders, tracks), see-through elsewhere.
class PaintedBox : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;
    explicit PaintedBox(Paint paint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Paint paint_;
};

// A box filled with one colour, its corners rounded (icon boxes, status boxes, hint strips).
class TintBox : public QWidget {
public:
    TintBox(QColor color, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    qreal radius_;
};

// A rectangle with rounded top corners of one radius and bottom corners of another (a chart's bars).
QPainterPath barPath(const QRectF& r, double top, double bottom);

// The standard sub-page: the outbox bar, the header, the body, an optional bottom bar.
class SubPage : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString subtitle;
        QList<QWidget*> actions;
        DsIconButton* leading = nullptr;
        QWidget* body = nullptr;
        QWidget* bottomBar = nullptr;
    };
    explicit SubPage(Params p, QWidget* parent = nullptr);
    // The outbox status bar comes from the shell, which installs the maker at
    // start (the design layer cannot see the shell). Without one there is no bar.
    using BarFactory = std::function<QWidget*(QWidget* parent)>;
    static void setOfflineBarFactory(BarFactory f);
    QWidget* offlineBar() const { return bar_; }
    DsHeader* header() const { return header_; }
    QWidget* body() const { return body_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* bar_ = nullptr;
    DsHeader* header_ = nullptr;
    QWidget* body_ = nullptr;
};

// Gives the child at most the maximum width, at the top centre; as high as the child.
class Constrained : public QWidget {
    Q_OBJECT
public:
    Constrained(QWidget* child, int maxWidth, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    int maxWidth() const { return max_; }
    // A screen whose layout changes with its width changes its column too.
    void setMaxWidth(int w);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    QWidget* child_;
    int max_;
};

class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(int rows = 4, QWidget* parent = nullptr);
    int rows() const;
    // The placeholder list shown (one shimmer for all its rows).
    class DsSkeletonList* list() const { return list_; }

private:
    class DsSkeletonList* list_ = nullptr;
};

class ErrorView : public QWidget {
    Q_OBJECT
public:
    ErrorView(std::exception_ptr error, std::function<void()> retry, QWidget* parent = nullptr);
    // Whether the error is a lost connection (the wifi-off icon shows).
    static bool isOffline(std::exception_ptr error);
    QString iconName() const { return icon_; }
    QString title() const;
    QString detail() const;
    DsButton* retryButton() const { return button_; }
    Kf* shake() const { return shake_; }

private:
    QString icon_;
    QLabel* title_;
    QLabel* detail_;
    DsButton* button_;
    Kf* shake_;
};

// Strokes a rounded rectangle as dashes of 6 every 11 along each contour.
class DashedBorder {
public:
    DashedBorder(QColor color, qreal radius) : color_(std::move(color)), radius_(radius) {}
    void paint(QPainter& p, const QRectF& area) const;
    // The dashes for an area (also used by tests): each a sub-path of the outline.
    static QPainterPath dashes(const QRectF& area, qreal radius);

private:
    QColor color_;
    qreal radius_;
};

class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& glyph, const QString& title, const QString& text = {}, QWidget* action = nullptr,
               QWidget* parent = nullptr);
    QWidget* frame() const { return frame_; }

private:
    QWidget* frame_;
};

// The switching and the state of a loader, apart from its data type.
class LoaderBase : public QWidget {
    Q_OBJECT
public:
    enum class Showing { Loading, Error, Content };
    Showing showing() const { return showing_; }
    bool loading() const { return loading_; }
    std::exception_ptr error() const { return error_; }
    QWidget* content() const { return content_; }
    // Runs the reload now (tests, retry buttons) without waiting for it.
    void reloadDetached();

signals:
    void stateChanged();

protected:
    explicit LoaderBase(QWidget* parent);
    virtual bool hasData() const = 0;
    virtual QWidget* buildContent() = 0;
    virtual QCoro::Task<> reloadTask() = 0;
    // Shows what the state asks for; the content is rebuilt only when asked.
    void rebuild(bool contentChanged);
    // A reload that failed while data was shown keeps the data and says so.
    static void tellReloadFailed(std::exception_ptr e);

    bool loading_ = true;
    std::exception_ptr error_;
    quint64 generation_ = 0;

private:
    QVBoxLayout* lay_;
    QWidget* content_ = nullptr;
    Showing showing_ = Showing::Loading;
    bool shown_ = false;
};

// Loads T and shows the builder's view of it; a failure is shown in place of
// the content only while no data has been loaded.
template <class T>
class Loader : public LoaderBase {
public:
    using Load = std::function<QCoro::Task<T>()>;
    using Reload = std::function<QCoro::Task<>()>;
    using Builder = std::function<QWidget*(const std::optional<T>& data, Reload reload)>;

    Loader(Load load, Builder builder, QWidget* parent = nullptr)
        : LoaderBase(parent), load_(std::move(load)), builder_(std::move(builder)) {
        rebuild(false);
        reloadDetached();
    }
    const std::optional<T>& data() const { return data_; }
    // Never fails; completes once the result (value or failure) is in the state.
    QCoro::Task<> reload() { return reloadTask(); }

protected:
    bool hasData() const override { return data_.has_value(); }
    QWidget* buildContent() override {
        QPointer<Loader> self(this);
        return builder_(data_, [self]() -> QCoro::Task<> {
            if (self) co_await self->reloadTask();
        });
    }
    QCoro::Task<> reloadTask() override {
        QPointer<Loader> self(this);
        const quint64 gen = ++generation_;
        loading_ = !data_.has_value();
        error_ = nullptr;
        rebuild(false);
        std::optional<T> value;
        std::exception_ptr failure;
        // The frame keeps its own copy: a lambda coroutine reads its captures
        // through the closure, which must outlive the wait even if this view goes.
        const Load load = load_;
        try {
            value = co_await load();
        } catch (...) {
            failure = std::current_exception();
        }
        // Gone meanwhile, or overtaken by a later reload: nothing to show.
        if (!self || gen != self->generation_) co_return;
        if (failure) {
            const bool hadData = data_.has_value();
            error_ = failure;
            loading_ = false;
            rebuild(false);
            if (hadData) tellReloadFailed(failure);
        } else {
            data_ = std::move(value);
            loading_ = false;
            rebuild(true);
        }
    }

private:
    Load load_;
    Builder builder_;
    std::optional<T> data_;
};
