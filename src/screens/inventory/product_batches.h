#pragma once
// The product card's batches: each batch of the stock with what is left of it,
// when it came in and, in shops that track expiry dates, its expiry date, which
// one editor at a time sets, changes or clears.

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class DateField;
class QVBoxLayout;

namespace product_batches {
// "bad" (expired), "warn" (0 to 7 days left), "ok", or "muted" without a date that reads.
QString tone(const Batch& batch);
// The stored expiry as a bare date: the text up to its first blank, then up to its first "T".
QString storedDay(const QString& expiry);
} // namespace product_batches

class Batches : public QWidget {
    Q_OBJECT
public:
    // `expiry`: the shop's profile tracks expiry dates (the dates show and can be edited).
    Batches(const Product& product, bool expiry, QWidget* parent = nullptr);

    // The state as tests and the gallery read and set it.
    const std::optional<QList<Batch>>& batches() const { return batches_; }
    std::optional<int64_t> openId() const { return openId_; }
    bool saving() const { return saving_; }
    bool tracksExpiry() const { return expiry_; }
    // The list as an answer would give it (a load still running is then dropped).
    void setBatches(const QList<Batch>& list);
    // The open editor, null when none is open.
    DateField* editor() const;

    // Opens the batch's editor with its stored date, or closes it when it is the open one.
    void toggle(const Batch& batch);
    // A text of the editor (typed, or empty from its clear button).
    QCoro::Task<void> changed(Batch batch, QString text);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QCoro::Task<void> load();
    void rebuild();
    void fill(QVBoxLayout* col);
    QWidget* row(const Batch& batch, int index);

    int64_t productId_;
    QString unit_;
    bool expiry_;
    bool started_ = false;
    std::optional<QList<Batch>> batches_;
    std::optional<int64_t> openId_;
    QString date_;  // the open editor's text, kept across rebuilds
    bool saving_ = false;

    QVBoxLayout* lay_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<DateField> editor_;
};
