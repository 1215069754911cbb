/*
 * Packs declared shader variables and resource contexts into one value buffer and copies values
 * between such buffers. Declaring and merging append to parallel arrays; a layout then sorts the
 * variables by class and name, assigns offsets and rebuilds the class ranges and runs. Class
 * lookups and value pointers therefore hold only from a layout until the next addition. The two
 * helper functions work on the arrays they are given and keep no state.
 */
#include "engine/renderer/resources/shader_data.h"

#include "engine/renderer/sorted_search.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

u32 align(u32 v, u32 a) {
    // Rounds up with a mask, so `a` must be a power of two: align(20, 16) gives 32, and align(32,
    // 16) stays 32.
    return (v + a - 1) & ~(a - 1);
}

// Slot size and alignment of a context kind in the value buffer.
void slot_of(u32 kind, u32 &size, u32 &alignment) {
    // Relies on kinds 0 to 2 being the constant buffer kinds; reordering the enum would change
    // slot sizes.
    if (kind <= ShaderResourceContext::CONSTANT_BUFFER_ALT) {
        size = 24;
        alignment = 8;
    } else {
        size = 8;
        alignment = 4;
    }
}

bool takes_block(u32 kind) {
    return kind == ShaderResourceContext::CONSTANT_BUFFER ||
           kind == ShaderResourceContext::CONSTANT_BUFFER_ALT;
}

} // namespace

u32 shader_element_size(u32 klass) {
    static const u32 sizes[6] = {4, 8, 12, 16, 64, 4};
    // The modulo maps an array class to its element class: class 9 reads entry 3, 16 bytes.
    return klass < SHADER_CLASS_COUNT ? sizes[klass % 6] : 0;
}

namespace shader_helper {

// Works in two passes so that every slot comes before the data blocks. For a kind 0 context, a
// kind 3 context and one 20-byte block, the slots land at 0 and 24 and the block at 32. The result
// is 64, not 52, because the offset is rounded up for the second context too.
u32 layout_contexts(Array<ShaderResourceContext> &contexts, ConstantBlock *blocks, u32 block_count) {
    u32 t = 0;
    for (ShaderResourceContext &c : contexts) {
        u32 size, alignment;
        slot_of(c.kind, size, alignment);
        c.offset = align(t, alignment);
        t = c.offset + size;
    }
    u32 next = 0;
    for (const ShaderResourceContext &c : contexts) {
        t = align(t, 16);
        if (takes_block(c.kind)) {
            if (next < block_count) {
                blocks[next].offset = t;
                t += blocks[next].size;
            }
            // Counts contexts beyond `block_count` too; those get a slot but no data.
            ++next;
        } else if (c.kind == ShaderResourceContext::SHARED_CONSTANT_BUFFER) {
            if (next < block_count) blocks[next].offset = 0;
            ++next;
        }
    }
    return t;
}

void sort_variables(const ShaderVariableDeclaration *declarations, u32 count, Array<u32> &names,
                    Array<ShaderVariable> &variables, ShaderClassRange (&classes)[SHADER_CLASS_COUNT],
                    Array<u32> *order) {
    Array<u32> sorted(names.allocator());
    sorted.resize(count);
    for (u32 i = 0; i < count; ++i)
        sorted[i] = i;
    // Sorting indices leaves `declarations` untouched and produces `order` as well. Ids ascend
    // within a class, which the binary search in ShaderData::find needs.
    std::sort(sorted.begin(), sorted.end(), [declarations](u32 a, u32 b) {
        const ShaderVariableDeclaration &x = declarations[a], &y = declarations[b];
        return x.klass != y.klass ? x.klass < y.klass : x.name < y.name;
    });
    memset(classes, 0, sizeof(classes));
    names.resize(count);
    variables.resize(count);
    for (u32 i = 0; i < count; ++i) {
        const ShaderVariableDeclaration &d = declarations[sorted[i]];
        if (d.klass >= SHADER_CLASS_COUNT)
            // Reported under the shader source's fixed name and line, as crash reports have always shown it.
            error_handler::error(CRASH_KIND_ASSERTION, "runtime/engine/renderer/resources/shader", 421,
                                 "tarrowen::ShaderData::finalize",
                                 "Unimplemented path, need to add switch statement for klass with value: %d",
                                 i32(d.klass));
        names[i] = d.name;
        variables[i] = {d.klass, d.klass < SHADER_FIRST_ARRAY ? 1 : d.count, d.offset, d.stride};
        ShaderClassRange &range = classes[d.klass];
        // The sort makes each class contiguous, so a first index and a count describe it; an empty
        // class keeps 0 for both.
        if (range.count == 0) range.first = i;
        ++range.count;
    }
    if (order) order->swap(sorted);
}

} // namespace shader_helper

