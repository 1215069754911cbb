#pragma once

namespace tarrowen {

// The identity of this build, shown by "--version" and carried by every crash report.
inline constexpr const char BUILD_IDENTIFIER[] = "1754e113916d";
inline constexpr const char VERSION_TEXT[] = "Developer Build (1.3.0.0)";

} // namespace tarrowen
