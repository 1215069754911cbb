/*
 * Turns a compiled render_config object into the live state of the renderer: settings, caps,
 * global resources, layer configurations, shader libraries, resource generators and viewport
 * templates. The lookup by name feeds the overload that takes the root, which applies the sections
 * in order of dependency, and unload_render_config() gives back what was made. Between steps
 * flush() waits until the render thread has run the commands sent so far, because both threads
 * reach the same tables. Viewport templates are kept sorted by name id, which
 * find_viewport_template() needs for its binary search.
 */
#include "application/rendering/render_interface.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "application/rendering/shader_library.h"
#include "application/world/world.h"

#include "application/rendering/null_render_device.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/renderer/sorted_search.h"
#include "engine/renderer/viewport.h"
#include "foundation/config/config_value.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const CHANNEL = "RenderInterface";
// Names both the built-in layer configuration and the built-in viewport template, which refers to
// the first by this id.
const char *const DEBUG_NAME = "tarrowen_debug";

// The root used when no configuration block is found, so that the loading steps run on it as on a
// real one.
const ConstConfigItem NIL_ITEM = {nullptr, ConstConfigItem::NIL, 0};

bool is_number(const ConstConfigItem &v) {
    return v.type == ConstConfigItem::INTEGER || v.type == ConstConfigItem::FLOAT;
}

// Needs is_number(v) to hold, because whatever is not FLOAT is read as an integer.
float number(const ConstConfigItem &v) {
    return v.type == ConstConfigItem::FLOAT ? v.to_float() : float(v.to_integer());
}

// Applies one settings.ini value to an entry of its own kind; false when the types differ.
bool apply_ini_value(Allocator &a, render_settings::Value &value, ConstConfigItem v) {
    // The kind comes from the loaded table, so an override can change a setting's value but not
    // turn it into another type.
    switch (value.kind) {
    case render_settings::BOOL:
        if (v.type != ConstConfigItem::BOOL) return false;
        value.set_bool(v.to_bool());
        return true;
    // An integer is accepted too: an ini value of 2 is stored as 2.0.
    case render_settings::FLOAT:
        if (!is_number(v)) return false;
        value.set_float(number(v));
        return true;
    case render_settings::STRING:
        if (v.type != ConstConfigItem::STRING) return false;
        value.set_string(a, v.c_str());
        return true;
    case render_settings::FLOAT_ARRAY: {
        // The length must match as well: a setting of three floats takes [1, 2, 3] and refuses [1,
        // 2].
        if (v.type != ConstConfigItem::ARRAY || v.size() != value.floats->size()) return false;
        // All elements are checked before the first is written, so a refused array leaves the
        // setting as it was.
        for (u32 i = 0; i < v.size(); ++i)
            if (!is_number(v.element(i))) return false;
        for (u32 i = 0; i < v.size(); ++i)
            (*value.floats)[i] = number(v.element(i));
        return true;
    }
    default:
        return false;
    }
}

// Whether a user value's type fits the setting's kind.
bool user_type_fits(u32 kind, const ConfigValue &v) {
    // Looks at the outer type only; the caller compares array lengths afterwards.
    switch (kind) {
    case render_settings::STRING:
        return v.type() == ConfigValue::STRING;
    case render_settings::BOOL:
        return v.type() == ConfigValue::BOOL;
    case render_settings::FLOAT_ARRAY:
        return v.type() == ConfigValue::ARRAY;
    case render_settings::FLOAT:
        return v.type() == ConfigValue::INTEGER || v.type() == ConfigValue::FLOAT;
    default:
        return false;
    }
}

// Adds the entry in name order unless the table has it.
void add_sorted(render_settings &table, u32 name, bool value) {
    // An existing entry wins, so a value loaded from the configuration is not replaced by this
    // default.
    if (render_settings::find(table, name)) return;
    render_settings::Entry e;
    e.value.kind = render_settings::NONE;
    e.value.set_bool(value);
    e.name = name;
    // Inserting at the lower bound keeps the ids ascending: with 10 and 30 in the table, a new 20
    // goes to position 1.
    const u32 at = lower_bound_by_key(table.entries.begin(), table.entries.size(), name,
                                      [](const render_settings::Entry &x) { return x.name; });
    table.entries.insert(table.entries.begin() + at, e);
}

