#pragma once

#include "application/rendering/resource_generator/fullscreen_helper.h"
#include "application/rendering/resource_generator/light_partners.h"
#include "application/rendering/resource_generator/shadow_mapping/light_shadow_cache.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/shader_instance.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class RenderInterface;
class ShaderManager;
struct RenderContext;

namespace resource_generator {

struct CachedShadowFaceRecord {
    Matrix4x4 dynamic_world_to_atlas;
    Matrix4x4 cached_world_to_atlas;
    Matrix4x4 pose;
    u32 flags; // ShadowAtlas::DYNAMIC_MAP and CACHED_MAP: which maps of the face are valid this frame
};

// "cached_atlased_shadow_mapping": local light shadows in two maps per face. Dynamic casters are
// drawn every frame into a packed atlas as the atlased modifier does; static casters into a second
// atlas of equal tiles that a face keeps across frames while its light stays put and sees the same
// static casters. A one-byte-a-tile mask tells the clear pass which tiles to clear first.
struct CachedAtlasedShadow : ShadowAtlas {
    explicit CachedAtlasedShadow(Allocator &a);
    ~CachedAtlasedShadow() override;

    void load(ConstConfigItem item, ShaderManager &shader_manager, RenderResourceContext *resource_context,
              RenderInterface &render_interface);
    void release(RenderResourceContext *resource_context);
    void reload_shaders(ShaderManager &shader_manager);
    void render(RenderContext &render_context, u64 key, GeneratorContext &context);

    const Matrix4x4 *shadow_matrix(u32 light, u32 face, u32 kind) const override;
    const Matrix4x4 *shadow_pose(u32 light, u32 face) const override;
    bool has_shadow(u32 light, u32 face, u32 mask) const override;
    u32 map_count() const override { return maps; }
    const RenderTargetDescription *atlas_description() const override { return &description; }

    // This frame's record of the light's face; null outside this frame's casters.
    const CachedShadowFaceRecord *record(u32 light, u32 face) const;

    Allocator *allocator;
    u32 dynamic_atlas, cached_atlas, registry_name, min_resolution, max_resolution, cached_resolution,
        padding;
    Array<CachedShadowFaceRecord> records;
    Array<u32> first_record;
    u32 base_light;
    LightShadowCache cache;
    Array<u8> face_lists, sphere_lists;
    PackingTree dynamic_tree;
    RenderTargetDescription description;
    u32 frame;
    u32 static_version;
    TextureDescription clear_mask;
    Array<u8> clear_mask_bytes;
    u32 mask_width, mask_height;
    fullscreen_helper::State clear_pass;
    ShaderInstance clear_shader;
    u32 maps;
    u32 record_count;
    // Set at load when the cached atlas cannot be divided into tiles; nothing is recorded then.
    bool unusable;
    bool clear_shader_found;
    // Each problem is logged once per modifier.
    bool missing_output_logged, missing_clear_logged, out_of_nodes_logged;
    char output_names[2][64];
};

// The clear mask as a one-level texture of one byte a tile over `bytes`, all zero.
void describe_clear_mask(TextureDescription &mask, Array<u8> &bytes, u32 width, u32 height);
// Sets the tile's byte to 255: column tile x * width, row tile y * height.
void mark_clear_tile(Array<u8> &bytes, u32 width, u32 height, const PackingNode &tile);

} // namespace resource_generator

} // namespace tarrowen
