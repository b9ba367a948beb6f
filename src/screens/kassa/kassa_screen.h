#pragma once
// The cash-desk tab: the sale screen, goods intake or the sales history, with
// the mode control above (narrow windows) or beside (wide windows) them. It
// follows the modes other screens ask for through the shell, keeps intake
// from users without the permission, publishes the mode it shows, and takes
// scan requests for the history view.

#include "ui/ds_controls.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class SaleMode;

// (key, label) pairs of the mode control.
using KassaModes = QList<QPair<QString, QString>>;
using KassaModeChanged = std::function<void(const QString& mode)>;

// One segment or tab of the mode controls; the tour finds it as "kassa-mode-<key>".
class KassaModeTab_ : public DsTappable {
    Q_OBJECT
public:
    enum class Look { Segment, DeskTab };
    KassaModeTab_(QString key, QString label, bool selected, Look look, DsTap tap, QWidget* parent = nullptr);
    QString key() const { return key_; }
    QString label() const { return label_; }
    bool selected() const { return selected_; }
    // The label as drawn at the current width.
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    QString key_, label_;
    bool selected_;
    Look look_;
    double on_ = 0;  // how far the look has moved to the selected one
};

// The mode control of narrow windows: a pill-shaped track of equal segments.
class ModeSwitch_ : public QWidget {
    Q_OBJECT
public:
    ModeSwitch_(const KassaModes& segments, const QString& current, KassaModeChanged onChanged, QWidget* parent = nullptr);
    QList<KassaModeTab_*> segments() const { return segs_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<KassaModeTab_*> segs_;
};

// The mode tabs of wide windows, with the way back to the sale outside it.
class PcTabs_ : public QWidget {
    Q_OBJECT
public:
    PcTabs_(const KassaModes& tabs, const QString& current, KassaModeChanged onChanged, QWidget* parent = nullptr);
    QList<KassaModeTab_*> tabs() const { return tabs_; }
    // Null on the sale tab.
    DsTappable* backButton() const { return back_; }

private:
    QList<KassaModeTab_*> tabs_;
    DsTappable* back_ = nullptr;
};

class KassaScreen : public QWidget {
    Q_OBJECT
public:
    // From this window width the desk tabs, below it the mode control.
    static constexpr int kWideWidth = 920;
    static constexpr int kSwitchMaxWidth = 560;

    explicit KassaScreen(QWidget* parent = nullptr);
    ~KassaScreen() override;

    // The mode for a requested view: unknown views, and intake without the permission, give "sale".
    static QString _allowed(const QString& view);

    QString mode() const { return mode_; }
    QString view() const { return mode_; }
    bool historyAutoScan() const { return historyAutoScan_; }
    // The arrangement last built: desk tabs (wide) or the mode control.
    bool wide() const { return wide_; }
    QWidget* content() const { return content_; }
    SaleMode* sale() const;
    QWidget* modeControl() const { return control_; }

    void _takeHistoryScan();
    void _onShell();
    void _setMode(const QString& mode);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setState(const std::function<void()>& change);
    void build();
    QWidget* makeControl(bool wide);
    void placeControl(QWidget* control);
    // The intake form and the sales history, which live in their own features.
    QWidget* intakeView(std::function<void()> catalogTaken, std::function<void()> saved, QWidget* deskTabs);
    QWidget* historyView(QWidget* deskTabs);
    int windowWidth() const;
    void watchWindow();

    QString mode_;
    int nonce_ = 0;
    bool historyAutoScan_ = false;
    bool built_ = false;
    bool wide_ = false;
    QString contentMode_;
    QPointer<QWidget> content_;
    QPointer<QWidget> controlHolder_;
    QPointer<QWidget> control_;
    QPointer<QWidget> intake_;
    QPointer<QWidget> watched_;
};
