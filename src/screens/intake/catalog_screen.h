#pragma once
// Stand-in for the catalog browser: a labelled page with the interface callers use; no parameters.

#include "core/i18n.h"
#include "ui/frames.h"
#include "ui/standin_page.h"

class CatalogScreen : public SubPage {
public:
    explicit CatalogScreen(QWidget* parent = nullptr)
        : SubPage({.title = i18n::t(QStringLiteral("navCatalog")), .body = new StandInBody(i18n::t(QStringLiteral("navCatalog")))}, parent) {
        setObjectName(QStringLiteral("catalogScreen"));
    }
};
