#pragma once

#include "wendralruntime/containers/array.h"

namespace Ostra {

// A navigation tag in editable form: its words, a flag byte (bit 0: exclusive) and a colour.
struct DynamicNavTag {
    Array<u32> m_words;
    u8 m_flags = 0;
    u8 m_colorR = 0;
    u8 m_colorG = 0;
    u8 m_colorB = 0;

    bool IsExclusive() const { return (m_flags & 1) != 0; }
    void SetColor(u8 r, u8 g, u8 b) {
        m_colorR = r;
        m_colorG = g;
        m_colorB = b;
    }
};

} // namespace Ostra
