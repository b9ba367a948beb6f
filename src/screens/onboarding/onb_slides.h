#pragma once
// The four slides of the owner's introduction (sale, stock, the debt book,
// reports with the assistant), paged by a drag, the arrow keys or the next
// button, each with an illustration made of sample data and three chips whose
// choice lasts while the screen does. Next on the last page or skip on any
// page leads to the shop type choice.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
namespace decor { class OneShot; }

namespace onb_intro {
struct Slide {
    QString kicker, title, body;
    QStringList chips;
};
// The slide table in the current language.
QList<Slide> _slides();
} // namespace onb_intro

// Pages laid side by side, one window wide each, moved by a drag or an animation.
class OnbPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimMs = 420;

    explicit OnbPager(QWidget* parent = nullptr);
    void setPages(const QList<QWidget*>& pages);
    int count() const { return int(pages_.size()); }
    QWidget* page(int i) const { return pages_.value(i); }
    // The page the pager rests on, or heads to.
    int current() const { return current_; }
    // The position shown now, in pages.
    double offset() const { return offset_; }
    bool animating() const;
    void animateTo(int page, int ms = kAnimMs);
    void jumpTo(int page);

signals:
    void pageChanged(int page);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void watch(QWidget* w);
    void place();
    void settle(int page);
    QList<QWidget*> pages_;
    int current_ = 0;
    double offset_ = 0, from_ = 0, to_ = 0;
    decor::OneShot* run_ = nullptr;
    // The drag in progress.
    bool pressed_ = false, dragging_ = false;
    QPointF pressAt_;
    double pressOffset_ = 0;
};

class OnbSlides : public QWidget {
    Q_OBJECT
public:
    explicit OnbSlides(QWidget* parent = nullptr);

    int index() const { return i_; }
    int picked(int slide) const { return picked_.at(size_t(slide)); }
    OnbPager* pager() const { return pager_; }
    // What the screen shows now (tests).
    QString counterText() const;
    QString nextLabel() const;

    // The next button: one page on, or on to the shop type choice from the last page.
    void _next();
    void _skip();
    void _pick(int slide, int chip);
    // The pages again from the slide table (a language change).
    void rebuild();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* buildPage(int index, const onb_intro::Slide& slide);
    // `was`: the chip selected before (-1: none changed), which fades out of its selected look.
    QWidget* chipRow(int index, const onb_intro::Slide& slide, int was);
    void onPage(int page);
    void buildBottom();
    void buildTop();

    int i_ = 0;
    std::array<int, 4> picked_{0, 0, 0, 0};
    OnbPager* pager_ = nullptr;
    QWidget* topHost_ = nullptr;
    QWidget* bottomHost_ = nullptr;
    QWidget* top_ = nullptr;
    QWidget* bottom_ = nullptr;
    QList<QWidget*> chipHosts_;
    QList<onb_intro::Slide> slides_;
};
