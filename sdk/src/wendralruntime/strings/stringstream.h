#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

// Text built piece by piece for the kit's dumps; numbers are written with "%f".
class StringStream {
public:
    StringStream &Append(const char *text, iptr length = -1);
    StringStream &operator<<(const char *text) { return Append(text); }
    StringStream &operator<<(float value);
    // "{x,y}"
    StringStream &operator<<(const Vec2f &v);
    // "{x, y, z}"
    StringStream &operator<<(const Vec3f &v);

    const String &GetString() const { return m_text; }
    const char *CStr() const { return m_text.CStr(); }

private:
    String m_text;
};

} // namespace Ostra
