#pragma once
// The returns screen's state: one scanned sale line at a time, its quantity,
// reason and refund, the return's save and this month's list; and the rules
// its two layouts read.

#include "core/models/sales.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace returns_rules {
// The typed quantity: "," read as "."; a text that is not one number gives 0.
double num(const QString& typed);
// More than what is left of the line, beyond 1e-9; false without a line.
bool tooMany(const std::optional<ReturnCandidate>& line, double qty);
// The refund shown before the save: floor(price × qty + 0.5); 0 without a line.
double sum(const std::optional<ReturnCandidate>& line, double qty);
// What the lookup proposes: the scale quantity when above 0, else 1; never above what is left.
double proposedQty(std::optional<double> scaleQty, double left);
// The steps of the stepper, rounded to grams.
double stepPlus(double q, double left);
double stepMinus(double q);
// The sale had a debt part.
bool debtPart(const ReturnCandidate& line);
// "debt" for a sale with a debt part, else "cash" (a card sale too).
QString defaultRefund(const ReturnCandidate& line);
// "cash", "card", then "debt" for a sale with a debt part.
QStringList refundOptions(const std::optional<ReturnCandidate>& line);
QString refundLabel(const QString& type);
// The desk's three reasons in the language shown.
QStringList presets();
bool otherChipOn(bool otherReason, const QString& reason);
bool presetOn(const QString& preset, bool otherReason, const QString& reason);
// A tap on a preset chip and on the free-text chip: the new flag and reason.
void tapPreset(const QString& preset, bool& otherReason, QString& reason);
void tapOther(bool& otherReason, QString& reason);
// The desk layout: a window of 1000 and a body of 900 at least.
bool deskLayout(int windowWidth, int bodyWidth);
} // namespace returns_rules

// The last saved return, as the done card shows it.
struct ReturnDone {
    QString name;
    double qty = 0;
    double total = 0;
    QString unit;
};

class ReturnsState : public QObject {
    Q_OBJECT
public:
    explicit ReturnsState(QWidget* screen);

    QString _view = QStringLiteral("scan");
    bool _scanning = false;
    bool _busy = false;
    std::optional<ReturnLookup> _result;
    std::optional<ReturnCandidate> _picked;
    QString _qtyText = QStringLiteral("1");
    QString _reasonText;
    QString _refundType = QStringLiteral("cash");
    bool _saving = false;
    bool _otherReason = false;
    int _doneCount = 0;
    double _doneSum = 0;
    std::optional<ReturnDone> _lastDone;
    std::optional<ReturnsInfo> _monthList;

    // Read-only values.
    double _num() const { return returns_rules::num(_qtyText); }
    bool _tooMany() const { return returns_rules::tooMany(_picked, _num()); }
    bool _canSubmit() const;
    double _sum() const { return returns_rules::sum(_picked, _num()); }
    std::optional<Product> product() const { return _result ? _result->product() : std::nullopt; }
    QStringList refundOptions() const { return returns_rules::refundOptions(_picked); }
    // The scanner is heard in the scan view while the code dialog is closed.
    bool listening() const { return _view == QLatin1String("scan") && !_scanning; }

    QCoro::Task<void> _scan();
    QCoro::Task<void> _lookup(QString code);
    QCoro::Task<void> _chooseOther();
    QCoro::Task<void> _submit();
    QCoro::Task<void> _loadList();
    void _setView(const QString& view);
    void _setQty(double value);
    // A line chosen by a desk tile or the other-sale sheet (the quantity carries over).
    void choose(const ReturnCandidate& line);
    void stepPlus();
    void stepMinus();
    void stepAll();
    void setQtyText(const QString& text);
    void setReasonText(const QString& text);
    void setRefund(const QString& type);
    void tapPreset(const QString& preset);
    void tapOther();

signals:
    void changed();

private:
    QPointer<QWidget> screen_;
    // Raised whenever a lookup puts its answer on view: a save that ends
    // later clears only the result it saved.
    int resultNo_ = 0;
};
