#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class ResourceManager;
struct ShaderPassFlags;
struct render_settings;

// The renderer's process-wide tables. The application makes them first in its renderer set-up and
// frees them after the renderer is gone; everything else fills and reads them in between.
namespace render_globals {

// A sorted {u32 key, u32 value} pair of the fallback-name and mip-skip tables.
struct KeyValue {
    u32 key, value;
};

// Makes every table from the application's static allocator (or `a`); an earlier set is freed first.
void init();
void init(Allocator &a);
void shutdown();
bool initialized();

ShaderPassFlags &shader_pass_flags();
render_settings &settings();
render_settings &caps();
// Active shader profile indices (0-2); nothing adds to it, so it stays empty.
Array<u32> &shader_profiles();
// Set while the render interface runs frames; 1 from init on.
u32 &frame_flag();
// The instance merger switch: on at start (and without init), flipped by the World script module,
// read by the render device at each dispatch.
bool &instance_merger_switch();

// What a material lookup that fails does: end the process (the default) or log and draw with a
// fallback material ("warning"). Without render globals a failed lookup is fatal.
enum MissingMaterialLevel : u32 { MISSING_MATERIAL_ERROR = 0, MISSING_MATERIAL_WARNING = 1 };
void set_missing_material_level(MissingMaterialLevel level);
MissingMaterialLevel missing_material_level();

// The fallback resource name id of a placeholder name id; a present key gets its value replaced.
void set_fallback_name(u32 key, u32 value);
u32 fallback_name(u32 key);

// How many top mip levels textures of a category skip; 0 for a category without an entry.
void set_mip_skip(u32 category, u32 levels);
u32 mip_skip(u32 category);

// The loaded texture resource of the name.
void *find_texture(ResourceManager &resource_manager, IdString64 name);

// IdString32 of "D3D_SM_3_0", "D3D_SM_4_0" or "D3D_SM_5_0" for index 0, 1 or 2.
u32 shader_profile_id(u32 index);

} // namespace render_globals

// Named boolean switches for render debugging, registered once and kept sorted by name id.
namespace render_debug {

struct Switch {
    u32 id;
    const char *name; // kept by pointer: the texts outlive the table
    const char *help;
    u8 value;
};

// Registers the switch (initially off); a name already present keeps its first registration.
void register_switch(const char *name, const char *help);
// The switch of the name id, or null.
Switch *find_switch(u32 id);

} // namespace render_debug

} // namespace tarrowen
