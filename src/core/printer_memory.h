#pragma once
// The printer chosen on this device for one document kind ("receipt",
// "label"), printed to without asking. Kept under "print.printer." + kind.

#include <QString>

#include <optional>

namespace printer_memory {

struct SavedPrinter {
    QString url;   // the print service's identifier, never empty
    QString name;  // shown to the user

    bool operator==(const SavedPrinter&) const = default;
};

QString key_(const QString& kind);
// None when nothing usable is stored.
std::optional<SavedPrinter> savedPrinter(const QString& kind);
// None forgets the kind's printer.
void setSavedPrinter(const QString& kind, const std::optional<SavedPrinter>& printer);

} // namespace printer_memory
