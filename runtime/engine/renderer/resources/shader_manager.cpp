/*
 * Keeps shaders, templates and shared constant buffers in name-sorted arrays with reference
 * counts, guarded by one mutex. add_shader checks a description, acquires its shared buffers,
 * copies it into a ShaderObject and builds the default data that new instance blocks start from.
 * register_template then resolves shader names to those objects, so shaders have to be added
 * first. find hands a template to ShaderInstance::instantiate, which calls back into the manager
 * for references and blocks while the lock is held. update_view_constants refreshes the shared
 * buffers, and remove_shaders destroys shaders whose count has run out.
 */
#include "engine/renderer/resources/shader_manager.h"

#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/shader_conditions.h"
#include "engine/renderer/sorted_search.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "Shaders";

// The sum is done in 64 bits so that large 32-bit offsets cannot wrap: 0xFFFFFFF0 plus 32 would
// come out as 16 in 32 bits and pass. A range ending exactly at size fits.
bool fits(u64 offset, u64 bytes, u64 size) {
    return offset + bytes <= size;
}

// This does not return, so the checks that follow a call can rely on the tested condition without
// an else branch.
[[noreturn]] void damaged(u32 shader, const char *what) {
    fatal_error("Shader %s is damaged: %s", IdString32(shader).to_string(), what);
}

u32 read_u32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

// Bytes a default value of the type writes.
u32 default_value_bytes(u32 type) {
    // Types 1 to 4 are that many 4-byte values, so type 3 writes 12 bytes. Any other type gives 0,
    // which makes both check_layout and build_default_data skip the entry.
    return type >= 1 && type <= 4 ? 4 * type : 0;
}

// Shader descriptions and their default values come from resource data: every slot, buffer and
// variable must lie inside the shader's data, every table entry inside the table.
void check_layout(const ShaderDescription &d, const ShaderDefaultValues &defaults) {
    u32 buffers = 0;
    for (const ShaderResourceContext &c : d.contexts) {
        if (c.kind > ShaderResourceContext::LOCAL_SLOT_7)
            damaged(d.name, "a resource context has no valid kind");
        const bool buffer = c.kind <= ShaderResourceContext::CONSTANT_BUFFER_ALT;
        if (!fits(c.offset, buffer ? sizeof(ConstantBufferDescription) : 8, d.data_size))
            damaged(d.name, "a resource slot lies outside its data");
        if (!buffer) continue;
        if (buffers >= d.buffers.size()) damaged(d.name, "a constant buffer has no variable list");
        const ShaderConstantBufferVariables &b = d.buffers[buffers++];
        // A shared buffer is exempt because its contents live in memory of their own, not in the
        // shader's data. Its variables are still checked against the buffer's size below.
        if (c.kind != ShaderResourceContext::SHARED_CONSTANT_BUFFER &&
            !fits(b.base_offset, b.size, d.data_size))
            damaged(d.name, "a constant buffer lies outside its data");
        for (u32 i = 0; i < b.count; ++i) {
            const ShaderVariableDeclaration &v = b.variables[i];
            const u32 element = shader_element_size(v.klass);
            if (!element) damaged(d.name, "a variable has an unknown class");
            const u64 n = v.count ? v.count : 1;
            // For 4 elements of 12 bytes with stride 16 the extent is 3 * 16 + 12 = 60. n is 64
            // bits wide, so a huge count cannot wrap the product into a small number.
            const u64 extent = (n - 1) * (v.stride ? v.stride : element) + element;
            if (!fits(v.offset, extent, b.size))
                damaged(d.name, "a variable lies outside its constant buffer");
        }
    }
    // The loop catches a context without a variable list; this catches the opposite case, lists
    // left over without a context.
    if (buffers != d.buffers.size()) damaged(d.name, "its constant buffers do not match its contexts");
    // An empty binding table is accepted because acquire_shared_buffers sizes it later.
    if (!d.bindings.empty() && d.bindings.size() != d.buffers.size())
        damaged(d.name, "its binding table does not match its constant buffers");
    if (!defaults.data) return;

    const u8 *table = static_cast<const u8 *>(defaults.data);
    if (defaults.size < 8) damaged(d.name, "its default values are truncated");
    const u64 n = read_u32(table), count = read_u32(table + 4);
    // With n = 2 and count = 3 the entries start at byte 8 + 32 = 40 and take 36 bytes, so the
    // table must have at least 76.
    const u64 first = 8 + 16 * n;
    if (!fits(first, 12 * count, defaults.size)) damaged(d.name, "its default values are truncated");
    // The view has no data; find_variable needs only the layout, which the checks above have
    // already covered.
    ShaderDataBlock view = {d.contexts.data(), d.contexts.size(), nullptr, 0,
                            d.buffers.size(),  d.buffers.data()};
    for (u64 i = 0; i < count; ++i) {
        const u8 *e = table + first + 12 * i;
        const u32 bytes = default_value_bytes(read_u32(e + 4));
        if (!bytes) continue;
        if (!fits(read_u32(e + 8), bytes, defaults.size))
            damaged(d.name, "a default value lies outside its table");
        const ShaderVariableLocation l = shader_helper::find_variable(read_u32(e), view);
        for (u32 offset : l.offsets)
            if (offset != ShaderVariableLocation::NONE && !fits(offset, bytes, d.data_size))
                damaged(d.name, "a default value does not fit its variable");
    }
}