// The built-in layer configuration the debug views draw with: one "gui" layer into the back buffer.
void add_debug_layer_config(LayerManager &layers) {
    // A configuration that already has the name is left alone, so a second call adds no copy.
    const IdString32 name(DEBUG_NAME);
    for (u32 i = 0; i < layers.configurations.size(); ++i)
        if (layers.configurations[i].name == name) return;
    LayerManager::LayerConfig config(*layers.allocator);
    config.name = name;
    LayerManager::Layer layer = {};
    layer.name = IdString32("gui");
    layer.sort = LayerManager::BACK_FRONT;
    layer.sort_key = u64(1) << 55;
    layer.render_targets[0] = IdString32("back_buffer");
    config.layers.push_back(layer);
    const u32 at = lower_bound_by_key(layers.configurations.begin(), layers.configurations.size(), name.id(),
                                      [](const LayerManager::LayerConfig &c) { return c.name.id(); });
    layers.configurations.insert(layers.configurations.begin() + at, config);
    // The insertion moves the later configurations up by one, so the slots are written again to
    // equal the indices.
    for (u32 i = 0; i < layers.configurations.size(); ++i)
        layers.configurations[i].slot = i;
}

} // namespace

// Sends a signal through the command ring and waits for it. Commands run in the order they were
// written, so on return those this thread sent earlier have run. Windows are pumped during the
// wait, and with rendering off it returns at once.
void RenderInterface::flush() {
    wait_for_fence(create_fence(), false, true);
}

// The release waits for the event that the render thread sets after the update, so on return the
// recorded work has been handed to the device. A null context is ignored by both calls.
void RenderInterface::submit_and_release(RenderResourceContext *context) {
    submit_resource_context(this, context);
    release_resource_context(this, context);
}

// Changes only entries the table already has; a section that is missing or no object changes
// nothing. The message is a format with one %s, which receives the key.
void RenderInterface::apply_ini_overrides(ConstConfigItem overrides, render_settings &table,
                                          const char *message) {
    if (overrides.type != ConstConfigItem::OBJECT) return;
    for (u32 i = 0; i < overrides.size(); ++i) {
        const char *key = overrides.member_key(i);
        render_settings::Entry *e = render_settings::find(table, IdString32(key).id());
        if (!e) continue; // unknown names are not ours to report
        if (!apply_ini_value(table.allocator(), e->value, overrides.member(i)))
            logging::log(LOG_WARNING, CHANNEL, temp_printf(message, key));
    }
}

// Writes the user's values over those of the configuration and the ini file, as it runs after
// both. A value that does not fit is skipped with a warning and the others still apply.
void RenderInterface::apply_user_overrides(ConfigValue &user) {
    render_settings &settings = render_globals::settings();
    // A missing or mistyped section becomes an empty object in the user's own settings, and the
    // loop then has nothing to visit.
    ConfigValue &overrides = user["render_settings"];
    if (overrides.type() != ConfigValue::OBJECT) overrides.make_object();
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const char *key = it.key().c_str();
        render_settings::Entry *e = render_settings::find(settings, IdString32(key).id());
        if (!e) continue;
        const ConfigValue &v = it.value();
        if (!user_type_fits(e->value.kind, v)) {
            logging::log(LOG_WARNING, CHANNEL,
                         temp_printf("Type of user specified render setting: `%s` differs -- skipping", key));
            continue;
        }
        // The kind is tested before the length because floats is read for array settings only.
        if (e->value.kind == render_settings::FLOAT_ARRAY && v.size() != e->value.floats->size()) {
            logging::log(
                LOG_WARNING, CHANNEL,
                temp_printf("Array length of user specified render setting: `%s` differs -- skipping", key));
            continue;
        }
        render_settings::assign(settings.allocator(), e->value, v);
    }

    // These keys go to the mip-skip table instead of the settings. A fractional value loses its
    // fraction, so 1.7 skips 1 level.
    const ConfigValue &textures = user.get("texture_settings");
    if (textures.type() != ConfigValue::OBJECT) return;
    for (auto it = textures.begin(); it != textures.end(); ++it) {
        const ConfigValue &v = it.value();
        const float levels = v.type() == ConfigValue::FLOAT ? v.to_float() : float(v.to_integer());
        render_globals::set_mip_skip(IdString32(it.key().c_str()).id(), u32(i32(levels)));
    }
}

