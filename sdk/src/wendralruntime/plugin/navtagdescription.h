#pragma once

#include "wendralruntime/base/types.h"

namespace wendral_plugin {

// A NavTag as scripts see it. The default stands for no NavTag: every colour channel reads 2^32,
// a value no real channel (0-255) can take.
struct NavTagDescription {
    Ostra::u32 m_exclusive = 0;
    float m_alpha = 4294967296.0f;
    float m_red = 4294967296.0f;
    float m_green = 4294967296.0f;
    float m_blue = 4294967296.0f;
    Ostra::u32 m_words[3] = {0, 0, 0};
};

} // namespace wendral_plugin
