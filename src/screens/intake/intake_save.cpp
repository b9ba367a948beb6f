// Saving one intake line from the form: the state saves it; the form opens
// the label sheet after "save and label".
#include "screens/intake/intake_view.h"

#include "core/async.h"
#include "screens/intake/intake_label.h"

namespace {

IntakeView::LabelSheet& labelSheetHook() {
    static IntakeView::LabelSheet hook;
    return hook;
}

} // namespace

void IntakeView::setLabelSheet(LabelSheet sheet) { labelSheetHook() = std::move(sheet); }

void IntakeView::save(bool withLabel) { state_->save(withLabel); }

QCoro::Task<void> IntakeView::openLabel_(Product product) {
    const LabelSheet sheet = labelSheetHook() ? labelSheetHook() : LabelSheet(&intake_label::showIntakeLabelSheet);
    auto task = sheet(this, std::move(product));
    co_await std::move(task);
}

void IntakeView::showSaved(const Product& answer) { state_->takeSaved(answer, state_->formLine()); }
