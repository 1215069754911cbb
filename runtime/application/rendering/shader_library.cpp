/*
 * Loads shader libraries and their groups as resources and moves a group's shaders into and out of
 * the shader manager. A library is kept as read, for every backend, until take_lib_online has it
 * prepared and described; its descriptions are then reused while it stays loaded. The sorted
 * online array records which groups are in, and reload_lib and take_lib_offline act only on groups
 * found there.
 */
#include "application/rendering/shader_library.h"

#include "engine/renderer/resources/shader_manager.h"
#include "foundation/io/input_archive.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/resource/resource_version.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"

namespace tarrowen {

namespace shader_library {

namespace {

u32 read_count(InputArchive &in, u32 min_size) {
    u32 n;
    in.read(n);
    TW_ASSERT(u64(n) * min_size <= in.remaining(),
              "Compiled shader library is damaged: %u records of %u bytes or more in %llu bytes", n, min_size,
              (unsigned long long)in.remaining());
    return n;
}

// Selections are read into flat tables; their pointers are set once every table has its size.
void read_selections(InputArchive &in, ShaderLibrary &l) {
    const u32 n = read_count(in, 8);
    for (u32 s = 0; s < n; ++s) {
        ShaderTemplateDescription selection = {0, nullptr, 0};
        in.read(selection.name);
        selection.entry_count = read_count(in, 8);
        l.selections.push_back(selection);
        for (u32 e = 0; e < selection.entry_count; ++e) {
            ShaderTemplateEntry entry = {0, nullptr, 0};
            in.read(entry.context);
            entry.option_count = read_count(in, 8);
            l.entries.push_back(entry);
            for (u32 o = 0; o < entry.option_count; ++o) {
                ShaderTemplateOption option = {0, 0, nullptr, 0};
                in.read(option.shader);
                const u32 bytes = read_count(in, 1);
                option.has_program = bytes != 0;
                option.program_size = bytes;
                // The programs array may move each time it grows, so for now the pointer field
                // holds a byte offset. Two programs of 12 and 8 bytes get offsets 0 and 12.
                option.program = reinterpret_cast<const void *>(uintptr_t(l.programs.size()));
                const u32 at = l.programs.size();
                l.programs.resize(at + bytes);
                if (bytes) in.read(l.programs.data() + at, bytes);
                l.options.push_back(option);
            }
        }
    }
    // The flat tables hold children in parent order, so running sums find each parent's first
    // child: selections with 2 and 3 entries start at entries 0 and 2. From here on the tables
    // must not grow, or these pointers would dangle.
    u32 entry = 0, option = 0;
    for (ShaderTemplateDescription &s : l.selections) {
        s.entries = l.entries.data() + entry;
        entry += s.entry_count;
    }
    for (ShaderTemplateEntry &e : l.entries) {
        e.options = l.options.data() + option;
        option += e.option_count;
    }
    // has_program tells a real offset of 0 from an option without a program, which ends up null.
    for (ShaderTemplateOption &o : l.options)
        o.program = o.has_program ? l.programs.data() + uintptr_t(o.program) : nullptr;
}

} // namespace

// The reads follow the order of the payload. Nothing is filtered or linked yet, as that needs the
// layer configurations, which arrive with take_lib_online.
void *load_library(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *) {
    ErrorContextScope scope("When loading shader library:", name ? *name : IdString64(u64(0)));
    check_resource_version(archive, "shader_library", VERSION);
    ShaderLibrary *l = make_new<ShaderLibrary>(a, a);
    shader_block::read_templates(archive, a, l->templates);
    read_selections(archive, *l);
    shader_block::read_program_sets(archive, a, l->program_sets);
    return l;
}

void destroy_library(void *, void *library, Allocator &a, void *) {
    ShaderLibrary *l = static_cast<ShaderLibrary *>(library);
    // Descriptions go first because they point into the templates and program sets. The allocator
    // must be the one the library was loaded with, since the library stored that one and made its
    // descriptions from it.
    shader_block::free_descriptions(a, l->descriptions, l->description_count);
    shader_block::free_templates(a, l->templates);
    shader_block::free_program_sets(a, l->program_sets);
    make_delete(a, l);
}

void *load_group(void *, const IdString64 *, InputArchive &archive, Allocator &a, void *) {
    // destroy_group ignores the null result, and take_lib_online returns on it before touching the
    // online list.
    if (archive.remaining() == 0) return nullptr;
    check_resource_version(archive, "shader_library", VERSION);
    ShaderLibraryGroup *g = make_new<ShaderLibraryGroup>(a, a);
    archive.read(g->libraries);
    return g;
}

void destroy_group(void *, void *group, Allocator &a, void *) {
    if (group) make_delete(a, static_cast<ShaderLibraryGroup *>(group));
}

} // namespace shader_library

namespace {

void *find_resource(void *resource_manager, IdString64 type, IdString64 name) {
    return static_cast<ResourceManager *>(resource_manager)->get_void_ptr(type, name);
}

// Binary search for the first group whose name is not below the given one, so the result is also
// where a new one belongs. With names 10, 20 and 30, 20 gives 1, 25 gives 2 and 40 gives 3, the
// array's size; callers must test the index and then the name before taking it as found.
u32 find_online(const Array<ShaderLibraryLoader::OnlineGroup> &online, u64 name) {
    u32 low = 0, high = online.size();
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        if (online[middle].name < name)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

// Without a resource manager lookup stays null and take_lib_online does nothing. The base
// allocator is built before online, which allocates from it.
ShaderLibraryLoader::ShaderLibraryLoader(Allocator &backing, ResourceManager *resource_manager,
                                         ShaderManager &manager)
    : ChildAllocator("ShaderLibraryLoader", backing), online(*this), shader_manager(&manager),
      lookup(resource_manager ? find_resource : nullptr), lookup_user(resource_manager) {}

ShaderLibrary &ShaderLibraryLoader::library(u64 name) {
    return *static_cast<ShaderLibrary *>(lookup(lookup_user, IdString64("shader_library"), IdString64(name)));
}

void ShaderLibraryLoader::add_library(ShaderLibrary &l) {
    // Each selection goes in by its own call, with the library's whole description list each time.
    // No default values are passed for a library.
    for (const ShaderTemplateDescription &selection : l.selections)
        shader_manager->add_shaders_from_templates(&selection, 1, l.descriptions, nullptr,
                                                   l.description_count, shader_manager->context_callbacks);
}

void ShaderLibraryLoader::remove_library(ShaderLibrary &l) {
    const ShaderContextCallbacks &c = shader_manager->context_callbacks;
    // Either callback may be unset; without acquire the shaders are removed with a null context.
    RenderResourceContext *context = c.acquire ? c.acquire(c.user) : nullptr;
    shader_manager->remove_shaders(l.descriptions, l.description_count, context);
    if (c.release && context) c.release(c.user, context);
    shader_manager->release_templates(l.selections.data(), l.selections.size());
}

void ShaderLibraryLoader::take_lib_online(IdString64 name, const LayerManager &layers) {
    ErrorContextScope scope("ShaderLibraryLoader::take_lib_online", name);
    if (!lookup) return;
    ShaderLibraryGroup *group =
        static_cast<ShaderLibraryGroup *>(lookup(lookup_user, IdString64("shader_library_group"), name));
    if (!group) return;
    // Online again: what the group gave before goes first, so its shaders are held once.
    const u32 at = find_online(online, name.id());
    const bool known = at < online.size() && online[at].name == name.id();
    if (known)
        for (u64 library_name : online[at].group->libraries)
            remove_library(library(library_name));
    for (u64 library_name : group->libraries) {
        ShaderLibrary &l = library(library_name);
        Allocator &a = *l.allocator;
        // Done each time the library goes online, since the layers may differ from last time;
        // existing descriptions point at the same pass records and need no rebuilding.
        shader_block::prepare(a, l.templates, l.program_sets, layers);
        // A library taken online again (through a second group) keeps what it was given.
        if (!l.descriptions) {
            l.descriptions = shader_block::make_descriptions(a, l.templates);
            l.description_count = l.templates.size();
        }
        add_library(l);
    }
    if (known) {
        online[at].group = group;
        return;
    }
    // Nothing above changed the online array, so this index still keeps it sorted.
    online.insert(online.begin() + at, {name.id(), group});
}

// Passes are not resolved again here, as no layer configurations are given; the libraries go back
// in as their last take_lib_online left them. A group that is not online is ignored.
void ShaderLibraryLoader::reload_lib(IdString64 name) {
    const u32 at = find_online(online, name.id());
    if (at == online.size() || online[at].name != name.id()) return;
    for (u64 library_name : online[at].group->libraries) {
        ShaderLibrary &l = library(library_name);
        remove_library(l);
        add_library(l);
    }
}

void ShaderLibraryLoader::take_lib_offline(IdString64 name) {
    const u32 at = find_online(online, name.id());
    if (at == online.size() || online[at].name != name.id()) return;
    // The libraries keep their templates and descriptions, so the group can go online again
    // without being loaded anew.
    for (u64 library_name : online[at].group->libraries)
        remove_library(library(library_name));
    online.erase(online.begin() + at);
}

} // namespace tarrowen
