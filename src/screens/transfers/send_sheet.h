#pragma once
// Sending picked goods to another branch of the group: the sheet with the
// receiving branch, the lines and a note, and the one request that creates the
// transfer. A client id kept for 15 minutes per signature (branch and lines)
// lets a repeated attempt find the transfer an earlier one may have made.

#include "core/json.h"
#include "core/transfer_util.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DsButton;
class InputBox;
class QVBoxLayout;

namespace send_sheet {

// The preference that holds the client id of the last attempt.
inline constexpr const char* kUidKey = "velkor.transferuid.v1";
// How long an attempt's client id is reused.
inline constexpr int64_t kUidReuseMs = 15 * 60 * 1000;
inline constexpr int kNoteMax = 200;

// Opens the sheet; true only after a successful send (a duplicate answer included).
QCoro::Task<bool> showSendSheet(QWidget* context, QList<PickLine> lines, std::function<void()> reload);

// The request's "items", in pick order: "product_id" (or null) then "qty" as a real.
Json transferItems(const QList<PickLine>& lines);
// The compact JSON of {"to_shop_id", "items"}; the note is not part of it.
QString transferSignature(int64_t toShopId, const Json& items);
// The client id for a signature: the stored one while it is young and signed
// the same, else a new one; the record is rewritten either way.
QString transferUid(const QString& signature);
void forgetTransferUid();

// One branch goods can be sent to, read leniently.
struct Target {
    std::optional<int64_t> id;
    QString name;
    bool isMain = false;
    static Target from(const Json& row);
};

class SendSheetState : public QObject {
    Q_OBJECT
public:
    SendSheetState(QList<PickLine> lines, std::function<void()> reload, QObject* parent = nullptr);

    const QList<PickLine>& lines() const { return lines_; }
    // None while the first load runs; empty without targets or after a failed first load.
    const std::optional<QList<Target>>& targets() const { return targets_; }
    std::optional<int64_t> toShopId() const { return toShopId_; }
    // The chosen branch as listed (none when not chosen or not in the list).
    std::optional<Target> chosen() const;
    bool sending() const { return sending_; }
    QString note() const { return note_; }
    void setNote(const QString& text);
    // Ignored while sending.
    void choose(int64_t id);
    bool canSend() const { return toShopId_.has_value() && !lines_.isEmpty(); }
    QString buttonLabel() const;

    QCoro::Task<void> loadTargets(bool first = false);
    // The answer of a target load: on the first one a single target is chosen.
    void applyTargets(QList<Target> targets, bool first);
    // Shows the sheet as it looks while a send is on its way (the gallery).
    void previewSending() {
        sending_ = true;
        emit changed();
    }
    QCoro::Task<void> send();

    // The sheet has closed: later results change nothing here.
    void markClosed() { open_ = false; }
    bool isOpen() const { return open_; }
    // Closes the sheet with true after a send went through.
    std::function<void()> onSent;

signals:
    void changed();

private:
    void failed(std::exception_ptr error);

    QList<PickLine> lines_;
    std::function<void()> reload_;
    std::optional<QList<Target>> targets_;
    std::optional<int64_t> toShopId_;
    QString note_;
    bool sending_ = false;
    bool open_ = true;
};

// The sheet's content, drawn from its state; the note field and the lines are
// built once, the branch choice and the button follow every change.
class SendSheetBody : public QWidget {
    Q_OBJECT
public:
    // With the sheet's panel the button row is pinned under its scrolling part.
    SendSheetBody(QList<PickLine> lines, std::function<void()> reload, QWidget* sheet = nullptr,
                  QWidget* parent = nullptr);
    SendSheetState* state() const { return state_; }
    DsButton* sendButton() const { return send_; }
    InputBox* noteBox() const { return note_; }
    // The action row to pin under the scrolling part of the sheet.
    QWidget* actions() const { return actions_; }

private:
    void sync();
    void rebuildTargets();
    QWidget* pill(const Target& target);
    SendSheetState* state_;
    QWidget* targetsHost_;
    QVBoxLayout* targetsLay_;
    InputBox* note_;
    DsButton* send_;
    QWidget* actions_;
    // What the branch area was last built from.
    QString builtKey_;
};

} // namespace send_sheet
