#include "engine/physics/physics_mesh_factory.h"

#include <cstring>

namespace tarrowen {

u32 MemoryPhysicsInputStream::read(void *destination, u32 count) {
    const u32 n = count < left ? count : left;
    if (n) memcpy(destination, data, n); // an empty stream may have no data at all
    data += n;
    left -= n;
    return n;
}

} // namespace tarrowen
