/*
 * Turns the data of a material resource into live objects and takes them down again. load reads
 * everything into one block, checks its header and stores pointers to the objects it builds behind
 * the data in that same block. resolve and destroy find those pointers again through
 * object_offset, so it has to agree with the place load chose. A block holds either a set of
 * materials, run by a MaterialManager, or a single Material with its template and perhaps embedded
 * shaders.
 */
#include "application/rendering/material_resource.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/shader_resource.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

namespace material_resource {

namespace {

// Copies the bytes, so the offset need not be aligned.
u32 word(const u8 *block, u32 offset) {
    u32 v;
    memcpy(&v, block + offset, 4);
    return v;
}

bool has_shader(const u8 *block) {
    return word(block, SHADER_OFFSET) != NO_SHADER;
}

// The type is not checked: it must be the one that set_slot stored at this offset.
template <typename T> T *slot(u8 *block, u32 offset) {
    T *p;
    memcpy(&p, block + offset, sizeof p);
    return p;
}

template <typename T> void set_slot(u8 *block, u32 offset, T *p) {
    memcpy(block + offset, &p, sizeof p);
}

// Does not return, so the code after a failed check can rely on what was checked.
[[noreturn]] void damaged(IdString64 name, const char *detail) {
    error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/rendering/material_resource", __LINE__,
                         "tarrowen::material_resource::load", "material %s is damaged: %s", name.to_string(),
                         detail);
}

// `user` points to the place that holds the interface pointer, so the current value is read at
// each call. Null when there is no `user`.
RenderInterface *render_interface(void *user) {
    return user ? *static_cast<RenderInterface **>(user) : nullptr;
}

// The description of a single material: its shader names, texture slots and constant tables.
MaterialTemplate *read_description(const u8 *data, u32 size, Allocator &a, IdString64 name) {
    MaterialTemplate *t = make_new<MaterialTemplate>(a, a);
    SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data, size);
    InputArchive in(buffer, 0, size, a);
    buffer.release();
    in.read(t->shader32);
    in.read(t->shader64);
    u32 textures;
    in.read(textures);
    // Checked before the resize, so a damaged count cannot cause a huge allocation. The product is
    // 64-bit because in 32 bits 357913942 slots of 12 bytes would wrap to 8 and pass.
    if (u64(textures) * 12 > in.remaining()) damaged(name, "its texture slots run past the material data");
    t->textures.resize(textures);
    for (MaterialTemplateTexture &e : t->textures) {
        in.read(e.variable);
        in.read(e.texture);
    }
    in.read(t->pairs);
    in.read(t->variables);
    in.read(t->values);
    return t;
}

} // namespace