// The object's own copy of the description; the buffers' variable lists are copied too.
void copy_description(ShaderObject &o, const ShaderDescription &d) {
    ShaderDescription &c = o.description;
    c.name = d.name;
    c.contexts = d.contexts;
    c.bindings = d.bindings;
    // Only the pointer is copied, here and for programs, so the memory behind both stays the
    // caller's to keep.
    c.passes = d.passes;
    c.pass_count = d.pass_count;
    c.data_size = d.data_size;
    c.programs = d.programs;
    c.pass_key_mode = d.pass_key_mode;
    o.variables.clear();
    for (const ShaderConstantBufferVariables &b : d.buffers)
        for (u32 i = 0; i < b.count; ++i)
            o.variables.push_back(b.variables[i]);
    c.buffers = d.buffers;
    u32 first = 0;
    // The buffers just copied still point at the caller's variable lists. They are redirected in a
    // second pass because push_back may move o.variables while it grows. With counts 3 and 2 the
    // lists start at elements 0 and 3.
    for (ShaderConstantBufferVariables &b : c.buffers) {
        b.variables = o.variables.data() + first;
        first += b.count;
    }
}

// Gives the place of the first entry not below the name. find_entry looks there, and inserting at
// the same place keeps the array sorted, which the binary search depends on.
template <typename Entry> u32 position(const Array<Entry> &entries, u32 name) {
    return lower_bound_by_key(entries.data(), entries.size(), name, [](const Entry &e) { return e.name; });
}

template <typename Entry> Entry *find_entry(Array<Entry> &entries, u32 name) {
    const u32 at = position(entries, name);
    return at < entries.size() && entries[at].name == name ? &entries[at] : nullptr;
}

} // namespace

ShaderManager::ShaderManager(Allocator &backing)
    : ChildAllocator("ShaderManager", backing), shaders(*this),
      context_names(*this), context_callbacks{nullptr, nullptr, nullptr}, templates(*this),
      shared_buffers(*this), full_conditions(*this), cap_conditions(*this), mutex(4000), pool(*this) {
    // find evaluates against the full table; add_shaders_from_templates uses the cap table alone,
    // before any instance exists.
    shader_conditions::add_render_conditions(full_conditions);
    shader_conditions::add_cap_conditions(cap_conditions);
}

