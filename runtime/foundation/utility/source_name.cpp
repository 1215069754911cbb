#include "foundation/utility/source_name.h"

#include <cstring>
#include <initializer_list>

namespace tarrowen {

const char *project_relative(const char *file) {
    if (!file) return "";
    const char *after = file;
    for (const char *p = strstr(file, "../"); p; p = strstr(p + 3, "../"))
        after = p + 3;
    if (after != file) return after;
    // The last top folder in the path: the project's own, below wherever the clone lies.
    const char *top_folder = nullptr;
    for (const char *top : {"/runtime/", "/platform/", "/tests/", "/tools/", "/sdk/"})
        for (const char *p = strstr(file, top); p; p = strstr(p + 1, top))
            if (p > top_folder) top_folder = p;
    return top_folder ? top_folder + 1 : file;
}

} // namespace tarrowen
