/*
 * Chooses one shader per context for an instance and keeps that instance's values in per-slot data
 * blocks. instantiate tests the template's options, fills a new block through fill_block and lets
 * populate carry over what the old block held, before the old block and shader reference go back
 * to the manager. The setters then write straight into the blocks, finding byte offsets in the
 * bindings of each slot's shader. Slot numbers are positions in the manager's context_names, so
 * both sides must agree on that order.
 */
#include "engine/renderer/resources/shader_instance.h"

#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/sorted_search.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// Decides whether an option applies. One without a program holds at once; otherwise its bytes are
// found by offset in the template's common program storage. Evaluation has to succeed and yield
// exactly 1, so a failed program or a result of 2 counts as not holding.
bool holds(const ShaderTemplateObject &t, const ShaderTemplateObject::Option &o,
           const ConditionScope &scope) {
    if (!o.has_program) return true;
    u32 stack[ConditionProgram::STACK_SIZE];
    const u64 r =
        ConditionProgram::evaluate(t.programs.data() + o.program_offset, o.program_size, stack, scope);
    return ConditionProgram::status(r) == ConditionProgram::OK && ConditionProgram::value(r) == 1;
}

// Fills a block with the shader's defaults and its own binding records, then carries the previous
// block's values over.
void fill_block(ShaderDataBlock &block, const ShaderObject &shader, const ShaderDataBlock *previous,
                Allocator &allocator) {
    const ShaderDescription &d = shader.description;
    block.contexts = d.contexts.data();
    block.context_count = d.contexts.size();
    block.buffer_count = d.buffers.size();
    block.buffers = d.buffers.data();
    const u32 size = d.data_size;
    if (!size) return;
    // A reused block keeps its memory when that is large enough. Growth starts at 512 bytes: a
    // shader needing 200 gets 512, one needing 700 gets 700. The old bytes need no copying, since
    // the whole used range is overwritten next.
    if (block.capacity < size) {
        if (block.data) allocator.deallocate(block.data);
        block.capacity = size < 512 ? 512 : size;
        block.data = static_cast<u8 *>(allocator.allocate(block.capacity, 16).pointer);
    }
    if (shader.default_data)
        memcpy(block.data, shader.default_data, size);
    else
        memset(block.data, 0, size);
    // Buffers and bindings are indexed by position among the constant-buffer contexts, not by
    // context number. With contexts of kinds 0, 3 and 1, the last one has index 1.
    u32 buffer = 0;
    for (const ShaderResourceContext &c : d.contexts) {
        if (c.kind > ShaderResourceContext::CONSTANT_BUFFER_ALT) continue;
        const u32 index = buffer++;
        if (c.kind == ShaderResourceContext::SHARED_CONSTANT_BUFFER)
            memcpy(block.data + c.offset, &d.bindings[index], sizeof(ConstantBufferDescription));
        else
            shader_helper::write_block_binding(block.data + c.offset, d.buffers[index]);
    }
    // This comes last so that carried values replace the defaults. The previous block must still
    // be intact here, which is why instantiate releases it only afterwards.
    if (previous && previous->data) populate(block, *previous);
}

// Calls write(data + offset) for every variable of the name in the class's range of each slot.
template <typename Write> void for_each_variable(ShaderInstance &instance, u32 klass, u32 name, Write write) {
    for (ShaderInstance::Slot &slot : instance.slots) {
        if (!slot.shader || !slot.block || !slot.block->data) continue;
        const ShaderObjectBindings &b = slot.shader->bindings;
        // Names are sorted within a class's range, so a binary search finds the first match and
        // the loop takes the duplicates after it. With first 4, count 3 and names 10, 20, 20, a
        // search for 20 gives i = 5; entries 5 and 6 are written, then end 7 stops the loop.
        const ShaderClassRange range = b.classes[klass];
        const u32 end = range.first + range.count;
        u32 i = range.first +
                lower_bound_by_key(b.names.data() + range.first, range.count, name, [](u32 n) { return n; });
        for (; i < end && b.names[i] == name; ++i)
            write(slot.block->data + b.variables[i].offset);
    }
}

