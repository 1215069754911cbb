#pragma once

#include "engine/renderer/resources/shader_description.h"
#include "engine/renderer/resources/shader_object_bindings.h"

namespace tarrowen {

// One registered shader. The render resource head comes first: the device gets a pointer to the
// object in the creation record and reads the description's passes through it.
struct ShaderObject {
    explicit ShaderObject(Allocator &a)
        : resource{RenderResource::SHADER, render_resource_handle::NONE}, description(a), variables(a),
          name(0), default_data(nullptr), allocator(&a), bindings(a) {}

    RenderResource resource;
    ShaderDescription description; // the manager's copy; its buffers point into `variables`
    Array<ShaderVariableDeclaration> variables;
    u32 name;
    u8 *default_data; // description.data_size bytes, or null when that is 0
    Allocator *allocator;
    ShaderObjectBindings bindings;
};

// The manager's copy of a template: its entries and options, with the condition programs copied.
struct ShaderTemplateObject {
    struct Entry {
        u32 context;
        u32 first_option, option_count;
    };
    struct Option {
        u32 shader;
        u32 has_program;
        u32 program_offset, program_size; // into `programs`
    };

    explicit ShaderTemplateObject(Allocator &a) : name(0), entries(a), options(a), programs(a) {}

    u32 name;
    Array<Entry> entries;
    Array<Option> options;
    Array<u8> programs;
};

} // namespace tarrowen
