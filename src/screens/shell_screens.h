#pragma once
// Hands the shell the screens it opens (they live in this layer, above it).

namespace shell_screens {
void install();
} // namespace shell_screens
