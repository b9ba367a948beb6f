#pragma once
// The settings hub: who is signed in, the sections that open the settings
// pages, the device and shop switches, the update and learn rows and the
// sign-out; a narrow list, a wide layout with the chosen page inline, and a
// reduced view for an employee without the "settings" permission. With it
// the one opener of a settings page by its key.

#include "core/json_view.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class Navigator;
class SubPage;

namespace profile_screen {

// Opens the settings page of the key on the context's navigator and completes
// when it closes, then starts a refresh of the shop. A key the user may not
// open, or one without a page, does nothing.
QCoro::Task<void> openProfileView(QWidget* context, QString key);
// Whether openProfileView would open the key for the session now.
bool mayOpen(const QString& key);
// The page of a key without the gates (the wide pane); none for any other key
// and for "printer" (an opener's key only).
QWidget* _pageFor(const QString& key);
// The translated title of a page that is not built yet.
QString profileViewTitle(const QString& key);

struct Section {
    QString key, glyph, title, value;
};
// The sections the viewer gets, in the narrow hub's order.
QList<Section> _sections(const JsonView& shop);
// The same in the side list's order; its "shop" entry carries the shop's name.
QList<Section> asideSections(const JsonView& shop);

QString _initials(const QString& name);
QString _shopSub(const JsonView& shop);
// The label size of the printers section, with or without " mm".
QString labelPart(const JsonView& shop, bool mm);
QString receiptPart(const JsonView& shop);

} // namespace profile_screen

// The hub's state: the device switches, the two shop switches' saves and the
// side list's choice. It owns the saves in flight; a save whose hub went is dropped.
class ProfileState : public QObject {
    Q_OBJECT
public:
    explicit ProfileState(QObject* parent = nullptr);
    bool sound() const { return sound_; }
    bool vibe() const { return vibe_; }
    bool negBusy() const { return negBusy_; }
    bool barcodeBusy() const { return barcodeBusy_; }
    QString selected() const { return selected_; }
    // The selected key when the viewer gets it, else the first section ("shop").
    QString shown(const JsonView& shop) const;

    void setSound(bool on);
    void setVibe(bool on);
    void setPos(bool on);
    QCoro::Task<void> _toggleNegative();
    QCoro::Task<void> _toggleRequireBarcode();
    // Another side entry: chosen and the shop refreshed; the shown one does nothing.
    void select(const QString& key);

signals:
    void changed();

private:
    QCoro::Task<void> toggleFlag(QString key, bool ProfileState::*busy);
    bool sound_, vibe_;
    bool negBusy_ = false, barcodeBusy_ = false;
    QString selected_ = QStringLiteral("shop");
};

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    enum class Face { Loading, Employee, Narrow, Wide };
    static constexpr int kWideFrom = 900;
    static constexpr int kThreeTilesFrom = 560;
    explicit ProfileScreen(QWidget* parent = nullptr);
    ProfileState* state() const { return state_; }
    Face face() const { return face_; }
    int tileColumns() const { return columns_; }
    // The wide view's pane and the key it was started for.
    Navigator* pane() const { return pane_; }
    QString paneKey() const { return paneKey_; }
    // The window is a desk's (the learn row's choice).
    bool _desk() const;
    bool _learnOn() const;
    void _logout();
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Face faceFor(int width) const;
    QWidget* _fullView(const JsonView& shop);
    QWidget* _wideView(const JsonView& shop);
    QWidget* _employeeView(const JsonView& shop);
    QWidget* _profileCard(const JsonView& shop, bool employee);
    QWidget* _switches(const JsonView& shop, int top);
    QWidget* learnRow();
    QWidget* _updateRow();
    QList<QWidget*> _logoutRow();
    QWidget* tiles(const JsonView& shop);
    void open(const QString& key);

    ProfileState* state_;
    QWidget* content_ = nullptr;
    Face face_ = Face::Loading;
    int columns_ = 2;
    QPointer<Navigator> pane_;
    QString paneKey_;
};

// The two printer pages of the shop, with the sizes they are set to.
class PrintersPage : public QWidget {
    Q_OBJECT
public:
    explicit PrintersPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* holder_;
    QWidget* body_ = nullptr;
};