// Looks the block up in the resource manager or, without one, reuses the block kept from an
// earlier load, provided the name is the same. If neither yields a block, the nil root is loaded
// all the same.
void RenderInterface::load_render_config(IdString64 name, u32 mode) {
    // Fatal errors of the readers below name the resource they read.
    ErrorContextScope resource("resource", name);
    ErrorContextScope type("type", "render_config");
    ConstConfigItem root = NIL_ITEM;
    if (setup.resource_manager) {
        // A package without a render configuration (a game with no render settings of its own)
        // runs with the built-in layer configuration and viewport alone.
        const void *data = setup.resource_manager->find(IdString64("render_config"), name);
        if (data)
            root = ConstConfigItem::root(data);
        else
            logging::log_and_tell(
                LOG_WARNING, CHANNEL,
                temp_printf("No render_config `%s` is loaded: only the built-in viewport is "
                            "available",
                            id_names::text(name)));
    } else if (name == render_config_name) {
        root = render_config; // loaded from memory: the same block again
    }
    load_render_config(root, name, mode);
}

// Applies the sections so that each step finds what it needs: settings and caps, global resources,
// layers, shader libraries, generators, then viewport templates. CONFIG_RELOAD leaves caps and
// shader pass flags alone, reloads the libraries instead of taking them online and updates the
// viewport templates in place.
void RenderInterface::load_render_config(ConstConfigItem root, IdString64 name, u32 mode) {
    render_settings &settings = render_globals::settings();
    // With rendering off there is no render thread to wait for and no context to record into, so
    // null contexts are passed and the sections for layers, shaders and generators are left out.
    if (!rendering_enabled) {
        render_config = root;
        render_config_name = name;
        render_settings::load(settings, root["render_settings"]);
        render_globals::shader_pass_flags().load(root["shader_pass_flags"]);
        global_resources->unload();
        // The set was just emptied, so the back buffer is entered again; the built-in viewport
        // template names it as its output.
        global_resources->set(IdString32("back_buffer"), &null_device->back_buffer->resource);
        global_resources->load_resources(root["global_resources"], setup.resource_manager, nullptr, nullptr);
        free_viewport_templates();
        load_viewport_templates(root["viewports"]);
        return;
    }

    // Commands already in the ring may still use the old configuration, so they have to finish
    // before it is replaced.
    flush();
    render_config = root;
    render_config_name = name;
    const ConstConfigItem compat = root["compatible_with"];
    // When the section is missing, the earlier value stays.
    if (compat.type == ConstConfigItem::STRING) compatible_with = compat.c_str();

    // Later writers win: first the configuration's values, then the ini file's, then the user's.
    render_settings::load(settings, root["render_settings"]);
    apply_ini_overrides(setup.settings_win32["render_settings"], settings,
                        "Type of ini specified render setting: `%s` differs -- skipping");
    if (setup.user_settings) {
        complete_user_settings(*setup.user_settings);
        apply_user_overrides(*setup.user_settings);
    }

    if (mode != CONFIG_RELOAD) {
        render_settings &caps = render_globals::caps();
        render_settings::load(caps, root["win_caps"]);
        // The backend adjusts the tables before the ini caps are applied, so the ini file has the
        // last word on caps.
        swap_chains->adjust_render_config(caps, settings);
        const ConstConfigItem ini_caps = setup.settings_root["win_caps"];
        if (ini_caps.type == ConstConfigItem::OBJECT) {
            for (u32 i = 0; i < ini_caps.size(); ++i)
                post_config_variable(ini_caps.member_key(i), ini_caps.member(i),
                                     SetConfigVariablePayload::CAPS);
            // The render thread applies them to the table the next steps change (and may grow).
            flush();
        }
        // Makes sure the entry exists before the ini overrides run, because apply_ini_overrides()
        // skips names the table lacks.
        add_sorted(caps, IdString32("development").id(), false);
        apply_ini_overrides(setup.settings_win32["win_caps"], caps,
                            "Type of ini specified render caps: `%s` differs -- skipping");
    }
    flush();
    if (mode != CONFIG_RELOAD) render_globals::shader_pass_flags().load(root["shader_pass_flags"]);
    flush();

    // Two contexts keep the order clear: the one that frees the old resources is submitted and
    // waited for before the one that creates the new.
    RenderResourceContext *released = allocate_resource_context(this);
    RenderResourceContext *created = allocate_resource_context(this);
    // The release is recorded before unload() empties the set, as afterwards the set could no
    // longer say what to free.
    global_resources->deallocate_resources(*released);
    global_resources->unload();
    global_resources->set(IdString32("back_buffer"), &device->back_buffer->resource);
    global_resources->load_resources(root["global_resources"], setup.resource_manager, created, nullptr);
    submit_and_release(released);
    submit_and_release(created);
    flush();

    layer_manager->load(root["layer_configs"]);
    // Added after the load, so a configuration of the same name in the file is kept instead of the
    // built-in one.
    add_debug_layer_config(*layer_manager);

    // Taking a library online needs the layer configurations, which is why these are loaded first.
    const ConstConfigItem libraries = root["shader_libraries"];
    if (libraries.type == ConstConfigItem::ARRAY)
        for (u32 i = 0; i < libraries.size(); ++i) {
            const IdString64 library(libraries.element(i).c_str());
            if (mode == CONFIG_RELOAD)
                shader_libraries->reload_lib(library);
            else
                shader_libraries->take_lib_online(library, *layer_manager);
        }

    if (mode == CONFIG_RELOAD) {
        // Commands that use the old shaders run to their end first; the lock then keeps the list
        // of worlds still while they resolve the new ones.
        flush();
        ScopedLock l(worlds_lock);
        reload_shaders_of_worlds();
    }

    flush();
    RenderResourceContext *first = allocate_resource_context(this);
    RenderResourceContext *second = allocate_resource_context(this);
    // The generators reach layers and global resources through these pointers, so both are set
    // before the generators are loaded.
    generators->layers = layer_manager;
    generators->global_resources = global_resources;
    resource_generator::load_resource_generators(*generators, root["resource_generators"], second, *this);
    // Units are resolved here only if resolve_generator_units() has been called before; otherwise
    // that call does it later.
    if (generator_units_loaded && setup.resource_manager)
        resource_generator::resolve_units(*generators, *setup.resource_manager);
    if (mode == CONFIG_RELOAD) {
        reload_viewport_templates(root["viewports"]);
    } else {
        free_viewport_templates();
        load_viewport_templates(root["viewports"]);
    }
    submit_and_release(first);
    submit_and_release(second);
    flush();

    // Each name runs a generator once on the render thread. The generators and their resources
    // have to exist by then, so this comes last, and the final flush waits until the runs are
    // done.
    const ConstConfigItem tables = root["lookup_tables"];
    if (tables.type == ConstConfigItem::ARRAY)
        for (u32 i = 0; i < tables.size(); ++i)
            send(RENDER_COMMAND_RUN_GENERATOR,
                 RunGeneratorPayload{IdString32(tables.element(i).c_str()).id()});
    flush();
}

