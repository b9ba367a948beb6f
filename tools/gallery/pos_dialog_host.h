#pragma once
// The desk's dialogs in the gallery: a page under a navigator that opens the
// dialog once shown. With motion turned off (stillMotion) a dialog is pictured
// at its end frame.

#include "core/platform/appearance_source.h"
#include "screens/pos/pos_dialog.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>
#include <QShowEvent>

#include <memory>

namespace gallery {

inline void stillMotion() {
    platform::setAppearance(std::make_shared<platform::FixedAppearance>(theme::activeDark(), true));
}
inline void liveMotion() { platform::setAppearance(nullptr); }

class PosDialogHost : public Navigator {
public:
    // The page behind the dialog is a plain one unless the scene gives its own.
    PosDialogHost(pos_dialog::Builder content, int width, QWidget* page = nullptr)
        : content_(std::move(content)), width_(width), page_(page ? page : new QWidget) {
        page_->setAutoFillBackground(true);
        setFirst(page_);
    }

protected:
    void showEvent(QShowEvent* e) override {
        Navigator::showEvent(e);
        if (opened_) return;
        opened_ = true;
        pos_dialog::openPosDialog(page_, content_, width_);
        QApplication::processEvents();
    }

private:
    pos_dialog::Builder content_;
    int width_;
    QWidget* page_;
    bool opened_ = false;
};

} // namespace gallery
