#pragma once

#include "application/rendering/shader_block.h"
#include "engine/renderer/resources/shader_description.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class ResourceManager;
class ShaderManager;

// A "shader_library" resource: templates, selections and program sets of every backend, as read.
// Taking its group online filters, links and resolves it in place.
struct ShaderLibrary {
    explicit ShaderLibrary(Allocator &a)
        : allocator(&a), templates(a), selections(a), entries(a), options(a), programs(a), program_sets(a),
          descriptions(nullptr), description_count(0) {}

    Allocator *allocator;
    Array<ShaderTemplate *> templates;
    Array<ShaderTemplateDescription> selections; // point into entries, options and programs
    Array<ShaderTemplateEntry> entries;
    Array<ShaderTemplateOption> options;
    Array<u8> programs;
    Array<ShaderProgramSet *> program_sets;
    ShaderDescription *descriptions; // made when the library first goes online
    u32 description_count;
};

// A "shader_library_group" resource: the names of its libraries, in order.
struct ShaderLibraryGroup {
    explicit ShaderLibraryGroup(Allocator &a) : libraries(a) {}
    Array<u64> libraries;
};

namespace shader_library {

enum : u32 { VERSION = 76 };

void *load_library(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
void destroy_library(void *user, void *library, Allocator &a, void *context);
// Loads no object for an empty payload.
void *load_group(void *user, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
void destroy_group(void *user, void *group, Allocator &a, void *context);

} // namespace shader_library

// Takes the render configuration's shader library groups online (their shaders and selections
// reach the shader manager), reloads and takes them offline. Groups and libraries are found
// through the resource manager and must stay loaded while online.
class ShaderLibraryLoader : public ChildAllocator {
public:
    // Finds a loaded resource's data; missing resources are the lookup's error.
    using Lookup = void *(*)(void *user, IdString64 type, IdString64 name);

    ShaderLibraryLoader(Allocator &backing, ResourceManager *resource_manager, ShaderManager &shader_manager);

    void take_lib_online(IdString64 group, const LayerManager &layers);
    void reload_lib(IdString64 group);
    void take_lib_offline(IdString64 group);

    struct OnlineGroup {
        u64 name;
        ShaderLibraryGroup *group;
    };
    Array<OnlineGroup> online; // sorted by name
    ShaderManager *shader_manager;
    Lookup lookup;
    void *lookup_user;

private:
    void add_library(ShaderLibrary &library);
    void remove_library(ShaderLibrary &library);
    ShaderLibrary &library(u64 name);
};

} // namespace tarrowen
