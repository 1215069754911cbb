#pragma once

// Stand-ins for the modifiers the lighting modifiers read: a shadow atlas answering from a table
// of (light, face, map kind) -> matrix, and a clustered modifier's list of lights it took.

#include "application/rendering/resource_generator/light_partners.h"
#include "engine/renderer/resources/render_resource.h"

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace tarrowen::test {

struct FakeShadowAtlas : resource_generator::ShadowAtlas {
    FakeShadowAtlas() : ShadowAtlas(resource_generator::ATLASED_SHADOW_MAPPING) {
        memset(&description, 0, sizeof description);
    }

    // Every face of the light gets the matrix (m[0][0] = value) for both map kinds.
    void cast(u32 light, u32 faces = 1) {
        for (u32 f = 0; f < faces; ++f)
            for (u32 kind : {DYNAMIC_MAP, CACHED_MAP})
                maps[{light, f, kind}] = matrix(float(light * 100 + f * 10 + kind));
    }
    static Matrix4x4 matrix(float first) {
        Matrix4x4 m = {};
        for (u32 i = 0; i < 16; ++i)
            m.m[i / 4][i % 4] = first + float(i) / 100.0f;
        return m;
    }

    const Matrix4x4 *shadow_matrix(u32 light, u32 face, u32 kind) const override {
        const auto it = maps.find({light, face, kind});
        return it == maps.end() ? nullptr : &it->second;
    }
    const Matrix4x4 *shadow_pose(u32, u32) const override { return nullptr; }
    bool has_shadow(u32 light, u32 face, u32 mask) const override {
        for (u32 kind : {DYNAMIC_MAP, CACHED_MAP})
            if ((kind & mask) && maps.count({light, face, kind})) return true;
        return false;
    }
    u32 map_count() const override { return 0; }
    const RenderTargetDescription *atlas_description() const override { return &description; }

    std::map<std::tuple<u32, u32, u32>, Matrix4x4> maps;
    RenderTargetDescription description;
};

struct FakeClusteredLights : resource_generator::ClusteredLightList {
    FakeClusteredLights() : ClusteredLightList(resource_generator::CLUSTERED_SHADING) {}
    Lights clustered_lights() const override { return {lights.data(), u32(lights.size())}; }
    std::vector<RenderLight *> lights;
};

} // namespace tarrowen::test
