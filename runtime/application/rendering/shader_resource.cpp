/*
 * Loads a shader resource as one checked block and, when the renderer runs and the block suits it,
 * hands its shaders to the shader manager on the render thread. load copies and checks the block;
 * add_to_shader_manager parses it, builds a selection, sends a render callback and waits on a
 * fence. destroy goes back through a second callback that also frees the resource, or frees it
 * directly when its shaders were not handed over. Offsets read after loading rely on check_block
 * having passed.
 */
#include "application/rendering/shader_resource.h"

#include "application/rendering/null_render_device.h"
#include "application/rendering/render_interface.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/shader_description.h"
#include "engine/renderer/resources/shader_manager.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"

#include <cstring>
#include <new>

namespace tarrowen {

namespace shader_resource {

namespace {

// Only the pointers travel in the command. The selection is on add_to_shader_manager's stack, so
// that function has to wait for the callback.
struct AddPayload {
    ShaderTemplateDescription *selection;
    ShaderResource *resource;
};
struct RemovePayload {
    ShaderResource *resource;
    u64 free_data;
};
static_assert(sizeof(AddPayload) == 16 && sizeof(RemovePayload) == 16);

// Copied out with memcpy because the offset need not be aligned. It is not checked here: the
// caller must know that four bytes lie there.
u32 word(const u8 *data, u32 offset) {
    u32 v;
    memcpy(&v, data + offset, 4);
    return v;
}

u16 half(const u8 *data, u64 offset) {
    u16 v;
    memcpy(&v, data + offset, 2);
    return v;
}

[[noreturn]] void damaged(const char *what, IdString64 name, const char *detail) {
    error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/rendering/shader_resource", __LINE__,
                         "tarrowen::shader_resource::check_block", "%s %s is damaged: %s", what,
                         name.to_string(), detail);
}

// [offset, offset + size) inside the block.
bool inside(u32 size, u64 offset, u64 bytes) {
    // Testing the offset first keeps size - offset from wrapping. For size 100 and offset 90, 10
    // bytes pass and 11 do not; offset 100 passes with 0 bytes.
    return offset <= size && bytes <= size - offset;
}

// The byte length of the condition program at `offset`, or 0 when its header is outside.
u64 program_length(const u8 *data, u32 size, u64 offset) {
    if (!inside(size, offset, 8)) return 0;
    // The sum counts 16-bit units: four for the header, the half at 2, and twice the half at 6.
    // Halves of 3 and 2 give 2 * (3 + 4 + 4) = 22 bytes. The least is 8, so a result of 0 can only
    // mean the header is outside.
    return 2 * (u64(half(data, offset + 2)) + 4 + 2 * u64(half(data, offset + 6)));
}

RenderDevice &device_of(RenderInterface &ri) {
    return ri.device ? *ri.device : *ri.null_device;
}

RenderResourceContext *acquire_context(void *device) {
    return static_cast<RenderDevice *>(device)->allocate_resource_context(false);
}

void submit_context(void *device, RenderResourceContext *context) {
    RenderDevice &d = *static_cast<RenderDevice *>(device);
    d.update_resources(1, &context);
    d.release_resource_context(context, false);
}

void free_resource(ShaderResource *r, bool free_data) {
    Allocator &a = *r->allocator;
    // Descriptions point into the templates and program sets, so they go first; the resource
    // itself goes last because its fields are needed until then.
    shader_block::free_descriptions(a, r->descriptions, r->description_count);
    shader_block::free_templates(a, r->templates);
    shader_block::free_program_sets(a, r->program_sets);
    if (free_data && r->data) a.deallocate(const_cast<u8 *>(r->data));
    make_delete(a, r);
}

void add_shaders_callback(void *user, u32, const void *payload) {
    RenderInterface &ri = *static_cast<RenderInterface *>(user);
    AddPayload p;
    memcpy(&p, payload, sizeof p);
    ShaderResource &r = *p.resource;
    RenderDevice &device = device_of(ri);
    const ShaderContextCallbacks callbacks = {&device, acquire_context, submit_context};
    const u32 variables = word(r.data, VARIABLE_BLOCK);
    // The variable block runs from its offset to the end of the data: size 1000 and offset 800
    // leave 200 bytes. check_block refuses an offset beyond the size, so this cannot wrap. Each
    // description gets the same block.
    const ShaderDefaultValues defaults = {r.data + variables, r.size - variables};
    TempAllocator2048 temp;
    Array<ShaderDefaultValues> all_defaults(temp);
    all_defaults.resize(r.description_count);
    for (ShaderDefaultValues &d : all_defaults)
        d = defaults;
    ri.shader_manager->add_shaders_from_templates(p.selection, 1, r.descriptions, all_defaults.data(),
                                                  r.description_count, callbacks);
}

void remove_shaders_callback(void *user, u32, const void *payload) {
    RenderInterface &ri = *static_cast<RenderInterface *>(user);
    RemovePayload p;
    memcpy(&p, payload, sizeof p);
    ShaderResource &r = *p.resource;
    RenderDevice &device = device_of(ri);
    RenderResourceContext *context = device.allocate_resource_context(false);
    ri.shader_manager->remove_shaders(r.descriptions, r.description_count, context);
    // The selection id is read from the block, so this has to come before free_resource.
    ri.shader_manager->release_template(word(r.data, SELECTION_ID));
    if (context) submit_context(&device, context);
    free_resource(&r, p.free_data != 0);
}

} // namespace

void check_block(const u8 *data, u32 size, const char *what, IdString64 name) {
    if (size < HEADER_SIZE) damaged(what, name, "its header does not fit");
    // The count is widened before the multiplication, so a huge one cannot wrap to a small length.
    if (!inside(size, word(data, COMPATIBILITY), u64(word(data, COMPATIBILITY_COUNT)) * 8))
        damaged(what, name, "the compatibility list lies outside it");
    if (!inside(size, word(data, TEMPLATES), word(data, TEMPLATES_SIZE)))
        damaged(what, name, "the templates lie outside it");
    if (!inside(size, word(data, PROGRAM_SETS), word(data, PROGRAM_SETS_SIZE)))
        damaged(what, name, "the program sets lie outside it");
    if (word(data, VARIABLE_BLOCK) > size) damaged(what, name, "the variable block lies outside it");
    const u64 pool = word(data, CONDITION_POOL);
    u64 at = word(data, SELECTIONS);
    // A record is 12 bytes, with its option count at 8, followed by 8 bytes per option: 2 options
    // make 28. The fixed part is checked before the count is read, and the options before their
    // conditions. Records that add_to_shader_manager skips are checked too.
    for (u32 i = 0; i < word(data, SELECTION_COUNT); ++i) {
        if (!inside(size, at, 12)) damaged(what, name, "a selection record lies outside it");
        const u64 options = word(data, u32(at + 8));
        if (!inside(size, at + 12, options * 8)) damaged(what, name, "a selection record lies outside it");
        for (u64 o = 0; o < options; ++o) {
            const u32 condition = word(data, u32(at + 12 + o * 8 + 4));
            if (condition == NO_CONDITION) continue;
            const u64 length = program_length(data, size, pool + condition);
            if (!length || !inside(size, pool + condition, length))
                damaged(what, name, "a condition program lies outside it");
        }
        at += 12 + options * 8;
    }
}

// One matching id is enough; an empty list matches nothing and leaves the resource dormant.
bool compatible(const u8 *data, const RenderInterface &ri) {
    const u64 current = IdString64(ri.compatible_with.c_str()).id();
    const u32 list = word(data, COMPATIBILITY);
    for (u32 i = 0; i < word(data, COMPATIBILITY_COUNT); ++i) {
        u64 id;
        memcpy(&id, data + list + u64(i) * 8, 8);
        if (id == current) return true;
    }
    return false;
}

// Needs a block that check_block accepted, since the walk below repeats its steps without the
// tests.
void add_to_shader_manager(ShaderResource &r, RenderInterface &ri) {
    Allocator &a = *r.allocator;
    {
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, r.data, r.size);
        InputArchive templates(buffer, word(r.data, TEMPLATES), word(r.data, TEMPLATES_SIZE), a);
        shader_block::read_templates(templates, a, r.templates);
        InputArchive sets(buffer, word(r.data, PROGRAM_SETS), word(r.data, PROGRAM_SETS_SIZE), a);
        shader_block::read_program_sets(sets, a, r.program_sets);
        buffer.release();
    }
    shader_block::prepare(a, r.templates, r.program_sets, *ri.layer_manager);
    r.descriptions = shader_block::make_descriptions(a, r.templates);
    r.description_count = r.templates.size();

