/*
 * Builds a sub page whose title and body both carry the returns label, with the auto-scan flag
 * written out as text in the body; the flag is set at construction, and autoScan() reads it back.
 */
#pragma once
// Stand-in for the returns screen; takes the auto-scan flag (false by default).

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class ReturnsScreen : public SubPage {
public:
    explicit ReturnsScreen(bool autoScan = false, QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navReturns")),
                   .body = new StandInBody(i18n::t(QStringLiteral("navReturns")),
                                           {QStringLiteral("autoScan: ") + (autoScan ? QStringLiteral("true") : QStringLiteral("false"))})},
                  parent),
          autoScan_(autoScan) {
        setObjectName(QStringLiteral("returnsScreen"));
    }
    bool autoScan() const { return autoScan_; }

private:
    bool autoScan_;
};
