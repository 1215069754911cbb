/*
 * Serialises a plain description of a shading environment into one byte buffer, field after field,
 * with no padding between them. Callers fill the public vectors, with block() to build a setting's
 * value bytes, then call write(), which hashes names to 32-bit ids and leaves the description
 * unchanged. Each list follows its own count, so the order of the writes is the format.
 */
#pragma once

// Writes compiled "shading_environment" resources: version, material set name, variables,
// settings (sorted by name id on writing), material bindings and shader bindings.

#include "application/rendering/shading_environment_resource.h"
#include "foundation/utility/id_string.h"
#include "game_data/engine_names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace game_data {

struct ShadingEnvironmentWriter {
    struct Variable {
        u32 type, count;
        std::string name;
        u32 offset;
    };
    struct Setting {
        std::string name;
        std::vector<u8> values;
        std::vector<float> weights;
    };
    struct MaterialBinding {
        std::string material, variable;
        u32 index;
    };
    struct ShaderBinding {
        u32 index, slot;
        std::string shader_variable;
    };

    u32 version = ShadingEnvironmentResource::VERSION;
    u64 material = 0;
    std::vector<Variable> variables;
    std::vector<Setting> settings;
    std::vector<MaterialBinding> material_bindings;
    std::vector<ShaderBinding> shader_bindings;

    // A value block of `size` bytes with floats at byte offsets.
    static std::vector<u8> block(u32 size, const std::vector<std::pair<u32, float>> &floats) {
        // Bytes that no float covers stay zero. Each offset needs at + 4 <= size: block(8, {{4,
        // 1.0f}}) gives four zero bytes, then 1.0f.
        std::vector<u8> b(size, 0);
        for (const auto &[at, v] : floats)
            memcpy(b.data() + at, &v, 4);
        return b;
    }

    std::vector<u8> write() const {
        std::vector<u8> out;
        auto put = [&out](const void *p, size_t n) {
            const u8 *b = static_cast<const u8 *>(p);
            out.insert(out.end(), b, b + n);
        };
        auto u = [&put](u32 v) { put(&v, 4); };
        u(version);
        put(&material, 8);
        u(u32(variables.size()));
        for (const Variable &v : variables) {
            u(v.type);
            u(v.count);
            u(IdString32(v.name.c_str()).id());
            u(v.offset);
        }
        // A copy is sorted, so the caller's order survives and write() can be const. The order is
        // by hash, not by spelling.
        std::vector<Setting> sorted = settings;
        std::sort(sorted.begin(), sorted.end(), [](const Setting &a, const Setting &b) {
            return IdString32(a.name.c_str()).id() < IdString32(b.name.c_str()).id();
        });
        u(u32(sorted.size()));
        for (const Setting &s : sorted) {
            u(IdString32(s.name.c_str()).id());
            // This count is in bytes, the one for weights in floats: 16 value bytes and 2 weights
            // store the counts 16 and 2.
            u(u32(s.values.size()));
            put(s.values.data(), s.values.size());
            u(u32(s.weights.size()));
            put(s.weights.data(), s.weights.size() * 4);
        }
        u(u32(material_bindings.size()));
        for (const MaterialBinding &b : material_bindings) {
            u(IdString32(b.material.c_str()).id());
            u(IdString32(b.variable.c_str()).id());
            u(b.index);
        }
        u(u32(shader_bindings.size()));
        for (const ShaderBinding &b : shader_bindings) {
            u(b.index);
            u(b.slot);
            // The third of the binding's four words has no field in the description and is written
            // as zero; without it the name id would move up a word.
            u(0);
            u(IdString32(b.shader_variable.c_str()).id());
        }
        return out;
    }
};

} // namespace game_data