void RenderInterface::resolve_generator_units() {
    // The flag is set even when nothing can be resolved yet, so that a later load resolves the
    // units itself.
    generator_units_loaded = 1;
    if (!rendering_enabled || !setup.resource_manager) return;
    // The render thread runs no generator while they change.
    flush();
    resource_generator::resolve_units(*generators, *setup.resource_manager);
}

// Gives back what load_render_config() made. The stored configuration block must still be
// readable, because the names of the libraries to take offline are read from it.
void RenderInterface::unload_render_config() {
    if (!rendering_enabled) {
        free_viewport_templates();
        return;
    }
    flush();
    RenderResourceContext *context = allocate_resource_context(this);
    // Global resources and generators share one context, which is submitted and waited for before
    // templates and libraries go.
    global_resources->deallocate_resources(*context);
    global_resources->unload();
    resource_generator::release_resource_generators(*generators, context, setup.resource_manager, device);
    submit_and_release(context);

    free_viewport_templates();
    const ConstConfigItem libraries = render_config["shader_libraries"];
    if (libraries.type == ConstConfigItem::ARRAY)
        for (u32 i = 0; i < libraries.size(); ++i)
            shader_libraries->take_lib_offline(IdString64(libraries.element(i).c_str()));
}

// Appends one template for each member and then the built-in one. Callers free the old list first,
// since nothing here removes or replaces entries.
void RenderInterface::load_viewport_templates(ConstConfigItem viewports) {
    const u32 n = viewports.type == ConstConfigItem::OBJECT ? viewports.size() : 0;
    for (u32 i = 0; i < n; ++i) {
        const ConstConfigItem definition = viewports.member(i);
        if (definition.is_nil()) {
            logging::log(LOG_ERROR, CHANNEL, "Nil viewport name");
            continue;
        }
        ViewportTemplate *t = make_new<ViewportTemplate>(*this, *this);
        ViewportTemplate::load(*t, definition, global_resources);
        viewport_templates.push_back({IdString32(viewports.member_key(i)).id(), t});
    }

    ViewportTemplate *debug = make_new<ViewportTemplate>(*this, *this);
    debug->layer_config = IdString32(DEBUG_NAME);
    debug->output_rt = IdString32("back_buffer");
    viewport_templates.push_back({IdString32(DEBUG_NAME).id(), debug});

    // Insertion sort: the list is short and mostly in order.
    for (u32 i = 1; i < viewport_templates.size(); ++i)
        for (u32 j = i; j > 0 && viewport_templates[j - 1].name > viewport_templates[j].name; --j) {
            const NamedViewportTemplate t = viewport_templates[j];
            viewport_templates[j] = viewport_templates[j - 1];
            viewport_templates[j - 1] = t;
        }
}