    // The selection lives on this stack until the render thread has used it.
    TempAllocator8192 temp;
    Array<ShaderTemplateEntry> entries(temp);
    Array<ShaderTemplateOption> options(temp);
    const u64 pool = word(r.data, CONDITION_POOL);
    u64 at = word(r.data, SELECTIONS);
    for (u32 i = 0; i < word(r.data, SELECTION_COUNT); ++i) {
        const u32 n = word(r.data, u32(at + 8));
        // Records with another second word give no entry, but the walk still moves past them.
        if (word(r.data, u32(at + 4)) == 1) {
            entries.push_back({word(r.data, u32(at)), nullptr, n});
            for (u32 o = 0; o < n; ++o) {
                const u32 condition = word(r.data, u32(at + 12 + u64(o) * 8 + 4));
                ShaderTemplateOption option = {word(r.data, u32(at + 12 + u64(o) * 8)), 0, nullptr, 0};
                if (condition != NO_CONDITION) {
                    // The cast loses nothing: the longest program is 2 * (65535 + 4 + 2 * 65535) =
                    // 393218 bytes. The copy gives it 4-byte alignment, which its place in the
                    // block does not promise.
                    const u32 length = u32(program_length(r.data, r.size, pool + condition));
                    void *copy = temp.allocate(length, 4).pointer;
                    memcpy(copy, r.data + pool + condition, length);
                    option = {option.shader, 1, copy, length};
                }
                options.push_back(option);
            }
        }
        at += 12 + u64(n) * 8;
    }
    // Set only now because the options may have moved while their array grew. Entries with 2 and 1
    // options start at options 0 and 2.
    u32 first = 0;
    for (ShaderTemplateEntry &e : entries) {
        e.options = options.data() + first;
        first += e.option_count;
    }
    ShaderTemplateDescription selection = {word(r.data, SELECTION_ID), entries.data(), entries.size()};

