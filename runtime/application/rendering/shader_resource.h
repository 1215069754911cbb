#pragma once

#include "application/rendering/shader_block.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class RenderInterface;
struct ShaderDescription;

// A loaded shader data block: a "shader" resource's whole payload, or the block a material embeds.
// It is active when its shaders were handed to the shader manager; then only the render thread
// may free it.
struct ShaderResource {
    explicit ShaderResource(Allocator &a)
        : allocator(&a), data(nullptr), size(0), owns_data(1), active(0), templates(a), program_sets(a),
          descriptions(nullptr), description_count(0) {}

    Allocator *allocator;
    const u8 *data;
    u32 size;
    u8 owns_data;
    u8 active; // decided at load: destroy frees through the render thread exactly when it is set
    Array<ShaderTemplate *> templates;
    Array<ShaderProgramSet *> program_sets;
    ShaderDescription *descriptions; // what the shader manager was given, one per template
    u32 description_count;
};

namespace shader_resource {

// Header words of a shader data block, by byte offset.
enum : u32 {
    SELECTION_ID = 0x04,
    SELECTIONS = 0x08,
    SELECTION_COUNT = 0x0C,
    CONDITION_POOL = 0x10,
    VARIABLE_BLOCK = 0x14,
    COMPATIBILITY = 0x18,
    COMPATIBILITY_COUNT = 0x1C,
    TEMPLATES = 0x20,
    TEMPLATES_SIZE = 0x24,
    PROGRAM_SETS = 0x28,
    PROGRAM_SETS_SIZE = 0x2C,
    HEADER_SIZE = 0x30,
};
// A selection option's condition offset when it has no condition.
enum : u32 { NO_CONDITION = 0xFFFFFFFF };

// The resource type's callbacks; `user` is where the application keeps its render interface
// pointer.
void *load(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
void destroy(void *user, void *resource, Allocator &a, void *context);

// Checks the block's header, compatibility list and selection records against its size: anything
// outside is the fatal error naming the type and the resource. `what` and `name` name it.
void check_block(const u8 *data, u32 size, const char *what, IdString64 name);
// Whether the block lists the render configuration's current compatibility name.
bool compatible(const u8 *data, const RenderInterface &ri);
// Reads, prepares and hands the block's shaders to the shader manager on the render thread, and
// waits for it. Marks the resource active.
void add_to_shader_manager(ShaderResource &resource, RenderInterface &ri);
// Has the render thread remove an active resource's shaders and free it (and its data when
// `free_data`), and waits for it.
void remove_from_shader_manager(ShaderResource &resource, RenderInterface &ri, bool free_data);
// Frees a resource that never became active (and its data when it owns it).
void free_dormant(ShaderResource *resource);

} // namespace shader_resource

} // namespace tarrowen
