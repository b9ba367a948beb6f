#pragma once
// The detail pane of one seller's month: the period with its badges, the net
// and the bonus, the carried shortfall, the plan card with its editor (an
// employee of the current month only), every figure of the row, the shift
// note and the plan history. Its state lives in KpiDetailState.

#include "screens/kpi/kpi_state.h"
#include "ui/ds_controls.h"
#include "ui/inputs/fields.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kpi_screen {

// One line of the figures card.
struct FigureLine {
    QString label;
    QString value;
    enum class Ink { Text, Bad, Ok } ink = Ink::Text;
    // A muted note under the line (discounted checks, short shifts) or a warning (cost prices).
    QString note;
    bool warn = false;
};
QList<FigureLine> figureLines(const Row& row);
// The period over the pane: the month's label, or from — to outside month mode.
QString periodLabel(const Resp& resp);
// One history entry's right-hand text and whether it reads as switched off.
QString historyText(const JsonView& entry, bool* off = nullptr);

} // namespace kpi_screen

class KpiDetail : public QWidget {
    Q_OBJECT
public:
    // A fresh pane per row key; `load` false waits for the plan info to be given (fixtures).
    KpiDetail(KpiDetailState* state, QWidget* parent = nullptr);
    KpiDetailState* state() const { return state_; }
    void rebuild();

    DsButton* editButton() const { return edit_; }
    AmountField* amountField() const { return amountField_; }
    QLineEdit* percentEdit() const { return percentEdit_; }
    AmountField* bonusField() const { return bonusField_; }
    DsButton* saveButton() const { return save_; }
    DsButton* cancelButton() const { return cancel_; }
    DsButton* offButton() const { return off_; }
    QWidget* bonusWarning() const { return warning_; }
    QString noteText() const { return note_; }
    QScrollArea* scroller() const { return scroll_; }

private:
    QWidget* planCard();
    QWidget* editor();
    QWidget* figuresCard();
    QWidget* historyCard();

    KpiDetailState* state_;
    QVBoxLayout* host_;
    QPointer<QScrollArea> scroll_;
    QPointer<DsButton> edit_, save_, cancel_, off_;
    QPointer<AmountField> amountField_, bonusField_;
    QPointer<QLineEdit> percentEdit_;
    QPointer<QWidget> warning_, editor_;
    QString note_;
    bool editorShown_ = false;
};
