#pragma once
// The root view: the application frame, rebuilt whole when the language, the
// darkness or lite mode changes, and the switch that decides which top-level
// view is shown.

#include "core/json_view.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/toast.h"

namespace root {

enum class View { Login, TermsOwnerNeeded, TermsGate, Pos, Main };

struct Inputs {
    bool authed = false;
    bool expired = false;
    QString expiredMessage;
    std::optional<JsonView> shop;
    QString postponedTermsVersion;
    bool posActive = false;  // PosPrefs::active of the window size
    bool posLocked = false;  // the desk was locked: its lock screen shows at any size
    QSizeF windowSize;
};

struct Decision {
    View view = View::Login;
    QString message;                     // sign-in screen
    QString termsVersion;                // terms gate
    std::optional<QString> effectiveAt;  // terms gate, only when not blocking
    bool later = false;                  // terms gate offers "later"
    bool startOnb = false;               // ask the onboarding at the end of the frame
    bool onbDesk = false;
    // Two decisions with the same key show the same view with the same arguments.
    QString key() const;
};

Decision decide(const Inputs& in);

// "root-", the language, "-", the dark flag, "-", the lite flag.
QString rootKey();

} // namespace root

// The root switch.
class Root_ : public QWidget {
    Q_OBJECT
public:
    explicit Root_(QWidget* parent = nullptr);
    // Decides again from the session, the POS preference and the window size.
    void recompute();
    // A retired switch (its tree is being discarded) decides nothing more.
    void retire() { retired_ = true; }
    const root::Decision& decision() const { return decision_; }
    QWidget* current() const { return current_; }

    // Replaces the construction of a view (tests); returning null builds the usual one.
    static std::function<QWidget*(const root::Decision&)>& viewFactory();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* build(const root::Decision& d);
    bool wasAuthed_ = false;
    bool retired_ = false;
    bool onbQueued_ = false;
    root::Decision decision_;
    QString shownKey_;
    QPointer<QWidget> current_;
};

class ZelmoraApp : public QWidget {
    Q_OBJECT
public:
    explicit ZelmoraApp(QWidget* parent = nullptr);
    ~ZelmoraApp() override;
    QString key() const { return key_; }
    Root_* rootSwitch() const { return root_; }
    Navigator* navigator() const { return nav_; }
    // How many times the tree below the frame was built.
    int builds() const { return builds_; }

private:
    void rebuild();
    QString key_;
    QPointer<QWidget> subtree_;
    QPointer<Root_> root_;
    QPointer<Navigator> nav_;
    Messenger* messenger_ = nullptr;
    int builds_ = 0;
};