u32 ShaderData::default_name() {
    static const u32 id = IdString32("default").id();
    return id;
}

ShaderData::ShaderData(Allocator &a)
    : runs(a), allocator(&a), contexts(a), size(0), buffer(nullptr), capacity(0), names(a), variables(a),
      finalized(0), classes{}, laid_out_contexts(0) {
    // Puts the default constant buffer at index 0, which merge and copy_values skip by starting at
    // 1.
    contexts.push_back({default_name(), ShaderResourceContext::CONSTANT_BUFFER, 0, 0});
}

ShaderData::~ShaderData() {
    allocator->deallocate(buffer);
}

void ShaderData::reset() {
    runs.clear();
    contexts.clear();
    names.clear();
    variables.clear();
    size = 0;
    finalized = 0;
    // With no laid-out contexts, a later finalize_keeping_values reads no resource slots from the
    // buffer that is kept.
    laid_out_contexts = 0;
    memset(classes, 0, sizeof(classes));
    contexts.push_back({default_name(), ShaderResourceContext::CONSTANT_BUFFER, 0, 0});
}

void ShaderData::add_variable(const ShaderVariableDeclaration &d) {
    // A duplicate keeps the first declaration's count and stride, even if the new one is a longer
    // array. The same name in another class is a separate variable.
    for (u32 i = 0; i < names.size(); ++i)
        if (names[i] == d.name && variables[i].klass == d.klass) return;
    names.push_back(d.name);
    variables.push_back(
        {d.klass, d.klass < SHADER_FIRST_ARRAY ? 1 : d.count, ShaderVariable::NO_OFFSET, d.stride});
    finalized = 0;
}

void ShaderData::merge(const ShaderData &other) {
    if (other.variables.empty() && other.contexts.size() <= 1) return;
    for (u32 i = 0; i < other.names.size(); ++i) {
        const ShaderVariable &v = other.variables[i];
        add_variable({v.klass, v.count, other.names[i], 0, v.stride});
    }
    for (u32 i = 1; i < other.contexts.size(); ++i) {
        ErrorContextScope index("index:", i);
        ErrorContextScope name("name:", IdString32(other.contexts[i].name));
        bool present = false;
        for (u32 j = 1; j < contexts.size() && !present; ++j)
            present = contexts[j].name == other.contexts[i].name;
        // The copied offset belongs to the other store's buffer. It lies beyond
        // `laid_out_contexts`, so the next layout replaces it without reading it as an old slot.
        if (!present) contexts.push_back(other.contexts[i]);
    }
    finalized = 0;
}

void ShaderData::finalize() {
    if (finalized == 1) return;
    lay_out(false);
}

void ShaderData::finalize_keeping_values() {
    lay_out(true);
}

