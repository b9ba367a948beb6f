#pragma once
// The phone layout's floating glass tab bar: one button per allowed main tab,
// the current one raised as a round accent button standing above the glass,
// the others flat (glyph over label); the kassa button carries the open-cart
// count. The bar is kept across the main window's rebuilds so that a change of
// tab can animate from one form to the other.

#include "shell/nav.h"
#include "ui/anim/decor.h"
#include "ui/ds_controls.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class DsCount;
class DsGlass;
namespace decor {
class OneShot;
}

namespace glass_tab_bar {
struct Entry {
    AppTab tab;
    QString glyph;
    QString label;
};
// The bar's entries that the user may open, in order.
QList<Entry> entries();
} // namespace glass_tab_bar

// One button of the bar in its flat or raised form.
class KassaTab : public DsTappable {
    Q_OBJECT
public:
    static constexpr int kFlatHeight = 52;
    static constexpr int kRaisedHeight = 82;
    static constexpr int kCircle = 54;
    static constexpr int kChange = 260;  // ms

    KassaTab(const QString& glyph, const QString& label, bool selected, int badge, DsTap tap, QWidget* parent = nullptr);
    ~KassaTab() override;
    QString label() const { return label_; }
    QString glyph() const { return glyph_; }
    bool selected() const { return selected_; }
    // The label as drawn in the current width.
    QString shownLabel() const;
    int badge() const { return badge_; }
    DsCount* bubble() const { return bubble_; }
    // While the form changes: 0 flat, 1 raised (the incoming form's progress).
    double raise() const { return raise_; }
    bool changing() const;
    // The circle of the raised form and the glyph of the flat form where they stand at rest.
    QRectF circleRect() const;
    QRectF flatGlyphRect() const;
    // The ring pinging behind the raised circle (null while flat).
    PingRing* ping() const { return ping_; }

    void setSelected(bool on);
    void setBadge(int count);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    void paintFlat(QPainter& p, double opacity, double dy);
    void paintRaised(QPainter& p, double opacity, double dy);
    void placeExtras();
    void syncPing();
    // The vertical offset and opacity of each form now.
    double flatOpacity() const;
    double raisedOpacity() const;
    double flatShift() const;
    double raisedShift() const;

    QString glyph_, label_;
    bool selected_;
    int badge_ = 0;
    double raise_;
    double from_ = 0;
    DsCount* bubble_ = nullptr;
    decor::OneShot* run_ = nullptr;
    QPointer<PingRing> ping_;
};

class GlassTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 88;
    static constexpr int kGlass = 64;
    static constexpr int kMaxWidth = 520;
    static constexpr int kSide = 12;
    static constexpr int kBottom = 10;
    // Room above the bar for the raised button's ring.
    static constexpr int kTopRoom = 14;

    using Select = std::function<void(AppTab tab)>;
    explicit GlassTabBar(Select onSelect, QWidget* parent = nullptr);
    // The entries, the tab shown (profile and add show as the menu) and the open-cart
    // count; the same entries keep their buttons, so a new tab changes their forms.
    void set(const QList<glass_tab_bar::Entry>& entries, AppTab current, int openCarts);
    QList<KassaTab*> tabs() const { return tabs_; }
    KassaTab* tabFor(AppTab tab) const;
    // The glass panel's box in the bar.
    QRect panelRect() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    Select onSelect_;
    QList<glass_tab_bar::Entry> entries_;
    QList<KassaTab*> tabs_;
    DsGlass* glass_ = nullptr;
};