// Rewrites known templates at their old addresses and then has the worlds send their viewports
// again. The lock covers both, as the last loop walks the list of worlds.
void RenderInterface::reload_viewport_templates(ConstConfigItem viewports) {
    ScopedLock l(worlds_lock);
    const u32 n = viewports.type == ConstConfigItem::OBJECT ? viewports.size() : 0;
    bool reloaded = false;
    for (u32 i = 0; i < n; ++i) {
        ViewportTemplate *t = find_viewport_template(IdString32(viewports.member_key(i)));
        if (!t) continue; // templates come only with the first load: worlds refer to them by address
        // Empties the template's set first, so that the new resources do not join the old ones.
        t->resources.unload();
        ViewportTemplate::load(*t, viewports.member(i), global_resources);
        reloaded = true;
    }
    // The render-side viewports hold copies of what the templates had.
    if (reloaded)
        for (const WorldEntry &e : worlds)
            e.world->reflect_viewports();
}

// Worlds refer to templates by address, so none may still be using one when this runs.
void RenderInterface::free_viewport_templates() {
    for (const NamedViewportTemplate &t : viewport_templates)
        make_delete(*this, t.viewport_template); // its set unloads with it
    viewport_templates.clear();
}

// Binary search over the sorted list; an unknown name gives null. The position equals the size
// when the id is larger than all others, so it is checked before the entry is read.
ViewportTemplate *RenderInterface::find_viewport_template(IdString32 name) const {
    const u32 lo = lower_bound_by_key(viewport_templates.begin(), viewport_templates.size(), name.id(),
                                      [](const NamedViewportTemplate &t) { return t.name; });
    return lo < viewport_templates.size() && viewport_templates[lo].name == name.id()
               ? viewport_templates[lo].viewport_template
               : nullptr;
}

namespace {

// The size of a render target in a window's swap chain; dependents follow their sources.
void target_size(const RenderResource &r, const win32::Window &window, u32 &width, u32 &height) {
    // Follows the chain of sources until it reaches a target of fixed size or the window. With two
    // links that each halve the size, a 1920 x 1080 window gives 960 x 540 and then 480 x 270.
    if (r.type == RenderResource::DEPENDENT_RENDER_TARGET) {
        const auto &d = reinterpret_cast<const DependentRenderTargetDescription &>(r);
        if (d.source) {
            target_size(d.source->resource, window, width, height);
            width = scaled_target_size(width, d.scale_x);
            height = scaled_target_size(height, d.scale_y);
            return;
        }
    } else if (r.type == RenderResource::RENDER_TARGET) {
        const auto &t = reinterpret_cast<const RenderTargetDescription &>(r);
        width = t.width;
        height = t.height;
        return;
    }
    // Reached by resources of other types and by dependents without a source: they count as being
    // as large as the window.
    width = window.width;
    height = window.height;
}

} // namespace

void RenderInterface::viewport_resolution(const win32::Window &window, IdString32 viewport_template,
                                          u32 &width, u32 &height) const {
    // The window's size is the answer when the template or its output is unknown.
    width = window.width;
    height = window.height;
    if (const ViewportTemplate *t = find_viewport_template(viewport_template)) {
        // The template's own resources are searched before the global ones, so a local target
        // hides a global one of the same name.
        const RenderResource *output = t->resources.find(t->output_rt);
        if (!output && global_resources) output = global_resources->find(t->output_rt);
        if (output) target_size(*output, window, width, height);
    }
    // Neither side is ever reported as zero, even for a window without area.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
}

} // namespace tarrowen
