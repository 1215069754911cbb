#pragma once

// Writes compiled "material" resources: the 24-byte header, the material data (a single
// material's description, or a set's slot stream given as bytes) and an optional shader block.

#include "application/rendering/material_resource.h"
#include "foundation/types.h"
#include "game_data/engine_names.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace game_data {

struct MaterialWriter {
    u32 kind = material_resource::KIND_MATERIAL;
    u32 template_id = 0;
    u64 template_name = 0;
    std::vector<std::pair<u32, u64>> textures; // variable, texture name
    // Default shader variable values: {type, count, name, offset in `values`, 0}.
    std::vector<std::array<u32, 5>> variables;
    std::vector<u8> values;
    std::vector<u8> set_stream;   // the data of a set
    std::vector<u8> shader_block; // empty: none
    u32 padding = 0;              // bytes between the data and the shader block

    std::vector<u8> write() const {
        std::vector<u8> data;
        auto put = [&data](const void *p, size_t n) {
            const u8 *b = static_cast<const u8 *>(p);
            data.insert(data.end(), b, b + n);
        };
        if (kind == material_resource::KIND_SET) {
            data = set_stream;
        } else {
            put(&template_id, 4);
            put(&template_name, 8);
            const u32 n = u32(textures.size());
            put(&n, 4);
            for (const auto &[variable, texture] : textures) {
                put(&variable, 4);
                put(&texture, 8);
            }
            const u32 zero = 0;
            put(&zero, 4); // pairs
            const u32 v = u32(variables.size()), length = u32(values.size());
            put(&v, 4);
            for (const auto &variable : variables)
                put(variable.data(), 20);
            put(&length, 4);
            put(values.data(), values.size());
        }
        using namespace material_resource;
        std::vector<u8> out(HEADER_SIZE, 0);
        auto set = [&out](u32 offset, u32 v) { memcpy(out.data() + offset, &v, 4); };
        set(KIND, kind);
        set(DATA_OFFSET, HEADER_SIZE);
        set(DATA_SIZE, u32(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        out.resize(out.size() + padding);
        while (out.size() % 16)
            out.push_back(0);
        if (shader_block.empty()) {
            set(SHADER_OFFSET, NO_SHADER);
        } else {
            set(SHADER_OFFSET, u32(out.size()));
            set(SHADER_SIZE, u32(shader_block.size()));
            out.insert(out.end(), shader_block.begin(), shader_block.end());
        }
        return out;
    }
};

} // namespace game_data
