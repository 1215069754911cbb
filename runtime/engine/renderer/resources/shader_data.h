#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// Classes of shader variables: five single values and an unsigned integer, then arrays of each.
enum ShaderVariableClass : u32 {
    SHADER_SCALAR = 0,
    SHADER_VECTOR2 = 1,
    SHADER_VECTOR3 = 2,
    SHADER_VECTOR4 = 3,
    SHADER_MATRIX4X4 = 4,
    SHADER_UINT32 = 5,
    SHADER_FIRST_ARRAY = 6, // class c + 6: array of class c
    SHADER_CLASS_COUNT = 12,
};

// Bytes of one element of the class (of its element class for arrays); 0 above 11.
u32 shader_element_size(u32 klass);

// What a caller declares: {class, count, name id, offset, stride}.
struct ShaderVariableDeclaration {
    u32 klass, count, name, offset, stride;
};
// What a store or a shader keeps per variable; offset NO_OFFSET until laid out.
struct ShaderVariable {
    enum : u32 { NO_OFFSET = 0xFFFFFFFF };
    u32 klass, count, offset, stride;
};

// A named slot of a store's or shader's value buffer.
struct ShaderResourceContext {
    enum Kind : u32 {
        CONSTANT_BUFFER = 0,        // with its own data block
        SHARED_CONSTANT_BUFFER = 1, // one per name, filled with the per-view values
        CONSTANT_BUFFER_ALT = 2,
        RESOURCE = 3, // 3-5: a 32-bit render resource handle
        RESOURCE_4 = 4,
        RESOURCE_5 = 5,
        LOCAL_SLOT = 6, // 6-7: not carried between stores
        LOCAL_SLOT_7 = 7,
    };
    u32 name, kind, offset, reserved;
};

struct ShaderClassRange {
    u32 first, count;
};

// A store of named shader values and resource bindings in one value buffer. Variables are declared,
// merged from other stores, then laid out by finalize; values are written at their offsets and
// copied into a shader's constant data before draws.
class ShaderData {
public:
    struct Run {
        u32 klass, first, end;
    };

    explicit ShaderData(Allocator &a);
    ~ShaderData();
    ShaderData(const ShaderData &) = delete;
    ShaderData &operator=(const ShaderData &) = delete;

    // Back to an empty store with only "default"; the value buffer stays.
    void reset();
    // Adds the variable unless one of the same name and class exists.
    void add_variable(const ShaderVariableDeclaration &d);
    // Adds the variables and contexts of `other` that this store lacks.
    void merge(const ShaderData &other);
    void finalize();
    // As finalize, carrying over the values of laid-out variables and the resource slots.
    void finalize_keeping_values();
    // Copies the values of the same-named variables and resource slots of a finalized source.
    void copy_values(const ShaderData &source);
    // The variable's index among names [first, first + count), or -1.
    i32 find(u32 name, u32 first, u32 count) const;

    u8 *value(u32 index) { return buffer + variables[index].offset; }
    const u8 *value(u32 index) const { return buffer + variables[index].offset; }

    static u32 default_name();

    Array<Run> runs;
    Allocator *allocator;
    Array<ShaderResourceContext> contexts;
    u32 size;
    u8 *buffer;
    u32 capacity;
    Array<u32> names;
    Array<ShaderVariable> variables;
    u32 finalized;
    ShaderClassRange classes[SHADER_CLASS_COUNT];

private:
    void lay_out(bool keep_values);

    u32 laid_out_contexts; // contexts whose slots the value buffer holds
};

namespace shader_helper {

// A constant block of a context layout: its size in, its offset in the value buffer out.
struct ConstantBlock {
    u32 size;
    u32 offset;
};

// Lays the contexts' slots out, then the constant blocks (one per kind 0 or 2 context, in order;
// kind 1 contexts take a block record without data); returns the value buffer size.
u32 layout_contexts(Array<ShaderResourceContext> &contexts, ConstantBlock *blocks, u32 block_count);

// Sorts declarations by class, then name, writes them as names and variables (count 1 for single
// values) and fills the class table; a class above 11 is a fatal assertion. `order` receives each
// written variable's index in `declarations` when not null.
void sort_variables(const ShaderVariableDeclaration *declarations, u32 count, Array<u32> &names,
                    Array<ShaderVariable> &variables, ShaderClassRange (&classes)[SHADER_CLASS_COUNT],
                    Array<u32> *order);

} // namespace shader_helper

} // namespace tarrowen
