/*
 * Splits and tests paths purely as text, without asking the file system. SplitFileName makes the
 * one pass that the file name, directory and extension functions share, while the protocol
 * functions share a search for "://". The Remove functions assign a new string back to path only
 * when there is something to cut.
 */
#include "wendralruntime/strings/string.h"

#include <cstring>

namespace Ostra {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The byte offset of the last '.' after the last separator, or -1.
iptr ExtensionStart(const char *path) {
    const char *fileName = nullptr, *dot = nullptr;
    String::SplitFileName(path, &fileName, &dot);
    return dot ? dot - path : -1;
}

iptr ProtocolEnd(const char *path) {
    const char *found = path ? std::strstr(path, "://") : nullptr;
    return found ? found + 3 - path : -1;
}

} // namespace

void String::SplitFileName(const char *path, const char **fileName, const char **lastDot) {
    const char *name = path, *dot = nullptr;
    for (const char *c = path; c && *c; ++c) {
        if (IsSeparator(*c)) {
            name = c + 1;
            // A dot in a folder name starts no extension, so "a.b/c" ends with none.
            dot = nullptr;
        } else if (*c == '.') {
            dot = c;
        }
    }
    if (fileName) *fileName = name;
    if (lastDot) *lastDot = dot;
}

String String::GetExtension(const char *path) {
    const iptr start = ExtensionStart(path);
    return start < 0 ? String() : String(path + start);
}

String String::GetFileName(const char *path) {
    if (!path) return String();
    const char *name = nullptr;
    SplitFileName(path, &name, nullptr);
    return String(name);
}

String String::GetDirectory(const char *path) {
    if (!path) return String();
    const char *name = nullptr;
    SplitFileName(path, &name, nullptr);
    // Without a separator name equals path, so the size is 0.
    return String(path, uptr(name - path));
}

String String::GetProtocol(const char *path) {
    const iptr end = ProtocolEnd(path);
    return end < 0 ? String() : String(path, uptr(end));
}

void String::RemoveExtension(String &path) {
    const iptr start = ExtensionStart(path.CStr());
    // The shorter string is built from the old text before the assignment replaces it.
    if (start >= 0) path = String(path.CStr(), uptr(start));
}

void String::RemoveProtocol(String &path) {
    const iptr end = ProtocolEnd(path.CStr());
    if (end >= 0) path = String(path.CStr() + end);
}

bool String::HasExtension(const char *path) {
    return ExtensionStart(path) >= 0;
}

bool String::HasProtocol(const char *path) {
    return ProtocolEnd(path) >= 0;
}

bool String::IsAbsolutePath(const char *path) {
    if (!path || !*path) return true;
    if (IsSeparator(*path)) return true;
    for (const char *c = path; *c; ++c) {
        if (IsSeparator(*c)) return false;
        if (*c == ':' && IsSeparator(c[1])) return true;
    }
    return false;
}

} // namespace Ostra
