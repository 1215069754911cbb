/*
 * Formats the two indices into a fixed buffer, then appends the name, which may have any length.
 */
#include "wendralgeneration/generator/cellintermediatepath.h"

#include <cstdio>

namespace Ostra {

String CellIntermediatePath(i32 cellX, i32 cellY, const char *name) {
    char head[64];
    std::snprintf(head, sizeof(head), "Intermediates/Cell_%i_%i.", int(cellX), int(cellY));
    String path(head);
    path.AppendString(name);
    return path;
}

} // namespace Ostra
