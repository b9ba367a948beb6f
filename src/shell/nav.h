#pragma once
// The navigation state every screen uses (stand-in: the main tab, the kassa
// view, the terms version the owner postponed and the reset; the tabs,
// sub-screens and openers come with the app shell).

#include "core/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

enum class AppTab { Home, Customers, Add, Kassa, Profile };

class Shell : public QObject {
    Q_OBJECT
public:
    static Shell& instance();

    static AppTab tab();
    static void setTab(AppTab tab);
    static QString kassaView();
    static const std::optional<Json>& kassaItem();
    static int deskPages();

    // Home tab, kassa view "sale", no catalog item, desk sub-pages closed; notifies.
    static void reset();

    // The terms version the owner postponed with the terms gate's later action.
    static QString postponedTermsVersion();
    static void setPostponedTermsVersion(const QString& version);

    // Back to the start state without notifying (tests).
    static void resetState();

signals:
    void changed();

private:
    AppTab tab_ = AppTab::Home;
    QString kassaView_ = QStringLiteral("sale");
    std::optional<Json> kassaItem_;
    int deskPages_ = 0;
    QString postponed_;
};

// The desk layout's inner navigator shows the title of its first two pages
// in its top bar, so those pages hide their own header.
class DeskChrome {
public:
    static bool hides(const QWidget* route);
    // Called by the desk layout's route observer for each route it records.
    static void record(const QWidget* route);
    static void clear();
};
