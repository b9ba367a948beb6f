#pragma once
// The bundled font files as the font database takes them.

#include <QString>

namespace font_files {

// Registers one font file of the resources; returns its font id, or -1 when it
// is missing or the font database refuses it. A file stored uncompressed is
// handed over where the program holds it, without a copy: the database reads
// only the parts it needs and the pages it does not read stay unloaded.
int add(const QString& resourcePath);

} // namespace font_files
