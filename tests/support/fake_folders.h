#pragma once
// Known folders a test chooses: the downloads and the documents folder each its
// own, everything else under one root.

#include "core/platform/platform.h"

#include <QString>

namespace support {

struct ChosenFolders final : platform::KnownFolders {
    QString down, docs, root;
    QString appSupport() const override { return root; }
    QString documents() const override { return docs; }
    QString downloads() const override { return down; }
    QString temp() const override { return root; }
    QString localAppData() const override { return root; }
};

} // namespace support