ShaderManager::~ShaderManager() {
    for (TemplateEntry &t : templates) {
        make_delete(*this, t.object);
        make_delete(*this, t.shader_lists);
    }
    templates.clear();
    // Without an acquire callback the context is null, and destroy_shader then skips the device
    // calls but still frees the memory.
    RenderResourceContext *context =
        context_callbacks.acquire ? context_callbacks.acquire(context_callbacks.user) : nullptr;
    if (!shaders.empty()) {
        Array<char> text(*this);
        auto append = [&text](const char *s) { text.insert(text.end(), s, s + strlen(s)); };
        append(temp_printf("Memory leaks in Shader Manager! %u shaders were not released.\nShaders: ",
                           shaders.size()));
        for (const ShaderEntry &e : shaders)
            append(temp_printf("\n%s, refcount: %u", IdString32(e.name).to_string(), e.references));
        text.push_back(0);
        logging::log(LOG_ERROR, CHANNEL, text.data());
    }
    for (ShaderEntry &e : shaders)
        destroy_shader(e.shader, context);
    shaders.clear();
    pool.clear();
    if (context) context_callbacks.release(context_callbacks.user, context);
}

ShaderManager::ShaderEntry *ShaderManager::find_shader(u32 name) {
    return find_entry(shaders, name);
}

// context_names is in order of registration, not sorted, hence the linear search. The position is
// the slot number in each instance, so reordering the array would break existing instances.
i32 ShaderManager::context_index(u32 name) const {
    for (u32 i = 0; i < context_names.size(); ++i)
        if (context_names[i] == name) return i32(i);
    return -1;
}

void ShaderManager::add_reference(const ShaderObject *shader) {
    ScopedLock lock(mutex);
    if (ShaderEntry *e = find_shader(shader->description.name)) ++e->references;
}

// Reaching 0 does not destroy the shader: the entry stays until remove_shaders names it or the
// manager is destroyed. A count already at 0 is left there, so it cannot wrap.
void ShaderManager::drop_reference(const ShaderObject *shader) {
    ScopedLock lock(mutex);
    ShaderEntry *e = find_shader(shader->description.name);
    if (e && e->references) --e->references;
}

void ShaderManager::add_shader(ShaderDescription &description, u32 name, const ShaderDefaultValues &defaults,
                               const ShaderContextCallbacks &callbacks) {
    // The layout is checked before anything changes. The later steps, and the setters of the
    // instances, use its offsets without checking them again.
    check_layout(description, defaults);
    ScopedLock lock(mutex);
    RenderResourceContext *context = callbacks.acquire(callbacks.user);
    ShaderObject *shader;
    bool added = false;
    error_context::push("Adding shader:", IdString32(description.name));
    if (ShaderEntry *e = find_shader(description.name)) {
        ++e->references;
        shader = e->shader;
        if (context) context->dealloc(&shader->resource);
        // This has to run while the object still has its old description, which names the buffers
        // it holds. copy_description overwrites it two steps later.
        release_shared_buffers(shader->description, context);
        acquire_shared_buffers(description, context);
        copy_description(*shader, description);
        shader->name = name;
        if (context) context->alloc(&shader->resource);
    } else {
        // Acquiring first fills description.bindings, so the copy made next contains the shared
        // buffers' records.
        acquire_shared_buffers(description, context);
        shader = make_new<ShaderObject>(*this, *this);
        copy_description(*shader, description);
        shader->name = name;
        if (context) context->alloc(&shader->resource);
        added = true;
    }
    error_context::pop();
    callbacks.release(callbacks.user, context);
    if (added)
        shaders.insert(shaders.begin() + position(shaders, description.name), {description.name, shader, 1});
    // Both last steps read the object's own description, so they must follow copy_description. The
    // bindings are built from pointers into the object's arrays, not the caller's.
    build_default_data(*shader, defaults);
    shader->bindings.build(shader->description.layout());
}

