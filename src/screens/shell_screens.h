#pragma once
// Hands the shell the screens it opens (they live in this layer, above it).

namespace shell_screens {
void install();
// Only the makers of pages one feature opens from another (install() fills
// them too): enough for a view shown on its own, as the gallery does.
void installPages();
} // namespace shell_screens
