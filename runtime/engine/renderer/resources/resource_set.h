#pragma once

#include "engine/renderer/resources/render_resource.h"
#include "foundation/config/const_config_item.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class ResourceManager;
class RenderResourceContext;

// Render resource descriptions by hashed name: the global resources of the render configuration,
// a viewport template's resources and the render-side copies of them. An entry is managed when the
// configuration reader made its description (created and not external): only managed
// descriptions are copied, freed and given GPU resources by the set.
class RenderResourceSet {
public:
    struct Entry {
        IdString32 name;
        RenderResource *resource; // may be null
        u8 created;
        u8 external; // the description belongs to a texture resource
    };

    explicit RenderResourceSet(Allocator &a) : allocator(&a), entries(a) {}
    RenderResourceSet(const RenderResourceSet &) = delete;
    RenderResourceSet &operator=(const RenderResourceSet &) = delete;

    static bool managed(const Entry &e) { return e.created && !e.external; }

    // Replaces the entry of the name (both flags cleared; the old description is not freed) or adds
    // an unmanaged one.
    void set(IdString32 name, RenderResource *resource);
    // Every entry of `other` as an unmanaged reference.
    void add_references(const RenderResourceSet &other);
    // Appends the entries of `source`; managed descriptions are duplicated from this set's allocator.
    void copy(const RenderResourceSet &source);
    // Frees the managed descriptions and empties the table (its storage stays).
    void unload();
    void allocate_resources(RenderResourceContext &context);
    void deallocate_resources(RenderResourceContext &context);

    // Reads a list of resource nodes. The resource manager is needed only for texture nodes naming
    // a "resource"; without a context nothing is allocated; `outer` is searched for render-target
    // sources this set lacks.
    void load_resources(ConstConfigItem list, ResourceManager *resource_manager,
                        RenderResourceContext *context, const RenderResourceSet *outer);
    void load_node(ConstConfigItem node, ResourceManager *resource_manager, RenderResourceContext *context,
                   const RenderResourceSet *outer);
    Entry create_render_target(ConstConfigItem node, const RenderResourceSet *outer);
    Entry create_texture(ConstConfigItem node, ResourceManager *resource_manager);

    // The description of the name, or null.
    RenderResource *find(IdString32 name) const;

    Allocator *allocator;
    Array<Entry> entries;

private:
    void sort();
    void append(const Entry &e);
};

// Pixel format codes of the configuration's format names; a name a table lacks gives 0.
u32 render_target_format(const char *name);
u32 texture_format(const char *name);

} // namespace tarrowen