void ShaderManager::build_default_data(ShaderObject &shader, const ShaderDefaultValues &defaults) {
    if (shader.default_data) deallocate(shader.default_data);
    shader.default_data = nullptr;
    const ShaderDescription &d = shader.description;
    if (!d.data_size) return;
    u8 *data = static_cast<u8 *>(allocate(d.data_size, 16).pointer);
    // Zeroing covers whatever no default value reaches, including shared buffers' records, which
    // fill_block writes into each instance's block.
    memset(data, 0, d.data_size);
    shader.default_data = data;
    u32 buffer = 0;
    for (const ShaderResourceContext &c : d.contexts) {
        if (c.kind > ShaderResourceContext::CONSTANT_BUFFER_ALT) continue;
        const u32 index = buffer++;
        if (c.kind != ShaderResourceContext::SHARED_CONSTANT_BUFFER)
            shader_helper::write_block_binding(data + c.offset, d.buffers[index]);
    }
    if (!defaults.data) return;
    const u8 *table = static_cast<const u8 *>(defaults.data);
    const u32 n = read_u32(table), count = read_u32(table + 4);
    const ShaderDataBlock view = {d.contexts.data(), d.contexts.size(), data, 0,
                                  d.buffers.size(),  d.buffers.data()};
    // An entry of type 3 with value offset 52 copies 12 bytes from table + 52 to each location
    // found, at most four. The bounds were settled by check_layout, so nothing is tested here.
    for (u32 i = 0; i < count; ++i) {
        const u8 *e = table + 8 + 16 * u64(n) + 12 * u64(i);
        const u32 bytes = default_value_bytes(read_u32(e + 4));
        if (!bytes) continue;
        const ShaderVariableLocation l = shader_helper::find_variable(read_u32(e), view);
        for (u32 offset : l.offsets)
            if (offset != ShaderVariableLocation::NONE) memcpy(data + offset, table + read_u32(e + 8), bytes);
    }
}

void ShaderManager::add_shaders_from_templates(const ShaderTemplateDescription *list, u32 template_count,
                                               ShaderDescription *descriptions,
                                               const ShaderDefaultValues *defaults, u32 description_count,
                                               const ShaderContextCallbacks &callbacks) {
    // Only the cap conditions are in scope. A program that fails to evaluate with them does not
    // rule its option out.
    const ConditionFunctionTable caps = {cap_conditions.data(), cap_conditions.size(), nullptr};
    const ConditionScope scope = {&caps, nullptr};
    for (u32 t = 0; t < template_count; ++t) {
        const ShaderTemplateDescription &tpl = list[t];
        u32 added = 0;
        for (u32 e = 0; e < tpl.entry_count; ++e) {
            const ShaderTemplateEntry &entry = tpl.entries[e];
            for (u32 o = 0; o < entry.option_count; ++o) {
                const ShaderTemplateOption &option = entry.options[o];
                if (option.has_program) {
                    // Only a clean "false" rules an option out here: an option that may hold at
                    // instantiation time needs its shader loaded.
                    u32 stack[ConditionProgram::STACK_SIZE];
                    const u64 r =
                        ConditionProgram::evaluate(option.program, option.program_size, stack, scope);
                    if (ConditionProgram::status(r) == ConditionProgram::OK &&
                        ConditionProgram::value(r) == 0)
                        continue;
                }
                for (u32 d = 0; d < description_count; ++d) {
                    if (descriptions[d].name != option.shader) continue;
                    add_shader(descriptions[d], descriptions[d].name,
                               defaults ? defaults[d] : ShaderDefaultValues{nullptr, 0}, callbacks);
                    ++added;
                    break;
                }
            }
        }
        if (added) {
            // Registration follows the shaders because it looks them up by name. The first
            // template that gets a shader ends the whole walk; later ones in the list are not
            // considered.
            register_template(tpl);
            return;
        }
        // A template that got no shader gives up one reference from an earlier registration; for
        // an unknown name this does nothing.
        release_template(tpl.name);
    }
}

