#include "wendralruntime/strings/stringstream.h"

#include <cstdio>

namespace Ostra {

StringStream &StringStream::Append(const char *text, iptr length) {
    m_text.AppendString(text, length);
    return *this;
}

StringStream &StringStream::operator<<(float value) {
    char number[64];
    const int n = std::snprintf(number, sizeof(number), "%f", double(value));
    // A float's "%f" text fits in 48 characters; a longer one is cut rather than overrun.
    return Append(number, n < 0 ? 0 : n < int(sizeof(number)) ? n : int(sizeof(number)) - 1);
}

StringStream &StringStream::operator<<(const Vec2f &v) {
    return *this << "{" << v.x << "," << v.y << "}";
}

StringStream &StringStream::operator<<(const Vec3f &v) {
    return *this << "{" << v.x << ", " << v.y << ", " << v.z << "}";
}

} // namespace Ostra
