#pragma once
// The sales report's state: the chosen period and the typed range, the last
// summary and staff answers, and the loads in flight. Only the newest load's
// answers count; a closed screen's answers are dropped.

#include "core/models/reports.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class QWidget;

class ReportsScreenState : public QObject {
    Q_OBJECT
public:
    // Without `load` nothing is requested (pictures and fixtures fill the fields).
    explicit ReportsScreenState(bool load = true, QObject* parent = nullptr);

    QString _period = QStringLiteral("day");
    // The two date fields' texts as typed (dd.mm.yyyy through the field's mask).
    QString _fromText, _toText;
    std::optional<Report> _report;
    QList<EmployeeStat> _staff;
    std::exception_ptr _error;
    bool _exporting = false;
    int _seq = 0;
    QString _lastKey;
    bool _sendingDaily = false;

    // Today in Uzbekistan, on the injectable clock.
    static QString today();
    QString _davr() const;
    static QString _validIso(const QString& masked, const QString& max, const QString& min = {});
    QString _from() const;
    QString _to() const;
    std::optional<QString> _qFrom() const;
    std::optional<QString> _qTo() const;
    bool _rangeReady() const;
    QString _key() const;
    QString _rangeLabel() const;
    QString _pillLabel() const;

    // The body's state.
    bool waitingForRange() const { return !_report && !_rangeReady(); }
    bool loadingView() const { return !_report && !_error && _rangeReady(); }
    bool failedView() const { return !_report && _error != nullptr; }

    // Loads the report for the current key unless it is the key of the last load.
    QCoro::Task<void> _load(bool force = false);
    void load(bool force = false);
    // A period tab: the same period does nothing.
    void setPeriod(const QString& period);
    void setFromText(const QString& text);
    void setToText(const QString& text);
    // The failure view's button.
    void retry();
    // The screen closes: answers still on their way change nothing.
    void close();

    // The report as a file in Downloads; a second call while one runs does nothing.
    QCoro::Task<void> _export(QWidget* context);
    // The suggested file name of the current period or range.
    QString _exportName() const;
    // Asks the service to send the evening report now.
    QCoro::Task<void> _sendDaily();
    // The error toast's key for a failed evening report.
    static QString _sendDailyErrorKey(const std::exception_ptr& e);

    // Links through the shell.
    void _openExpenses(QWidget* context);
    void _openKpi(QWidget* context);
    void _openProduct(QWidget* context, const QString& name, std::optional<int64_t> productId);

signals:
    void changed();
    // Only the staff rows changed.
    void staffChanged();

private:
    QCoro::Task<void> loadStaff(int n, QString period, std::optional<QString> from, std::optional<QString> to);
    bool closed_ = false;
};