// The context's position among the constant-buffer contexts (kinds 0-2).
u32 buffer_index(const ShaderResourceContext *contexts, u32 context) {
    u32 n = 0;
    for (u32 i = 0; i < context; ++i)
        n += contexts[i].kind <= ShaderResourceContext::CONSTANT_BUFFER_ALT;
    return n;
}

i32 first_context(const ShaderDataBlock &block, u32 name) {
    for (u32 i = 0; i < block.context_count; ++i)
        if (block.contexts[i].name == name) return i32(i);
    return -1;
}

void populate_buffer(ShaderDataBlock &destination, u32 d_index, const ShaderDataBlock &source, u32 s_index) {
    if (d_index >= destination.buffer_count || s_index >= source.buffer_count) return;
    const ShaderConstantBufferVariables &db = destination.buffers[d_index];
    const ShaderConstantBufferVariables &sb = source.buffers[s_index];
    for (u32 i = 0; i < db.count; ++i) {
        const ShaderVariableDeclaration &dv = db.variables[i];
        for (u32 j = 0; j < sb.count; ++j) {
            const ShaderVariableDeclaration &sv = sb.variables[j];
            // Counts are compared as stored, so 0 and 1 do not match here, although both span a
            // single element below.
            if (sv.name != dv.name || sv.klass != dv.klass || sv.count != dv.count) continue;
            // The variable's span as the layout check bounds it: elements `stride` apart (an
            // element's size when 0). Spans laid out differently are not the same value.
            const u32 element = shader_element_size(dv.klass);
            const u32 stride = dv.stride ? dv.stride : element;
            if ((sv.stride ? sv.stride : element) != stride) continue;
            // The last element takes only its own size, not a full stride: 4 elements of 12 bytes
            // with stride 16 span 3 * 16 + 12 = 60 bytes. Copying 64 could overwrite whatever
            // follows the variable.
            const u32 bytes = ((dv.count ? dv.count : 1) - 1) * stride + element;
            memcpy(destination.data + db.base_offset + dv.offset, source.data + sb.base_offset + sv.offset,
                   bytes);
        }
    }
}

} // namespace

void ShaderInstance::instantiate(ShaderInstance &instance, u32 name, const ShaderTemplateObject *t,
                                 ShaderObject *const *shader_lists, ShaderDataPool &pool,
                                 ShaderManager &manager, const ConditionScope &scope) {
    instance.name = name;
    instance.manager = &manager;
    // Without a template the instance gives back what it holds and ends as EMPTY; release alone
    // would leave it RELEASED.
    if (!t) {
        if (instance.state == INSTANTIATED) release(instance);
        instance.state = EMPTY;
        return;
    }
    const u32 n = manager.context_names.size();
    Array<Slot> next(manager);
    next.resize(n);
    for (Slot &s : next)
        s = {nullptr, nullptr};
    // Old slots that no entry of this template visits are given back below.
    Array<u8> visited(manager);
    // The larger size is needed because visited is indexed by the manager's context numbers here
    // and by old slot numbers in the last loop.
    visited.resize(n > instance.slots.size() ? n : instance.slots.size());
    memset(visited.data(), 0, visited.size());

    for (const ShaderTemplateObject::Entry &entry : t->entries) {
        const i32 found = manager.context_index(entry.context);
        if (found < 0) continue;
        const u32 k = u32(found);
        if (visited[k]) continue; // a context named twice: the first entry has it
        visited[k] = 1;
        Slot *previous = k < instance.slots.size() ? &instance.slots[k] : nullptr;

        // An option that holds but whose shader is not registered chooses nothing.
        ShaderObject *chosen = nullptr;
        for (u32 j = 0; j < entry.option_count; ++j) {
            // Options are tried in order and the first that holds ends the search. shader_lists
            // runs parallel to t->options, so one index serves both.
            if (holds(*t, t->options[entry.first_option + j], scope)) {
                chosen = shader_lists[entry.first_option + j];
                break;
            }
        }

        if (chosen) {
            ShaderDataBlock *block = pool.allocate(chosen->description.data_size);
            fill_block(block[0], *chosen, previous ? previous->block : nullptr, *pool.allocator);
            // The new reference is taken before the old one is dropped. When the same shader is
            // chosen again, its count goes from 1 to 2 and back to 1 without touching 0.
            manager.add_reference(chosen);
            if (previous) {
                if (previous->block) manager.release_data_block(previous->shader, previous->block);
                if (previous->shader) manager.drop_reference(previous->shader);
            }
            next[k] = {chosen, block};
        } else if (previous && previous->shader) {
            manager.release_data_block(previous->shader, previous->block);
            manager.drop_reference(previous->shader);
        }
    }
    // Slots whose context this template does not name are given back here. Visited ones were
    // settled above; releasing them again would drop a second reference.
    for (u32 k = 0; k < instance.slots.size(); ++k) {
        Slot &old = instance.slots[k];
        if (visited[k] || !old.shader) continue;
        manager.release_data_block(old.shader, old.block);
        manager.drop_reference(old.shader);
    }
    instance.slots.swap(next);
    instance.state = INSTANTIATED;
}

