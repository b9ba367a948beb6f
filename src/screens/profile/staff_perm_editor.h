#pragma once
// The permission editor of one employee: the caption with the count, the four
// presets (which replace the selection), one switch per key in the
// catalogue's groups, and the save shown only after a change. Embedded in the
// employee card and in the staff page's desk pane.

#include "screens/profile/staff_state.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

class PermissionEditor : public QWidget {
    Q_OBJECT
public:
    // The catalogue is loaded once, when the editor is first shown.
    PermissionEditor(Employee employee, std::function<void()> onSaved, QWidget* parent = nullptr);
    PermEditorState* state() const { return state_; }
    // Builds from the state without loading the catalogue (fixtures).
    void preload(PermCatalog catalog);
    void rebuild();

protected:
    void showEvent(QShowEvent* e) override;

private:
    PermEditorState* state_;
    QVBoxLayout* lay_;
    QWidget* content_ = nullptr;
    bool loadStarted_ = false;
};
