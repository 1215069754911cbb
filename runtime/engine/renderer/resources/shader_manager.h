#pragma once

#include "engine/renderer/condition_program.h"
#include "engine/renderer/resources/shader_data_pool.h"
#include "engine/renderer/resources/shader_instance.h"
#include "engine/renderer/resources/shader_view_variables.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class RenderResourceContext;
struct RenderContext;

// How the manager reaches a render resource context: its owner installs these.
struct ShaderContextCallbacks {
    void *user;
    RenderResourceContext *(*acquire)(void *user);
    void (*release)(void *user, RenderResourceContext *context);
};

// The render interface's registry of shaders (reference counted by name), of templates and of the
// constant buffers that shaders share by name. It hands out shader instances by template name. The
// manager is its own allocator ("ShaderManager"), so its memory shows in the memory report, and
// every operation takes its lock.
class ShaderManager : public ChildAllocator {
public:
    struct ShaderEntry {
        u32 name;
        ShaderObject *shader;
        u32 references;
    };
    struct TemplateEntry {
        u32 name;
        ShaderTemplateObject *object;
        u32 references;
        Array<ShaderObject *> *shader_lists; // one per option, parallel to the object's options
    };
    struct SharedBuffer {
        u32 name;
        u32 references;
        Array<ShaderVariableDeclaration> *variables;
        u32 size;
        u32 base_offset;
        ConstantBufferDescription binding; // its data is the buffer's CPU copy
        ShaderViewVariables *view_variables;
    };

    explicit ShaderManager(Allocator &backing);
    ~ShaderManager() override;

    void set_context_callbacks(const ShaderContextCallbacks &callbacks) { context_callbacks = callbacks; }

    // Registers the shader or, when its name is registered, replaces it and adds a reference. Its
    // layout is checked against its data size first: a violation is fatal.
    void add_shader(ShaderDescription &description, u32 name, const ShaderDefaultValues &defaults,
                    const ShaderContextCallbacks &callbacks);
    // Tries the templates in order as alternatives: the first one whose options add a shader is
    // registered; the ones before it lose a reference. `defaults` may be null.
    void add_shaders_from_templates(const ShaderTemplateDescription *templates, u32 template_count,
                                    ShaderDescription *descriptions, const ShaderDefaultValues *defaults,
                                    u32 description_count, const ShaderContextCallbacks &callbacks);
    void register_template(const ShaderTemplateDescription &t);
    void release_template(u32 name);
    void release_templates(const ShaderTemplateDescription *templates, u32 count);
    void remove_shaders(const ShaderDescription *descriptions, u32 count, RenderResourceContext *context);

    // Instantiates the template into the instance; a name that is not registered is a warning and
    // leaves the instance alone. `scope` is searched after the render conditions.
    bool find(u32 template_name, ShaderInstance &instance, const ConditionFunctionTable *scope);
    void release_data_block(const ShaderObject *shader, ShaderDataBlock *block);

    // A null context (rendering off) creates and releases no render resources.
    void acquire_shared_buffers(ShaderDescription &description, RenderResourceContext *context);
    void release_shared_buffers(const ShaderDescription &description, RenderResourceContext *context);
    // Writes one view's values into every shared constant buffer and records each buffer's update
    // into the view's context. Buffers without a GPU resource (rendering off) are only filled.
    void update_view_constants(const ShaderViewRecord &view, RenderContext &context);

    // The reference counts that instances hold; a shader at zero stays registered.
    void add_reference(const ShaderObject *shader);
    void drop_reference(const ShaderObject *shader);
    // The slot of a context name, or -1.
    i32 context_index(u32 name) const;

    Array<ShaderEntry> shaders;
    Array<u32> context_names;
    ShaderContextCallbacks context_callbacks;
    Array<TemplateEntry> templates;
    Array<SharedBuffer> shared_buffers;
    Array<ConditionFunctionEntry> full_conditions;
    Array<ConditionFunctionEntry> cap_conditions;
    Mutex mutex;
    ShaderDataPool pool;

private:
    ShaderEntry *find_shader(u32 name);
    void destroy_shader(ShaderObject *shader, RenderResourceContext *context);
    void build_default_data(ShaderObject &shader, const ShaderDefaultValues &defaults);
    ConstantBufferDescription acquire_shared_buffer(const ShaderConstantBufferVariables &buffer, u32 name,
                                                    RenderResourceContext *context);
};

} // namespace tarrowen