void ShaderManager::register_template(const ShaderTemplateDescription &t) {
    ScopedLock lock(mutex);
    TemplateEntry *entry = find_entry(templates, t.name);
    // Registering a known name again adds a reference and rebuilds the contents in place, so the
    // template object keeps its address.
    if (entry) {
        ++entry->references;
    } else {
        const TemplateEntry fresh = {t.name, make_new<ShaderTemplateObject>(*this, *this), 1,
                                     make_new<Array<ShaderObject *>>(*this, *this)};
        entry = templates.insert(templates.begin() + position(templates, t.name), fresh);
    }
    ShaderTemplateObject &o = *entry->object;
    o.name = t.name;
    o.entries.clear();
    o.options.clear();
    o.programs.clear();
    for (u32 e = 0; e < t.entry_count; ++e) {
        const ShaderTemplateEntry &in = t.entries[e];
        o.entries.push_back({in.context, o.options.size(), in.option_count});
        for (u32 j = 0; j < in.option_count; ++j) {
            const ShaderTemplateOption &option = in.options[j];
            // The programs are joined in one array and options store offsets, because pointers
            // would break when the array grows. Programs of 12 and 20 bytes get offsets 0 and 12.
            const u32 offset = o.programs.size();
            const u32 size = option.has_program && option.program ? option.program_size : 0;
            if (size) {
                const u8 *p = static_cast<const u8 *>(option.program);
                o.programs.insert(o.programs.end(), p, p + size);
            }
            o.options.push_back({option.shader, option.has_program, offset, size});
        }
    }
    Array<ShaderObject *> &lists = *entry->shader_lists;
    lists.resize(o.options.size());
    for (const ShaderTemplateObject::Entry &e : o.entries) {
        // New contexts are appended at the end, so the slot numbers that existing instances use do
        // not change.
        if (context_index(e.context) < 0) context_names.push_back(e.context);
        for (u32 j = 0; j < e.option_count; ++j) {
            // Names are resolved only at registration. A shader added later stays null in this
            // list until the template is registered again, and its option then chooses nothing.
            const ShaderEntry *s = find_shader(o.options[e.first_option + j].shader);
            lists[e.first_option + j] = s ? s->shader : nullptr;
        }
    }
}

void ShaderManager::release_template(u32 name) {
    ScopedLock lock(mutex);
    TemplateEntry *entry = find_entry(templates, name);
    // The count is lowered inside the test, so only the release that brings it to 0 goes on to
    // delete.
    if (!entry || --entry->references) return;
    make_delete(*this, entry->object);
    make_delete(*this, entry->shader_lists);
    templates.erase(entry);
}

void ShaderManager::release_templates(const ShaderTemplateDescription *list, u32 count) {
    for (u32 i = 0; i < count; ++i)
        release_template(list[i].name);
}

void ShaderManager::remove_shaders(const ShaderDescription *descriptions, u32 count,
                                   RenderResourceContext *context) {
    ScopedLock lock(mutex);
    for (u32 i = 0; i < count; ++i) {
        ShaderEntry *e = find_shader(descriptions[i].name);
        if (!e) continue;
        // A count that drop_reference already brought to 0 is not lowered again, and the shader is
        // destroyed now. With a count of 2 this call leaves 1 and the shader stays.
        if (e->references) --e->references;
        if (e->references) continue;
        destroy_shader(e->shader, context);
        shaders.erase(e);
    }
}

// The description is needed to find the shared buffers, so the object itself goes last. The entry
// in shaders is left to the caller.
void ShaderManager::destroy_shader(ShaderObject *shader, RenderResourceContext *context) {
    release_shared_buffers(shader->description, context);
    if (context) context->dealloc(&shader->resource);
    if (shader->default_data) deallocate(shader->default_data);
    make_delete(*this, shader);
}

bool ShaderManager::find(u32 template_name, ShaderInstance &instance, const ConditionFunctionTable *scope) {
    ScopedLock lock(mutex);
    const TemplateEntry *entry = find_entry(templates, template_name);
    if (!entry) {
        logging::log(LOG_WARNING, CHANNEL,
                     temp_printf("Can't find shader: `%s`", id_names::text(IdString32(template_name))));
        // The instance is not touched on failure, so it keeps the shaders and values it had.
        return false;
    }
    // The caller's table is chained behind the full conditions, and the lock stays held until
    // instantiate has finished with the template and its list.
    const ConditionFunctionTable full = {full_conditions.data(), full_conditions.size(), scope};
    ShaderInstance::instantiate(instance, template_name, entry->object, entry->shader_lists->data(), pool,
                                *this, {&full, nullptr});
    return true;
}