// A second call returns at once, because the first leaves the state RELEASED. The slots stay in
// the array with null pointers, so a later instantiate finds nothing in them to carry over or give
// back.
void ShaderInstance::release(ShaderInstance &instance) {
    if (instance.state != INSTANTIATED) return;
    ErrorContextScope name("Name:", IdString32(instance.name));
    ErrorContextScope manager("ShaderManager:", static_cast<const void *>(instance.manager));
    ErrorContextScope contexts("n_contexts:", instance.slots.size());
    ErrorContextScope state("ErrorState:", instance.state);
    for (Slot &slot : instance.slots) {
        if (!slot.shader) continue;
        instance.manager->release_data_block(slot.shader, slot.block);
        instance.manager->drop_reference(slot.shader);
        slot = {nullptr, nullptr};
    }
    instance.state = RELEASED;
}

void ShaderInstance::set_scalar(u32 variable, float value) {
    for_each_variable(*this, SHADER_SCALAR, variable, [&](u8 *p) { memcpy(p, &value, 4); });
}

void ShaderInstance::set_vector2(u32 variable, const Vector2 &value) {
    for_each_variable(*this, SHADER_VECTOR2, variable, [&](u8 *p) { memcpy(p, &value, 8); });
}

void ShaderInstance::set_vector3(u32 variable, const Vector3 &value) {
    for_each_variable(*this, SHADER_VECTOR3, variable, [&](u8 *p) { memcpy(p, &value, 12); });
}

void ShaderInstance::set_vector4(u32 variable, const Vector4 &value) {
    for_each_variable(*this, SHADER_VECTOR4, variable, [&](u8 *p) { memcpy(p, &value, 16); });
}

void ShaderInstance::set_matrix4x4(u32 variable, const Matrix4x4 &value) {
    for_each_variable(*this, SHADER_MATRIX4X4, variable,
                      [&](u8 *p) { shader_helper::write_transposed(p, value); });
}

void ShaderInstance::set_array_scalar(u32 variable, u32 index, float value) {
    for (Slot &slot : slots) {
        if (!slot.shader || !slot.block || !slot.block->data) continue;
        const ShaderObjectBindings &b = slot.shader->bindings;
        u32 i = 0;
        while (i < b.names.size() && b.names[i] != variable)
            ++i;
        for (; i < b.names.size() && b.names[i] == variable; ++i) {
            // The index can come from scripts: nothing is written past the variable.
            if (index >= b.variables[i].count) {
                logging::log(LOG_WARNING, "Shaders",
                             temp_printf("Array index %u is out of range for `%s` (%u elements)", index,
                                         IdString32(variable).to_string(), b.variables[i].count));
                // Only this entry is skipped, as the same name may have more elements in another
                // slot. With count 0 even index 0 ends up here.
                continue;
            }
            memcpy(slot.block->data + b.variables[i].offset + 4 * index, &value, 4);
        }
    }
}

// Slots are searched in order and the first match wins. The value comes from the block, so a
// variable that was not set yields the shader's default or a carried value. On false, out is left
// as it was.
bool ShaderInstance::get_vector3(u32 variable, Vector3 &out) const {
    for (const Slot &slot : slots) {
        if (!slot.shader || !slot.block || !slot.block->data) continue;
        const ShaderObjectBindings &b = slot.shader->bindings;
        const ShaderClassRange range = b.classes[SHADER_VECTOR3];
        const u32 i = range.first + lower_bound_by_key(b.names.data() + range.first, range.count, variable,
                                                       [](u32 n) { return n; });
        if (i < range.first + range.count && b.names[i] == variable) {
            memcpy(&out, slot.block->data + b.variables[i].offset, 12);
            return true;
        }
    }
    return false;
}

