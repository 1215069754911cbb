// Arbitrary bytes as a "bones" resource. Whatever validates must give every bone a name id, every
// LOD level a count of at most the bones and every name its terminator, all inside the bytes.
#include "engine/animation/bones_resource.h"
#include "game_data/animation_clip_writer.h"

#include <cstring>

using namespace tarrowen;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    const game_data::ClipBlock copy(std::vector<u8>(data, data + size)); // exactly the input's size
    const void *bones = copy.data;
    if (!bones_resource::validate(bones, size)) return 0;
    const u32 n = bones_resource::bone_count(bones), lods = bones_resource::lod_count(bones);
    volatile u32 sum = 0;
    for (u32 i = 0; i < n; ++i)
        sum = sum + bones_resource::bone_names(bones)[i];
    for (u32 i = 0; i < lods; ++i)
        if (bones_resource::lod_bone_counts(bones)[i] > n) __builtin_trap();
    // The names, as the plug-in interface walks them.
    const char *name = reinterpret_cast<const char *>(bones_resource::lod_bone_counts(bones) + lods);
    for (u32 i = 0; i < n; ++i)
        name += strlen(name) + 1;
    if (name > static_cast<const char *>(bones) + size) __builtin_trap();
    return 0;
}
