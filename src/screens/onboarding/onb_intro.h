#pragma once
// The owner's first steps in the shop, derived from three reads of the
// service: the start checklist shown on the ready screen and the desk welcome.

#include "core/json_view.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

struct OnbCheckItem {
    QString title;
    QString subtitle;
    bool done = false;
    bool optional = false;
    bool operator==(const OnbCheckItem&) const = default;
};

namespace onb_intro {

// What the three reads found.
struct ChecklistFacts {
    int products = 0;
    bool sale = false;
    bool employee = false;
};

// The five items in their fixed order, texts in the current language.
QList<OnbCheckItem> checklistItems(const std::optional<JsonView>& shop, const ChecklistFacts& facts);
// The shop's name and its type's name, empty parts dropped, joined by " · ".
QString shopTitle(const std::optional<JsonView>& shop);
// GET /products, then GET /sales?limit=1, then GET /employees, one after
// another; a failed read counts as nothing found. Never throws.
QCoro::Task<QList<OnbCheckItem>> loadChecklist();
// The step to take now: the first pending item that is not optional; -1 when none.
int currentIndex(const QList<OnbCheckItem>& items);
int doneCount(const QList<OnbCheckItem>& items);

} // namespace onb_intro

#include <QObject>

// The checklist of one screen: loaded once when the screen opens; a list that
// arrives after the screen (and this object with it) went is dropped.
class OnbChecklistLoad : public QObject {
    Q_OBJECT
public:
    explicit OnbChecklistLoad(QObject* parent = nullptr) : QObject(parent) {}
    // None until the reads have ended.
    std::optional<QList<OnbCheckItem>> items;
    void start();
    bool started() const { return started_; }

signals:
    void loaded();

private:
    bool started_ = false;
};