void ShaderData::lay_out(bool keep_values) {
    const u32 n = names.size();
    Array<ShaderVariableDeclaration> records(*allocator);
    records.resize(n);
    for (u32 i = 0; i < n; ++i) {
        const ShaderVariable &v = variables[i];
        // The offset field carries the old offset through the sort.
        records[i] = {v.klass, v.count, names[i], v.offset, v.stride};
    }
    Array<u32> order(*allocator);
    shader_helper::sort_variables(records.data(), n, names, variables, classes, &order);

    u32 s = 0;
    for (ShaderVariable &v : variables) {
        // Offsets are relative to the block at first, and a zero count still reserves one element.
        // A scalar, a vector3 and an array of two vector4 get 0, 4 and 16, 48 bytes in all.
        v.offset = align(s, 4);
        s = v.offset + shader_element_size(v.klass) * (v.count ? v.count : 1);
    }

    // Resource slots laid out before survive; contexts merged in since have no value here yet.
    Array<u32> old_slots(*allocator);
    // Must run before layout_contexts overwrites the offsets. Contexts are only appended between
    // layouts, so an index still means the same context.
    for (u32 i = 0; i < laid_out_contexts && i < contexts.size(); ++i)
        old_slots.push_back(contexts[i].offset);

    shader_helper::ConstantBlock block = {s, 0};
    size = shader_helper::layout_contexts(contexts, &block, 1);
    // With only the default context the block starts at 32, so the offsets 0, 4 and 16 become 32,
    // 36 and 48.
    for (ShaderVariable &v : variables)
        v.offset += block.offset;

    if (keep_values && buffer) {
        u8 *fresh = static_cast<u8 *>(allocator->allocate(size ? size : 1, 16).pointer);
        // Variables and resource slots that have no old value read as zero.
        memset(fresh, 0, size);
        for (u32 i = 0; i < n; ++i) {
            // `order[i]` is the position before sorting, which pairs each variable's new place
            // with its old offset.
            const u32 old = records[order[i]].offset;
            if (old == ShaderVariable::NO_OFFSET) continue;
            memcpy(fresh + variables[i].offset, buffer + old,
                   shader_element_size(variables[i].klass) * variables[i].count);
        }
        for (u32 i = 1; i < old_slots.size(); ++i)
            if (contexts[i].kind == ShaderResourceContext::RESOURCE)
                memcpy(fresh + contexts[i].offset, buffer + old_slots[i], 8);
        allocator->deallocate(buffer);
        buffer = fresh;
        capacity = size;
    } else if (size > capacity || !buffer) {
        // Old values are not carried over here, and a buffer that is already large enough is not
        // cleared, so values must be written after this path.
        allocator->deallocate(buffer);
        buffer = static_cast<u8 *>(allocator->allocate(size ? size : 1, 16).pointer);
        capacity = size;
        memset(buffer, 0, size);
    }

    runs.clear();
    // Only single-value classes get a run; `end` is exclusive.
    for (u32 k = 0; k < SHADER_FIRST_ARRAY; ++k)
        if (classes[k].count) runs.push_back({k, classes[k].first, classes[k].first + classes[k].count});
    laid_out_contexts = contexts.size();
    finalized = 1;
}

// Both stores must be laid out: the source is searched through its class ranges, and both sides
// are addressed by offset. Variables the source lacks keep their value.
void ShaderData::copy_values(const ShaderData &source) {
    for (u32 i = 0; i < names.size(); ++i) {
        const ShaderVariable &v = variables[i];
        const ShaderClassRange range = source.classes[v.klass];
        for (u32 j = range.first; j < range.first + range.count; ++j) {
            if (source.names[j] != names[i]) continue;
            // A source declared with fewer elements gives only what it has.
            const u32 count = std::min(v.count, source.variables[j].count);
            memcpy(value(i), source.value(j), shader_element_size(v.klass) * count);
            break;
        }
    }
    for (u32 i = 1; i < contexts.size(); ++i) {
        if (contexts[i].kind != ShaderResourceContext::RESOURCE) continue;
        for (u32 j = 1; j < source.contexts.size(); ++j) {
            if (source.contexts[j].name != contexts[i].name) continue;
            // Copies only the 4-byte handle; the rest of the 8-byte slot stays as it was.
            memcpy(buffer + contexts[i].offset, source.buffer + source.contexts[j].offset, 4);
            break;
        }
    }
}

i32 ShaderData::find(u32 name, u32 first, u32 count) const {
    // The range must lie within one class, since names ascend only there. The search result is
    // relative to `first`, and the equality test rejects an absent name.
    const u32 at = lower_bound_by_key(names.data() + first, count, name, [](u32 id) { return id; });
    return at < count && names[first + at] == name ? i32(first + at) : -1;
}

} // namespace tarrowen