namespace shader_helper {

void write_block_binding(u8 *destination, const ShaderConstantBufferVariables &buffer) {
    // The pointer field carries an offset here, not an address, and the handle is NONE because the
    // contents sit in the instance's own block. A shared buffer's record holds a real pointer
    // instead.
    ConstantBufferDescription d = {{RenderResource::CONSTANT_BUFFER, render_resource_handle::NONE},
                                   reinterpret_cast<void *>(u64(buffer.base_offset)),
                                   buffer.size,
                                   0};
    memcpy(destination, &d, sizeof(d));
}

// Reads only the layout lists and not block.data, so it also works on a view whose data is null,
// as check_layout passes.
ShaderVariableLocation find_variable(u32 name, const ShaderDataBlock &block) {
    ShaderVariableLocation l;
    for (u32 &o : l.offsets)
        o = ShaderVariableLocation::NONE;
    l.klass = ShaderVariableLocation::NOT_FOUND_CLASS;
    l.count = 1;
    l.stride = 0;
    u32 found = 0, buffer = 0;
    for (u32 c = 0; c < block.context_count; ++c) {
        const u32 kind = block.contexts[c].kind;
        if (kind > ShaderResourceContext::CONSTANT_BUFFER_ALT) continue;
        // The index advances for shared buffers too, before they are skipped, to stay in step with
        // block.buffers.
        const u32 index = buffer++;
        // A shared buffer's data is not in the block: its binding holds the buffer's own memory.
        if (kind == ShaderResourceContext::SHARED_CONSTANT_BUFFER || index >= block.buffer_count) continue;
        const ShaderConstantBufferVariables &b = block.buffers[index];
        for (u32 v = 0; v < b.count; ++v) {
            const ShaderVariableDeclaration &d = b.variables[v];
            if (d.name != name) continue;
            // Offsets count from the start of the block: a buffer at 64 with the variable at 16
            // gives 80. Class, count and stride end up being those of the last match recorded.
            l.offsets[found++] = b.base_offset + d.offset;
            l.klass = u16(d.klass);
            l.count = u16(d.count);
            l.stride = d.stride;
            // Leaving at the fourth match keeps found from indexing past the offsets array.
            if (found == ShaderVariableLocation::MAX_LOCATIONS) return l;
        }
    }
    return l;
}

} // namespace shader_helper

void populate(ShaderDataBlock &destination, const ShaderDataBlock &source) {
    for (u32 i = 0; i < destination.context_count; ++i) {
        const u32 name = destination.contexts[i].name;
        // A name that occurs twice resolves to its first position in both blocks, so the repeat
        // copies the same pair again and does not match second with second.
        const u32 d = u32(first_context(destination, name));
        const i32 s = first_context(source, name);
        if (s < 0) continue;
        const ShaderResourceContext &dc = destination.contexts[d], &sc = source.contexts[s];
        if (dc.kind != sc.kind) continue;
        switch (dc.kind) {
        case ShaderResourceContext::CONSTANT_BUFFER:
        case ShaderResourceContext::CONSTANT_BUFFER_ALT:
            populate_buffer(destination, buffer_index(destination.contexts, d), source,
                            buffer_index(source.contexts, u32(s)));
            break;
        case ShaderResourceContext::RESOURCE:
        case ShaderResourceContext::RESOURCE_4:
        case ShaderResourceContext::RESOURCE_5:
            memcpy(destination.data + dc.offset, source.data + sc.offset, 8);
            break;
        case 8:
            error_handler::error(CRASH_KIND_ASSERTION, "runtime/engine/renderer/resources/shader", 2015,
                                 "tarrowen::populate", "Unknown ShaderResource");
        // A shared buffer needs no copying: fill_block has already written its record from the new
        // shader's binding table.
        default:
            break;
        }
    }
}

} // namespace tarrowen