void *load(void *user, const IdString64 *name_pointer, InputArchive &archive, Allocator &a, void *) {
    const IdString64 name = name_pointer ? *name_pointer : IdString64(u64(0));
    ErrorContextScope scope("material", name);
    RenderInterface *ri = render_interface(user);
    const u64 total = archive.remaining();
    // The upper limit keeps the later casts of sizes and offsets to u32 from losing bits.
    if (total < HEADER_SIZE || total >= 0x7FFFFFFF) damaged(name, "its header does not fit");
    u8 header[HEADER_SIZE];
    archive.read(header, HEADER_SIZE);
    // Added in 64 bits: an offset of 0xFFFFFFF0 with a size of 0x20 would wrap to 0x10 in 32 bits
    // and look valid.
    const u64 data_end = u64(word(header, DATA_OFFSET)) + word(header, DATA_SIZE);
    if (word(header, DATA_OFFSET) < HEADER_SIZE || data_end > total)
        damaged(name, "the material data lies outside it");
    u64 end = data_end;
    if (has_shader(header)) {
        end = u64(word(header, SHADER_OFFSET)) + word(header, SHADER_SIZE);
        if (word(header, SHADER_OFFSET) < HEADER_SIZE || end > total)
            damaged(name, "the shader block lies outside it");
    }
    // Rounded up to a multiple of 8 for the pointers: an end of 101 gives 104.
    const u64 object_at = (end + 7) & ~u64(7);
    // Leaves room for two 8-byte pointers, the object and its shaders, even if the archive ends
    // before them. With `end` and `total` both 101, the block is 120 bytes.
    const u64 block_size = (total > object_at + 16 ? total : object_at + 16);
    u8 *block = static_cast<u8 *>(a.allocate(block_size, 8).pointer);
    memset(block, 0, block_size);
    memcpy(block, header, HEADER_SIZE);
    // The header has already been taken from the archive, so only the rest is read, to the place
    // behind the copied header.
    archive.read(block + HEADER_SIZE, u32(total - HEADER_SIZE));
    const u32 object = u32(object_at);

    // The materials of a set are not created until resolve.
    if (word(block, KIND) == KIND_SET) {
        MaterialManager *set =
            MaterialManager::create(block + word(block, DATA_OFFSET), word(block, DATA_SIZE), a, name.id());
        set_slot(block, object, set);
        return block;
    }

    MaterialTemplate *description =
        read_description(block + word(block, DATA_OFFSET), word(block, DATA_SIZE), a, name);
    Material *m = make_new<Material>(a, a, ri ? ri->setup.resource_manager : nullptr);
    m->material_template = description;
    m->resource_name = name.id();
    // The short name is the upper half of the 64-bit one: 0x1122334455667788 gives 0x11223344.
    m->name = u32(name.id() >> 32);
    // The block's address serves as the key, which differs between blocks that exist at the same
    // time.
    m->lock_key = u64(uintptr_t(block));
    set_slot(block, object, m);
    if (!has_shader(block)) return block;

    // The embedded shaders are named after the material.
    description->shader64 = name.id();
    ShaderResource *shaders = nullptr;
    if (ri && ri->rendering()) {
        const u8 *data = block + word(block, SHADER_OFFSET);
        shader_resource::check_block(data, word(block, SHADER_SIZE), "material", name);
        shaders = make_new<ShaderResource>(a, a);
        // Points into the block instead of copying, hence `owns_data` is 0.
        shaders->data = data;
        shaders->size = word(block, SHADER_SIZE);
        shaders->owns_data = 0;
        // Incompatible shaders are kept but not added to the shader manager.
        if (shader_resource::compatible(data, *ri)) shader_resource::add_to_shader_manager(*shaders, *ri);
    }
    // Stored even when null, as destroy reads this slot for every single material that has a
    // shader block.
    set_slot(block, object + 8, shaders);
    return block;
}

// Runs after load, which built the objects without looking up other resources; here they are given
// the resource manager.
void resolve(void *, void *data, const IdString64 *name, ResourceManager *resource_manager) {
    u8 *block = static_cast<u8 *>(data);
    const u32 object = material_resource::object_offset(block);
    if (word(block, KIND) == KIND_SET) {
        MaterialManager::create_materials(*slot<MaterialManager>(block, object), resource_manager, block,
                                          name ? name->id() : 0);
        return;
    }
    Material &m = *slot<Material>(block, object);
    Material::set_template(m, m.material_template, resource_manager);
}

void destroy(void *user, void *data, Allocator &a, void *) {
    u8 *block = static_cast<u8 *>(data);
    const u32 object = material_resource::object_offset(block);
    if (word(block, KIND) == KIND_SET) {
        // The manager was created over data inside the block, so it goes first.
        make_delete(a, slot<MaterialManager>(block, object));
        a.deallocate(block);
        return;
    }
    // The second slot is written only for materials with a shader block, so it must not be read
    // for others.
    if (has_shader(block)) {
        if (ShaderResource *shaders = slot<ShaderResource>(block, object + 8)) {
            RenderInterface *ri = render_interface(user);
            // The block holds the shader data: the render thread frees the resource, not the data.
            if (shaders->active && ri)
                shader_resource::remove_from_shader_manager(*shaders, *ri, false);
            else
                shader_resource::free_dormant(shaders);
        }
    }
    Material *m = slot<Material>(block, object);
    // Fetched before the material is destroyed, since the template is deleted separately and could
    // not be reached through it afterwards.
    const MaterialTemplate *description = m->material_template;
    Material::destroy(a, m);
    make_delete(a, const_cast<MaterialTemplate *>(description));
    a.deallocate(block);
}

} // namespace material_resource

} // namespace tarrowen
