#pragma once
// The warranty check's state: the typed or scanned IMEI, the device found,
// and the checks made during this run (one list for every warranty screen);
// and the rules the two layouts read.

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace warranty_rules {
struct Box {
    QString tone, icon, title, subtitle;
};
struct Cell {
    QString label, value;
};
struct Step {
    QString tone, title, date;
};
// Tone name and label of a device in the recent list.
QPair<QString, QString> statusOf(const ImeiInfo& info);
// The phone's warranty box.
Box box(const ImeiInfo& info);
// The hero card's tone: warn without a warranty, ok while it holds, else bad.
QString heroTone(const ImeiInfo& info);
// The ring's arc (0 … 1): days left of the warranty's length while it holds, else empty.
double ringFraction(const ImeiInfo& info);
// The ring's figure and its word.
QString centreFigure(const ImeiInfo& info);
QString centreWord(const ImeiInfo& info);
QList<Cell> cells(const ImeiInfo& info);
// The hero's history; the check's own row is dated now, in Tashkent.
QList<Step> timeline(const ImeiInfo& info, const QDateTime& now);
// The sale that sold the device, when it has a number.
std::optional<int64_t> saleId(const ImeiInfo& info);
// The recent list's key: the product's IMEI, empty when absent.
QString keyOf(const ImeiInfo& info);
// The list after remembering info: one entry per key, newest first, at most 6.
QList<ImeiInfo> remembered(QList<ImeiInfo> list, const ImeiInfo& info);
} // namespace warranty_rules

class WarrantyState : public QObject {
    Q_OBJECT
public:
    explicit WarrantyState(QWidget* screen);

    static constexpr int kMinDigits = 6;
    static constexpr int kRecentMax = 6;

    QString _text;
    std::optional<ImeiInfo> _shown;
    bool _looking = false;
    bool _scanning = false;
    bool _notFound = false;

    QString _digits() const;
    bool enoughDigits() const { return _digits().size() >= kMinDigits; }
    bool canLook() const { return enoughDigits() && !_looking; }

    QCoro::Task<void> _look(std::optional<QString> code = std::nullopt);
    void _useCode(const QString& code);
    QCoro::Task<void> _scan();
    void _clear();
    void tapRecent(int index);
    // The user's typing: tells `typed`, never `changed`, so nothing is built
    // again under the field while it handles its own key.
    void setText(const QString& text);

    // The checks of this run, shared by every warranty screen; emptied when
    // the session signs out or moves to another shop.
    static const QList<ImeiInfo>& _recent();
    static void _remember(const ImeiInfo& info);
    static void resetRecent();
    // Tone name and label of a device, as the recent list shows it.
    static QPair<QString, QString> _statusOf(const ImeiInfo& info) { return warranty_rules::statusOf(info); }

signals:
    // The result, the flags or the recent list changed.
    void changed();
    // The field's text changed by typing.
    void typed();
    // The state wrote the field's text (a scan, a recent entry, the clear button).
    void textReplaced(const QString& text);

private:
    QPointer<QWidget> screen_;
};