    const u32 id = ri.register_render_callback(add_shaders_callback, &ri);
    const AddPayload p = {&selection, &r};
    ri.send_command(id, &p, sizeof p);
    r.active = 1;
    // Returning sooner would take the selection, its tables and the condition copies away while
    // the render thread may still read them.
    ri.wait_for_fence(ri.create_fence(), false, false);
}

// The callback frees the resource, so the caller must not touch it after this returns.
void remove_from_shader_manager(ShaderResource &r, RenderInterface &ri, bool free_data) {
    const u32 id = ri.register_render_callback(remove_shaders_callback, &ri);
    const RemovePayload p = {&r, free_data};
    ri.send_command(id, &p, sizeof p);
    ri.wait_for_fence(ri.create_fence(), false, false);
}

void free_dormant(ShaderResource *r) {
    free_resource(r, r->owns_data != 0);
}

void *load(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *) {
    // The argument points at a pointer that is read on each call; while it is null, a resource
    // loads but stays dormant.
    RenderInterface *ri = user ? *static_cast<RenderInterface **>(user) : nullptr;
    const IdString64 id = name ? *name : IdString64(u64(0));
    ErrorContextScope scope("shader", id);
    const u64 total = archive.remaining();
    // The size is narrowed to 32 bits below, which would cut a larger one short.
    if (total >= 0xFFFFFFFF) damaged("shader", id, "it is too large");
    // At least one byte is requested, so an empty payload still gets a block, which check_block
    // then refuses.
    u8 *block = static_cast<u8 *>(a.allocate(total ? total : 1, 16).pointer);
    {
        // Should a damaged block's report return (tests), the block goes back first.
        struct Guard {
            Allocator &a;
            u8 *block;
            ~Guard() {
                if (block) a.deallocate(block);
            }
        } guard{a, block};
        archive.read(block, u32(total));
        check_block(block, u32(total), "shader", id);
        // The check has passed and the resource takes the block over, so the guard must not free
        // it.
        guard.block = nullptr;
    }
    ShaderResource *r = make_new<ShaderResource>(a, a);
    r->data = block;
    r->size = u32(total);
    if (ri && ri->rendering() && compatible(block, *ri)) add_to_shader_manager(*r, *ri);
    return r;
}

void destroy(void *user, void *resource, Allocator &, void *) {
    RenderInterface *ri = user ? *static_cast<RenderInterface **>(user) : nullptr;
    ShaderResource *r = static_cast<ShaderResource *>(resource);
    // Active exactly when the load handed its shaders over, whatever the configuration says now.
    if (r->active && ri)
        remove_from_shader_manager(*r, *ri, true);
    else
        free_dormant(r);
}

} // namespace shader_resource

} // namespace tarrowen
