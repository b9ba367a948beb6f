#pragma once
// The owner's introduction ends here: the shop is open, how many of the five
// first steps are done, and the way on to the chapter list or out for later.

#include "screens/onboarding/onb_intro.h"

#include <QWidget>

class OnbButton;
class OnbChecklist;
class OnbRing;
class QVBoxLayout;

namespace onb_ready {
// The ring's count: 1 while loading (the shop itself is the first step).
int ringDone(const std::optional<QList<OnbCheckItem>>& items);
// "«name» ochildi. ..."
QString shopLine(const QString& name);
} // namespace onb_ready

class OnbReady : public QWidget {
    Q_OBJECT
public:
    explicit OnbReady(QWidget* parent = nullptr);
    OnbChecklistLoad* state() const { return state_; }
    // The views of the latest build.
    OnbRing* ring() const { return ring_; }
    QString ringText() const { return ringText_; }
    OnbChecklist* checklist() const { return list_; }
    QWidget* spinner() const { return spinner_; }
    OnbButton* laterButton() const { return later_; }
    OnbButton* startButton() const { return start_; }
    // Builds again from the state (the gallery fills the state first).
    void rebuild();

private:
    OnbChecklistLoad* state_;
    QVBoxLayout* root_ = nullptr;
    QWidget* body_ = nullptr;
    OnbRing* ring_ = nullptr;
    QString ringText_;
    OnbChecklist* list_ = nullptr;
    QWidget* spinner_ = nullptr;
    OnbButton* later_ = nullptr;
    OnbButton* start_ = nullptr;
};
