#pragma once
// Stand-in for the AI assistant: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class AiScreen : public SubPage {
public:
    explicit AiScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navAi")), .body = new StandInBody(i18n::t(QStringLiteral("navAi")))}, parent) {
        setObjectName(QStringLiteral("aiScreen"));
    }
};
