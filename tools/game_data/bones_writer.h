#pragma once

// Writes compiled "bones" resources for tests and fuzz seeds in the layout bones_resource.h reads.

#include "engine/animation/bones_resource.h"
#include "foundation/utility/id_string.h"
#include "game_data/engine_names.h"

#include <string>
#include <vector>

namespace game_data {

struct BonesSource {
    std::vector<std::string> names; // bone 0 the root
    std::vector<u32> lods;          // leading bones animated per LOD level
};

inline std::vector<u8> write_bones(const BonesSource &s) {
    std::vector<u8> out;
    const auto put = [&](u32 v) {
        const u8 *p = reinterpret_cast<const u8 *>(&v);
        out.insert(out.end(), p, p + 4);
    };
    const bones_resource::Header header = {u32(s.names.size()), u32(s.lods.size())};
    const u8 *h = reinterpret_cast<const u8 *>(&header);
    out.insert(out.end(), h, h + sizeof header);
    for (const std::string &n : s.names)
        put(IdString32(n.c_str()).id());
    for (u32 lod : s.lods)
        put(lod);
    for (const std::string &n : s.names)
        out.insert(out.end(), n.c_str(), n.c_str() + n.size() + 1);
    return out;
}

} // namespace game_data
