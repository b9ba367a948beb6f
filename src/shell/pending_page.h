#pragma once
// The page over the outbox: whether the app is online, how much waits and
// how much failed, a button that starts a replay, and every queued operation
// (newest first) with the actions that repair a failed or doubtful one. It
// never talks to the server itself: every action goes through the outbox.

#include "core/json.h"
#include "ui/frames.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;
class DsIcon;
class Kf;

namespace pending_page {

// Opens the page on the context's navigator and completes when it closes;
// does nothing while the page is already open.
QCoro::Task<void> openPendingOps(QWidget* context);
// The page-open flag that the page sets while it exists.
bool pageOpen();

// The rules of the page, apart from its views.
QString kindName(const QString& kind);
QString glyph(const QString& kind);
struct StatusLook {
    QString name;
    QString tone;
};
StatusLook statusOf(const QString& status);
// The queue time as local "dd.MM HH:mm".
QString when(int64_t atMs);

struct StripLook {
    QString tone;  // "bad", "ok" or "warn"
    QString icon;  // "wifi" or "wifi_off"
    bool fading = false;
    QString title, counts;
    bool sendEnabled = false;
    bool spinner = false;
    double sendOpacity = 1.0;
};
// held: how many of the problems are writes held on a record that waits on a person.
StripLook stripLook(bool offline, bool syncing, int waiting, int problems, int held = 0);

// The banner title for an outbox this old; none below the 3-day mark.
std::optional<QString> ageBannerTitle(double ageDays);
// The banner's text, from the age of the oldest operation that can still be
// sent: connect and send; new offline writes are refused until then; or, when
// only operations waiting on a person are old, decide on them below.
QString ageBannerText(double sendableDays);

// One operation record as the page reads it.
struct OpView {
    QString id, kind, status;
    std::optional<QString> label;
    double amount = 0;
    int64_t at = 0;
    QString error, code;
    // Held: the operation whose record it waits on, and that one's title.
    QString hold, holdTitle;
    // How many writes are held on this one's record.
    int dependents = 0;
    static OpView of(const Json& op);
    QString title() const { return label.value_or(kindName(kind)); }
    bool held() const { return !hold.isEmpty() && status == QLatin1String("failed"); }
    // A record that writes wait on: decided on in the page's first section.
    bool blocks() const;
};
// The views of the queue in its order, holds named and dependents counted.
std::vector<OpView> viewsOf(const std::vector<Json>& ops);
// The status badge: a held write shows as waiting on its record.
StatusLook lookOf(const OpView& op);
struct Note {
    QString text, tone;
};
std::vector<Note> notesOf(const OpView& op);
// The row's actions in order: "retry", "confirm", "sellAnyway", "editAmount", "delete".
// A held write has "delete" only: its record is where the decision is made.
QStringList actionsOf(const OpView& op);
// The answer of the amount fix: white space and commas dropped, a number above 0.
std::optional<double> parseAmount(const QString& answer);
// Rows at these positions bob their glyphs when their status needs a person.
inline constexpr int kBobbingRows = 5;
bool bobs(const OpView& op, int position);

} // namespace pending_page

// The send button of the status strip: a label, or a spinner while a replay runs.
class PendingSendButton : public DsTappable {
    Q_OBJECT
public:
    explicit PendingSendButton(QWidget* parent = nullptr);
    void setState(bool enabled, bool spinner);
    bool spinner() const { return spinner_; }
    bool tapEnabled() const override { return enabled_ && !spinner_; }
    double opacity() const { return enabled_ || spinner_ ? 1.0 : 0.5; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont labelFont() const;
    bool enabled_ = false;
    bool spinner_ = false;
    anim::Loop* spin_ = nullptr;
    double spinT_ = 0;
};

// The status strip at the top of the page.
class PendingStrip : public QWidget {
    Q_OBJECT
public:
    explicit PendingStrip(QWidget* parent = nullptr);
    void setLook(const pending_page::StripLook& look);
    const pending_page::StripLook& look() const { return look_; }
    PendingSendButton* sendButton() const { return send_; }
    Kf* iconFade() const { return fade_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    pending_page::StripLook look_;
    DsIcon* icon_;
    Kf* fade_;
    QLabel* title_;
    QLabel* counts_;
    PendingSendButton* send_;
};

class PendingOpsPage : public SubPage {
    Q_OBJECT
public:
    explicit PendingOpsPage(QWidget* parent = nullptr);
    ~PendingOpsPage() override;

    // The row actions (each takes the operation record).
    QCoro::Task<void> _retry(Json op);
    QCoro::Task<void> _sellAnyway(Json op);
    QCoro::Task<void> _editAmount(Json op);
    QCoro::Task<void> _delete(Json op);
    // The service has it: looked up, then confirmed with its real id (or without one).
    QCoro::Task<void> _confirm(Json op);

    PendingStrip* strip() const { return strip_; }
    // The row cards in list order (tests).
    QList<QWidget*> rows() const;

private:
    void rebuild();
    QWidget* makeRow(const Json& op, const pending_page::OpView& v, int position);
    void run(QCoro::Task<void>&& task, const QString& what);

    PendingStrip* strip_ = nullptr;
    QVBoxLayout* bannerBox_ = nullptr;
    QWidget* decideCaption_ = nullptr;
    QVBoxLayout* decide_ = nullptr;  // the records that writes wait on
    QWidget* caption_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* empty_ = nullptr;
    // Rows kept between rebuilds, by what they show: a replay step touches only the rows it changed.
    QHash<QString, QPointer<QWidget>> rowsBySig_;
};
