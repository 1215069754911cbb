#pragma once

#include "application/rendering/resource_generator/resource_generator.h"
#include "engine/renderer/sorted_search.h"
#include "foundation/utility/math_types.h"

#include <cstring>

namespace tarrowen {

class RenderLight;
struct LightState;

namespace resource_generator {

struct DeferredShading;
struct DynamicBranch;
struct GenerateMips;
struct MeshRenderer;

// The modifiers in their initial state, from the allocator; null when it has no memory.
DynamicBranch *make_dynamic_branch(Allocator &a, ResourceGenerator *owner);
MeshRenderer *make_mesh_renderer(Allocator &a);
GenerateMips *make_generate_mips(Allocator &a, ResourceGenerator *owner, Allocator &shader_data_allocator);
DeferredShading *make_deferred_shading(Allocator &a);

// How many records of an array sorted by their first u32 have that key.
template <typename T> u32 count_key(const Array<T> &records, u32 key) {
    static_assert(sizeof(T) >= 4);
    const auto first_word = [](const T &r) {
        u32 w;
        memcpy(&w, &r, 4);
        return w;
    };
    const u32 lower = lower_bound_by_key(records.data(), records.size(), key, first_word);
    const u32 upper = key == 0xFFFFFFFF
                          ? records.size()
                          : lower_bound_by_key(records.data(), records.size(), key + 1, first_word);
    return upper - lower;
}

// The shadow slices of the atlased shadow maps: records of {matrix, second matrix, u32}, and per
// light the index of its first record.
struct ShadowSliceTable {
    enum : u32 { RECORD_SIZE = 132, SECOND_MATRIX = 64, VALUE = 128 };
    explicit ShadowSliceTable(Allocator &a) : records(a), first_record(a), first_light(0) {}

    Array<u8> records;       // RECORD_SIZE bytes each
    Array<u32> first_record; // indexed by light index - first_light
    u32 first_light;
};
u8 *slice_record(ShadowSliceTable &table, u32 light_index, u32 slice);
u8 *slice_second_matrix(ShadowSliceTable &table, u32 light_index, u32 slice);
u32 slice_value(ShadowSliceTable &table, u32 light_index, u32 slice);
u8 *record_value(u8 *record);

// The part of the screen a light's volume covers, clamped to it: x, y, width and height in [0, 1].
struct LightRect {
    float x, y, width, height;
};
LightRect &light_screen_rect(LightRect &out, const RenderLight &light, const RenderCamera &camera,
                             const GeneratorContext &context);

} // namespace resource_generator

// The rectangle {min x, max x, min y, max y} that the light's volume covers in the camera's
// normalised device coordinates, not clamped; {1, -1, 1, -1} when it covers nothing.
void project_light_volume(float out[4], const LightState &light, const Matrix4x4 &pose,
                          const RenderCamera &camera);

} // namespace tarrowen