void ShaderManager::release_data_block(const ShaderObject *shader, ShaderDataBlock *block) {
    if (!block) return;
    ScopedLock lock(mutex);
    ErrorContextScope name("Shader:", IdString32(shader ? shader->name : 0));
    ErrorContextScope size("Size:", shaders.size());
    // live goes down once per block, whether the pool takes it back or it is destroyed.
    --pool.live;
    if (!pool.free(block)) pool.destroy(block);
}

void ShaderManager::acquire_shared_buffers(ShaderDescription &description, RenderResourceContext *context) {
    ScopedLock lock(mutex);
    description.bindings.resize(description.buffers.size());
    u32 buffer = 0;
    for (const ShaderResourceContext &c : description.contexts) {
        if (c.kind > ShaderResourceContext::CONSTANT_BUFFER_ALT) continue;
        // The index counts constant-buffer contexts of any kind, so contexts of kinds 0, 3 and 1
        // put the shared record at entry 1.
        const u32 index = buffer++;
        if (c.kind == ShaderResourceContext::SHARED_CONSTANT_BUFFER && index < description.buffers.size())
            description.bindings[index] = acquire_shared_buffer(description.buffers[index], c.name, context);
    }
}

ConstantBufferDescription ShaderManager::acquire_shared_buffer(const ShaderConstantBufferVariables &buffer,
                                                               u32 name, RenderResourceContext *context) {
    // The first shader to name a buffer fixes its size and variables; later ones get the same
    // binding and add a reference.
    if (SharedBuffer *b = find_entry(shared_buffers, name)) {
        ++b->references;
        return b->binding;
    }
    SharedBuffer b;
    b.name = name;
    b.references = 1;
    b.variables = make_new<Array<ShaderVariableDeclaration>>(*this, *this);
    // The variables are copied because the buffer can outlive the shader that brought them.
    for (u32 i = 0; i < buffer.count; ++i)
        b.variables->push_back(buffer.variables[i]);
    b.size = buffer.size;
    b.base_offset = buffer.base_offset;
    // The view values go into the buffer's own memory, so its variables are bound from offset 0.
    b.view_variables = make_new<ShaderViewVariables>(*this, *this);
    b.view_variables->bind({b.variables->data(), b.variables->size(), b.size, 0});
    // An empty buffer still gets 16 bytes, so its binding has real memory to point to.
    void *data = allocate(b.size ? b.size : 16, 16).pointer;
    memset(data, 0, b.size);
    b.binding = {{RenderResource::CONSTANT_BUFFER, render_resource_handle::NONE}, data, b.size, 0};
    // The device buffer is made before b is stored and returned, so the list entry and the
    // shader's binding carry the same handle. Without a context it stays NONE.
    if (context) context->alloc(&b.binding.resource);
    shared_buffers.insert(shared_buffers.begin() + position(shared_buffers, name), b);
    return b.binding;
}

void ShaderManager::release_shared_buffers(const ShaderDescription &description,
                                           RenderResourceContext *context) {
    ScopedLock lock(mutex);
    for (const ShaderResourceContext &c : description.contexts) {
        if (c.kind != ShaderResourceContext::SHARED_CONSTANT_BUFFER) continue;
        SharedBuffer *b = find_entry(shared_buffers, c.name);
        // References are taken and given back once per context, so a shader that names one buffer
        // in two contexts stays balanced.
        if (!b || --b->references) continue;
        if (context) context->dealloc(&b->binding.resource);
        deallocate(b->binding.data);
        make_delete(*this, b->variables);
        make_delete(*this, b->view_variables);
        shared_buffers.erase(b);
    }
}

void ShaderManager::update_view_constants(const ShaderViewRecord &view, RenderContext &context) {
    ScopedLock lock(mutex);
    for (SharedBuffer &b : shared_buffers) {
        // Bindings copied into instance blocks point at this same memory, so the view values reach
        // them without the blocks being rewritten. A buffer without a device handle is still
        // filled but not uploaded.
        b.view_variables->apply(static_cast<u8 *>(b.binding.data), view);
        if (b.binding.resource.handle != render_resource_handle::NONE) context.update(&b.binding);
    }
}

} // namespace tarrowen
