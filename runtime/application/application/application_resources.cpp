#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/application_resource_types.h"
#include "application/application/resource_system.h"
#include "application/entity/entity_resource.h"
#include "application/flow/flow_data_check.h"
#include "application/gui/glyph_font.h"
#include "application/level/level_resource.h"
#include "application/network/game_session_config.h"
#include "application/particle/particle_effect_resource.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/material_resource.h"
#include "application/rendering/render_config_resource.h"
#include "application/rendering/shader_library.h"
#include "application/rendering/shader_resource.h"
#include "application/rendering/shading_environment_resource.h"
#include "application/script/lua_resource.h"
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_callbacks.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_curve.h"
#include "engine/animation/animation_state_machine_resource.h"
#include "engine/animation/bones_resource.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_sdk.h"
#include "engine/renderer/blend_set.h"
#include "engine/renderer/mouse_cursor.h"
#include "engine/renderer/resources/texture_resource.h"
#include "engine/scene_resource/scene_resource.h"
#include "engine/scene_resource/tome_resource.h"
#include "foundation/network/file_client.h"
#include "foundation/resource/common_package_manager.h"
#include "foundation/resource/package_resource.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"

#include <cstring>

namespace tarrowen {

// Types whose load and destroy callbacks belong to other code get them from it as it arrives; until
// then the manager keeps their compiled data raw.
const ApplicationResourceType APPLICATION_RESOURCE_TYPES[APPLICATION_RESOURCE_TYPE_COUNT] = {
    {"config", RESOURCE_USER_DATA_NONE},
    {"render_config", RESOURCE_USER_DATA_NONE},
    {"unit", RESOURCE_USER_DATA_APPLICATION},
    {"shader_library_group", RESOURCE_USER_DATA_NONE},
    {"shader_library", RESOURCE_USER_DATA_NONE},
    {"shader", RESOURCE_USER_DATA_RENDER_INTERFACE},
    {"texture", RESOURCE_USER_DATA_TEXTURE_STREAMER},
    {"material", RESOURCE_USER_DATA_RENDER_INTERFACE},
    {"animation", RESOURCE_USER_DATA_NONE},
    {"animation_curves", RESOURCE_USER_DATA_NONE},
    {"bones", RESOURCE_USER_DATA_NONE},
    {"blend_set", RESOURCE_USER_DATA_NONE},
    {"state_machine", RESOURCE_USER_DATA_NONE},
    {"lua", RESOURCE_USER_DATA_NONE},
    {"physics_properties", RESOURCE_USER_DATA_NONE},
    {"package", RESOURCE_USER_DATA_NONE},
    {"common_package", RESOURCE_USER_DATA_NONE},
    {"particles", RESOURCE_USER_DATA_NONE},
    {"wav", RESOURCE_USER_DATA_NONE},
    {"font", RESOURCE_USER_DATA_NONE},
    {"level", RESOURCE_USER_DATA_APPLICATION},
    {"data", RESOURCE_USER_DATA_NONE},
    {"shading_environment", RESOURCE_USER_DATA_NONE},
    {"shading_environment_mapping", RESOURCE_USER_DATA_NONE},
    {"strings", RESOURCE_USER_DATA_NONE},
    {"network_config", RESOURCE_USER_DATA_NONE},
    {"mouse_cursor", RESOURCE_USER_DATA_NONE},
    {"flow", RESOURCE_USER_DATA_NONE},
    {"ivf", RESOURCE_USER_DATA_NONE},
    {"bik", RESOURCE_USER_DATA_NONE},
    {"vector_field", RESOURCE_USER_DATA_NONE},
    {"apb", RESOURCE_USER_DATA_NONE},
    {"entity", RESOURCE_USER_DATA_NONE},
    {"scene", RESOURCE_USER_DATA_APPLICATION},
    {"keys", RESOURCE_USER_DATA_NONE},
    {"tome", RESOURCE_USER_DATA_NONE},
    {"slug", RESOURCE_USER_DATA_NONE},
};

namespace {

// The scene type's callbacks; the physics meshes come from the application's physics system.
void *load_scene(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *context) {
    return scene_resource::load(name, archive, a, context);
}
void scene_online(void *application, void *scene) {
    PhysicsSdk *physics = static_cast<Application *>(application)->physics;
    TW_ASSERT(physics, "Scenes are brought online before the physics system exists");
    scene_resource::bring_online(*physics, *static_cast<SceneResource *>(scene));
}
void scene_offline(void *, void *scene) {
    scene_resource::bring_offline(*static_cast<SceneResource *>(scene));
}
void destroy_scene(void *, void *scene, Allocator &a, void *context) {
    scene_resource::destroy(static_cast<SceneResource *>(scene), a, context);
}

// The unit type's callbacks: physics objects from the application's physics system, the live Flow
// set from the application.
void *load_unit(void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *context) {
    return unit_resource::load(name, archive, a, static_cast<RenderResourceContext *>(context));
}
void destroy_unit(void *application, void *unit, Allocator &a, void *context) {
    unit_resource::destroy(static_cast<UnitResource *>(unit), a,
                           static_cast<RenderResourceContext *>(context),
                           &static_cast<Application *>(application)->live_flow_data);
}
void unit_online(void *application, void *unit) {
    PhysicsSdk *physics = static_cast<Application *>(application)->physics;
    TW_ASSERT(physics, "Units are brought online before the physics system exists");
    unit_resource::make_physics_objects(*static_cast<UnitResource *>(unit), *physics);
}
void unit_offline(void *, void *unit) {
    unit_resource::release_physics_objects(*static_cast<UnitResource *>(unit));
}
void flush_unit(void *, void *unit, const IdString64 *, ResourceManager *manager) {
    unit_resource::flush(*static_cast<UnitResource *>(unit), manager);
}

} // namespace

void Application::setup_resources() {
    if (options->bundle_mode()) {
        bundle_file_client = make_new<FileClient>(allocator, options->bundle_directory.c_str());
        bundle_database = resource_system::open_bundle_database(allocator, *bundle_file_client);
    } else {
        loose_database = resource_system::create_loose_database(allocator, options->data_directory.c_str());
    }
    resource_loader = resource_system::create_resource_loader(allocator, *thread_manager, loose_database);
    resource_manager = make_new<ResourceManager>(allocator, resource_loader, this);
    boot_packages.clear();

    for (const ApplicationResourceType &type : APPLICATION_RESOURCE_TYPES) {
        ResourceTypeCallbacks &callbacks = resource_manager->register_type(type.name);
        if (type.user_data == RESOURCE_USER_DATA_APPLICATION) callbacks.user_data = this;
        if (type.user_data == RESOURCE_USER_DATA_RENDER_INTERFACE) callbacks.user_data = &render_interface;
        if (type.user_data == RESOURCE_USER_DATA_TEXTURE_STREAMER) callbacks.user_data = &texture_streamer;
        if (strcmp(type.name, "unit") == 0) {
            callbacks.allocator = &unit_resource_allocator;
            callbacks.load = load_unit;
            callbacks.destroy = destroy_unit;
            callbacks.bring_online = unit_online;
            callbacks.bring_offline = unit_offline;
            callbacks.flush = flush_unit;
        }
        // Levels are read in place; their load walks the block once and reads the units it holds.
        if (strcmp(type.name, "level") == 0) {
            callbacks.load = level_resource::load;
            callbacks.destroy = level_resource::destroy;
            callbacks.bring_online = level_resource::bring_online;
            callbacks.bring_offline = level_resource::take_offline;
        }
        if (strcmp(type.name, "package") == 0 || strcmp(type.name, "common_package") == 0) {
            callbacks.load = package_resource::load;
            callbacks.destroy = package_resource::destroy;
        }
        // Clips are evaluated in place; their load walks the stream once against the data.
        if (strcmp(type.name, "animation") == 0) callbacks.load = animation_clip::load;
        // Skeletons are read in place by every blender and binding; their tables are checked once.
        if (strcmp(type.name, "bones") == 0) callbacks.load = bones_resource::load;
        // The render configuration is read in place; its block is checked once.
        if (strcmp(type.name, "render_config") == 0) callbacks.load = render_config_resource::load;
        // Compiled Flow is read in place; its load walks every table and reachable node once.
        if (strcmp(type.name, "flow") == 0) callbacks.load = flow::load;
        // Curves are sampled in place; their load checks every offset against the data once.
        if (strcmp(type.name, "animation_curves") == 0) callbacks.load = animation_curve::load;
        // State machines are deserialised; their load checks every count and index once.
        if (strcmp(type.name, "state_machine") == 0) {
            callbacks.load = animation_state_machine_resource::load;
            callbacks.destroy = animation_state_machine_resource::destroy;
        }
        // Effects are read in place by every instance; their lists and records are checked once.
        if (strcmp(type.name, "particles") == 0) callbacks.load = particle_effect_resource::load;
        // The chunk's length word is checked against the data once, before Lua ever reads it.
        if (strcmp(type.name, "lua") == 0) callbacks.load = lua_resource::load;
        // Entities are spawned from the data in place; its counts and indices are checked once.
        if (strcmp(type.name, "entity") == 0) callbacks.load = entity_resource::load;
        // Shader blocks are checked once; their shaders reach the shader manager on the render thread.
        if (strcmp(type.name, "shader") == 0) {
            callbacks.load = shader_resource::load;
            callbacks.destroy = shader_resource::destroy;
        }
        if (strcmp(type.name, "material") == 0) {
            callbacks.load = material_resource::load;
            callbacks.destroy = material_resource::destroy;
            callbacks.flush = material_resource::resolve;
        }
        // Counts and layouts are checked once at load; textures are bound when the package flushes.
        if (strcmp(type.name, "shading_environment") == 0) {
            callbacks.load = shading_environment_resource::load;
            callbacks.destroy = shading_environment_resource::destroy;
            callbacks.flush = shading_environment_resource::resolve_textures;
        }
        if (strcmp(type.name, "shading_environment_mapping") == 0) {
            callbacks.load = shading_environment_resource::load_mapping;
            callbacks.destroy = shading_environment_resource::destroy_mapping;
        }
        if (strcmp(type.name, "shader_library") == 0) {
            callbacks.load = shader_library::load_library;
            callbacks.destroy = shader_library::destroy_library;
        }
        if (strcmp(type.name, "shader_library_group") == 0) {
            callbacks.load = shader_library::load_group;
            callbacks.destroy = shader_library::destroy_group;
        }
        if (strcmp(type.name, "network_config") == 0) {
            callbacks.load = network_config::load;
            callbacks.destroy = network_config::destroy;
        }
        if (strcmp(type.name, "physics_properties") == 0) {
            callbacks.load = physics_properties::load;
            callbacks.destroy = physics_properties::destroy;
        }
        if (strcmp(type.name, "scene") == 0) {
            callbacks.load = load_scene;
            callbacks.bring_online = scene_online;
            callbacks.bring_offline = scene_offline;
            callbacks.destroy = destroy_scene;
        }
        // Without rendering a texture is an empty description: nothing reads its image.
        if (strcmp(type.name, "texture") == 0) {
            const bool rendering = !options || options->graphics;
            callbacks.load = rendering ? texture_resource::load : texture_resource::load_placeholder;
            callbacks.destroy = rendering ? texture_resource::unload : texture_resource::unload_placeholder;
        }
        if (strcmp(type.name, "mouse_cursor") == 0) {
            callbacks.load = mouse_cursor_resource::load;
            callbacks.destroy = mouse_cursor_resource::unload;
        }
        if (strcmp(type.name, "blend_set") == 0) {
            callbacks.load = blend_set_resource::load;
            callbacks.destroy = blend_set_resource::unload;
        }
        // Fonts are kept whole and read in place by the text layout; without rendering they stay empty.
        if (strcmp(type.name, "slug") == 0) {
            const bool rendering = !options || options->graphics;
            callbacks.load = rendering ? GlyphFont::load : GlyphFont::load_empty;
            callbacks.destroy = rendering ? GlyphFont::unload : GlyphFont::unload_empty;
        }
        if (strcmp(type.name, "tome") == 0) {
            callbacks.load = tome_resource::load;
            callbacks.destroy = tome_resource::destroy;
        }
    }

    resource_system::create_resource_hooks(allocator, resource_hooks);
    // Packages from bundles, common packages among them, are made from these; the preferred
    // resource properties stay empty until the game sets them.
    resource_manager->common_packages->sources = {bundle_file_client, bundle_database, PropertyPreferences{},
                                                  resource_system::package_part_hook(resource_hooks)};
    PluginManager::setup_resources(resource_manager);
}

void Application::shutdown_resources() {
    // Removes the plug-in host's error-context section and calls every plug-in's hook first.
    PluginManager::shutdown_resources();
    resource_system::destroy_resource_hooks(allocator, resource_hooks);
    boot_packages.set_capacity(0);
    resource_system::destroy_bundle_database(allocator, bundle_database);
    bundle_database = nullptr;
    make_delete(allocator, bundle_file_client);
    bundle_file_client = nullptr;
    make_delete(allocator, resource_manager);
    resource_manager = nullptr;
    resource_system::destroy_resource_loader(allocator, resource_loader);
    resource_loader = nullptr;
    resource_system::destroy_loose_database(allocator, loose_database);
    loose_database = nullptr;
}

bool Application::autoload() {
    const ConstConfigItem setting = settings_root()["autoload"];
    if (setting.type != ConstConfigItem::BOOL || !setting.to_bool()) return false;
    if (options->bundle_mode()) {
        logging::log(LOG_WARNING, "Application", "Autoload is disabled when running in bundled mode");
        return false;
    }
    return true;
}

void Application::setup_boot_packages() {
    if (autoload()) return;
    const char *fallback = settings_root()["error_levels"]["fallback_resource_package"].c_str();
    if (!IdString64(fallback).empty()) load_boot_package(&fallback_package, IdString64(fallback), fallback);
    // The id was taken before the second settings file was merged; its name is shown only while
    // the merged settings still name that package.
    const char *boot_name = settings_root()["boot_package"].c_str();
    if (IdString64(boot_name).id() != boot_package_id) boot_name = "(renamed by the second settings file)";
    load_boot_package(&boot_package, IdString64(boot_package_id), boot_name);
}

void Application::load_boot_package(ResourcePackage **destination, IdString64 name, const char *name_text) {
    ResourcePackage *package = resource_system::load_package(allocator, *resource_manager, bundle_database,
                                                             bundle_file_client, name, name_text);
    *destination = package;
    if (package) boot_packages.push_back(package);
}

void Application::destroy_package(Allocator &a, ResourcePackage *package) {
    resource_system::destroy_package(a, package);
}

} // namespace tarrowen
