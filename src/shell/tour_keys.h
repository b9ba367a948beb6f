#pragma once
// What the guided tour finds on the live screens: targets that screens attach
// to their widgets under a string id (with the hooks the tour types, reads,
// taps and reads a flag through), the registry of those alive now, and the
// object names of the main window's regions.
//
// A target sets its widget's objectName to its id. Several targets may share
// an id; the newest one that is shown wins. A target leaves the registry with
// its widget.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace TourKeys {
inline const QString rail = QStringLiteral("tour-rail");
inline const QString side = QStringLiteral("tour-side");
inline const QString content = QStringLiteral("tour-content");
inline const QString dock = QStringLiteral("dock");
// The rail and the side panel together.
inline const QString menuSide = QStringLiteral("menu-side");
// The region named by the key in a window of the application, in window
// coordinates; none when no such region is laid out with a size.
std::optional<QRect> rectOf(const QString& key);
} // namespace TourKeys

// The tour's ways into an element that is not a plain tap: in the order
// screens give them.
struct TourHooks {
    std::function<void()> onTap;                   // what the tour's tap does
    std::function<bool()> on;                      // an on/off state the tour reads
    QLineEdit* controller = nullptr;               // the field demo typing writes into
    std::function<void(const QString&)> onChanged;  // told after the controller was written
    std::function<QString()> read;                 // the value, when not the controller's text
    std::function<void(const QString&)> write;     // writes a value instead of the controller
};

class TourTarget : public QObject {
    Q_OBJECT
public:
    // Attaches a target to the widget under the id, or renews the hooks of the
    // one it has under that id (which then counts as the newest).
    static TourTarget* attach(QWidget* widget, const QString& id, TourHooks hooks = {});
    ~TourTarget() override;

    const QString& id() const { return id_; }
    // Moves the target to another id.
    void setId(const QString& id);
    QWidget* widget() const { return widget_; }
    const TourHooks& hooks() const { return hooks_; }

    // In window coordinates; none unless laid out with a width and height above 0.
    std::optional<QRect> rect() const;
    // Visible where it stands, with a rectangle that is not sideways out of its window.
    bool shown() const;
    QString value() const;
    void setValue(const QString& text);
    // Runs the tap hook of a shown target.
    bool tap();
    // Scrolls the enclosing scroll areas until the widget is in view (end edge, then start edge).
    QCoro::Task<void> reveal();
    // Closes the sheet or dialog of our navigator that holds the target.
    bool closeRoute();
    bool on() const;

private:
    TourTarget(QWidget* widget, QString id, TourHooks hooks);
    QPointer<QWidget> widget_;
    QString id_;
    TourHooks hooks_;
};

class TourTargets {
public:
    static TourTarget* find(const QString& id);
    static TourTarget* first(const QStringList& ids);
    static bool exists(const QString& id);
    static bool tap(const QString& id);
    static bool isOn(const QString& id);
    static bool closeRoute(const QString& id);

    // Through find: the widget, the value and a write (false when none is shown).
    static QWidget* widgetOf(const QString& id);
    static QString read(const QString& id);
    static bool write(const QString& id, const QString& value);
    // Every id with a target alive now, and all targets of one id, oldest first (tests).
    static QStringList ids();
    static QList<TourTarget*> all(const QString& id);
    // Forgets every registration (tests).
    static void reset();

private:
    friend class TourTarget;
    static void add(TourTarget* t);
    static void remove(TourTarget* t);
};
