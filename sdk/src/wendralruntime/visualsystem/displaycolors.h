/*
 * Fixed palette for the visual debugging displays, given as red, green and blue bytes. The
 * constants are inline, so all source files that include them share one object per colour.
 */
#pragma once

#include "wendralruntime/base/visualcolor.h"

namespace Ostra::DisplayColors {

inline constexpr VisualColor DarkGreen{0x00, 0x64, 0x00};
inline constexpr VisualColor DarkMagenta{0x8B, 0x00, 0x8B};
inline constexpr VisualColor DarkOrange{0xFF, 0x8C, 0x00};
inline constexpr VisualColor Cyan{0x00, 0xFF, 0xFF};
inline constexpr VisualColor Red{0xFF, 0x00, 0x00};
inline constexpr VisualColor Gray{0x80, 0x80, 0x80};
inline constexpr VisualColor LightGreen{0x90, 0xEE, 0x90};
inline constexpr VisualColor Black{0x00, 0x00, 0x00};
inline constexpr VisualColor Lime{0x00, 0xFF, 0x00};
inline constexpr VisualColor Orange{0xFF, 0xA5, 0x00};

} // namespace Ostra::DisplayColors
