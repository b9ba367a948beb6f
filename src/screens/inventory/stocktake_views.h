#pragma once
// The stocktake's small painted views: the progress card, the pill tabs, the
// money card, and the result view's banner, tiles and rows.

#include "core/json_view.h"
#include "screens/inventory/stocktake_rules.h"

#include <QWidget>

#include <functional>

namespace anim {
class Loop;
}
namespace decor {
class OneShot;
}
class PopOnChange;

// The ring with the percentage, the figure and (phone) the over and short
// badges. The ring fills to the fraction in 900 ms, at once under reduced motion.
class StocktakeProgress : public QWidget {
    Q_OBJECT
public:
    explicit StocktakeProgress(bool desk, QWidget* parent = nullptr);
    void setValues(int counted, int64_t jami, double fraction, int over, int shortCount);
    double shownFraction() const { return shown_; }
    double fraction() const { return target_; }
    QString figure() const;
    QString percent() const;
    int over() const { return over_; }
    int shortCount() const { return short_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {240, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool desk_;
    int counted_ = -1;
    int64_t jami_ = 0;
    double target_ = 0, from_ = 0, shown_ = 0;
    int over_ = 0, short_ = 0;
    double orbit_ = 0, ping_ = 0, popScale_ = 1, sweep_ = 1;
    decor::OneShot* fill_ = nullptr;
    decor::OneShot* pop_ = nullptr;
    anim::Loop* orbitLoop_ = nullptr;
    anim::Loop* pingLoop_ = nullptr;
    anim::Loop* sweepLoop_ = nullptr;
};

// The phone layout's tab switch: one pill of equal width per item.
class StocktakePillTabs : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString key, label;
        int count = 0;
    };
    explicit StocktakePillTabs(std::function<void(const QString&)> onPick, QWidget* parent = nullptr);
    void setItems(const QString& current, const QList<Item>& items);
    QString current() const { return current_; }
    const QList<Item>& items() const { return items_; }
    QRect pillRect(int i) const;
    QSize sizeHint() const override { return {300, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<void(const QString&)> onPick_;
    QString current_;
    QList<Item> items_;
    anim::Loop* breath_ = nullptr;
    double breathT_ = 0;
};

// The desk's money card: at cost, at sell price, the difference so far and the not-priced note.
class StocktakeMoneyCard : public QWidget {
    Q_OBJECT
public:
    explicit StocktakeMoneyCard(QWidget* parent = nullptr);
    void setMoney(const stocktake::Money& m);
    // The lines as shown (label, value), then the note when there is one.
    QStringList lines() const;
    QSize sizeHint() const override { return {300, 150}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    stocktake::Money m_;
};

// The result's banner in a fixed blue gradient.
class StocktakeDoneBanner : public QWidget {
    Q_OBJECT
public:
    explicit StocktakeDoneBanner(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override { return {300, 76}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

class StocktakeTile : public QWidget {
    Q_OBJECT
public:
    StocktakeTile(const QString& label, const QString& value, const QString& tone, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString value() const { return value_; }
    QSize sizeHint() const override { return {160, 84}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_, value_, tone_;
};

// The result's rows: name, before → actual, and the change badge.
class StocktakeResultList : public QWidget {
    Q_OBJECT
public:
    explicit StocktakeResultList(QList<JsonView> rows, QWidget* parent = nullptr);
    const QList<JsonView>& rows() const { return rows_; }
    static constexpr int kRow = 60;
    QSize sizeHint() const override { return {300, int(rows_.size()) * kRow}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<JsonView> rows_;
};

// The result's bottom bar: "Omborga" closes the page.
QWidget* stocktakeResultCta(QWidget* page);
