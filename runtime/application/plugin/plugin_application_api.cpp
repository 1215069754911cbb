/*
 * Implements the tables through which plug-ins reach the running application: its worlds, windows,
 * options and renderer, other plug-ins by name, and voice samples. Plain C functions fill static
 * tables, whose addresses the accessors at the end hand out. The application is looked up in
 * `PluginManager::state` at each call that needs it, while the option getters work on a record
 * passed in, which the application table's `options` slot supplies. Direct3D 11 objects are
 * reached through `d3d11_answers`, which gives null when that device is not there.
 */
#include "application/plugin/plugin_application_api.h"

#include "application/application/application.h"
#include "application/application/application_layers.h"
#include "application/application/application_options.h"
#include "application/plugin/application_api.h"
#include "application/plugin/plugin_device_answers.h"
#include "application/plugin/plugin_manager.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/os/win32/window.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

namespace {

// Requires an application to exist. The voice functions, which can be called without one, read the
// pointer themselves and test it.
Application &application() {
    return *PluginManager::state.application;
}

// The record must be the address that the application table's `options` slot returns; the cast
// cannot check it.
ApplicationOptions &options(void *record) {
    return *static_cast<ApplicationOptions *>(record);
}

} // namespace

namespace plugin_application_api {

namespace {

void *options() {
    return PluginManager::state.options;
}

const void *settings() {
    return application().settings;
}

uint32_t num_worlds() {
    return application().worlds.size();
}

void *world(uint32_t index) {
    Application &a = application();
    // An index past the end gives null: with two worlds, 0 and 1 are valid and 2 is not.
    return index < a.worlds.size() ? a.worlds[index] : nullptr;
}

ApplicationApi table = {.options = options, .settings = settings, .num_worlds = num_worlds, .world = world};

} // namespace

} // namespace plugin_application_api

namespace plugin_application_options_api {

namespace {

// The pointer leads into the options' own string, so it holds only while that string is unchanged.
const char *bundle_directory(void *record) {
    return options(record).bundle_directory.c_str();
}

const char *data_directory(void *record) {
    return options(record).data_directory.c_str();
}

const char *content_directory(void *record) {
    // Picks the directory the content is read from: the bundles in bundle mode, the data directory
    // otherwise.
    return options(record).bundle_mode() ? bundle_directory(record) : data_directory(record);
}

bool graphics_enabled(void *record) {
    return options(record).graphics != 0;
}

// No command-line option sets it.
bool second_flag(void *) {
    return false;
}

// `graphics_enabled` fills two slots, which therefore give the same answer.
ApplicationOptionsApi table = {
    .bundle_directory = bundle_directory,
    .data_directory = data_directory,
    .content_directory = content_directory,
    .graphics_enabled = graphics_enabled,
    .graphics_enabled_2 = graphics_enabled,
    .second_flag = second_flag,
};

} // namespace

} // namespace plugin_application_options_api

namespace plugin_interface_internal {

namespace {

RenderInterface &render_interface() {
    return *application().render_interface;
}

uint32_t create_fence() {
    return render_interface().create_fence();
}

// Plug-ins wait on the main thread without running jobs meanwhile.
void wait_for_fence(uint32_t fence) {
    render_interface().wait_for_fence(fence, false, false);
}

// The Direct3D 11 device's answers, when this executable carries that device and it is open.
const PluginDeviceAnswers *d3d11_answers() {
    // The device kind is fixed per executable, and the `device` callback tells whether the answers
    // were filled in.
    if (render_device_kind != RENDER_DEVICE_D3D11 || !plugin_device_answers.device) return nullptr;
    // A non-null result also promises an open device, which is why callers dereference
    // `render_interface().device` without a test of their own.
    return render_interface().device ? &plugin_device_answers : nullptr;
}

// The ID3D11Device; null in the Direct3D 12 executable.
void *null_a() {
    const PluginDeviceAnswers *d3d11 = d3d11_answers();
    return d3d11 ? d3d11->device(*render_interface().device) : nullptr;
}

void *global_render_resource(const char *name) {
    const RenderResourceSet *set = render_interface().global_resources;
    // The name is looked up as its 32-bit id string. A null name or a missing resource set gives
    // null.
    return name && set ? set->find(IdString32(name)) : nullptr;
}

// Three 8-byte words: the resource and its two views.
enum : u32 { API_TEXTURE_2D_SIZE = 24 };

// The record holds a render target's resource and its linear and sRGB views as the Direct3D 11
// device's objects; the Direct3D 12 device has no such objects, so there it stays zero.
void *api_texture_2d(void *out, const void *resource) {
    // Cleared before anything else, so that a plug-in reads zeros, not leftovers, when no Direct3D
    // 11 device fills the record.
    memset(out, 0, API_TEXTURE_2D_SIZE);
    const RenderResource &r = *static_cast<const RenderResource *>(resource);
    TW_ASSERT(r.type == RenderResource::RENDER_TARGET,
              "api_texture_2d() does not support RenderResource type %d", int(r.type));
    if (const PluginDeviceAnswers *d3d11 = d3d11_answers())
        d3d11->texture_2d(*render_interface().device, r.handle, out);
    return out;
}

// The Direct3D 11 device's IDXGISwapChain, the Direct3D 12 device's record word.
uint64_t swap_chain_word(uint32_t swap_chain) {
    RenderDevice *device = render_interface().device;
    // The pointer is widened to 64 bits so that both devices can answer through one return type.
    // `device` may still be null at this point; the test inside `d3d11_answers` covers the
    // dereference.
    if (const PluginDeviceAnswers *d3d11 = d3d11_answers())
        return uint64_t(reinterpret_cast<uintptr_t>(d3d11->swap_chain(*device, swap_chain)));
    // Gives 0 for a device that is not open or an index past the end: with one swap chain, index 1
    // gives 0.
    if (!device || swap_chain >= device->swap_chains.size()) return 0;
    return device->swap_chains[swap_chain];
}

// The default back buffer's view number of (array slice, mip); 0 in the Direct3D 12 executable.
uint32_t null_b(uint32_t array_slice, uint32_t mip) {
    const PluginDeviceAnswers *d3d11 = d3d11_answers();
    return d3d11 ? d3d11->back_buffer_view(*render_interface().device, array_slice, mip) : 0;
}

void *window_handle(uint32_t window) {
    Application &a = application();
    return window < a.windows.size() ? a.windows[window]->handle : nullptr;
}

// C++ requires designated initialisers in declaration order, so these must follow the fields of
// `RenderInterfaceApi`.
RenderInterfaceApi table = {
    .create_fence = create_fence,
    .wait_for_fence = wait_for_fence,
    .null_a = null_a,
    .global_render_resource = global_render_resource,
    .api_texture_2d = api_texture_2d,
    .swap_chain_word = swap_chain_word,
    .null_b = null_b,
    .window_handle = window_handle,
};

} // namespace

} // namespace plugin_interface_internal

namespace plugin_manager_api {

namespace {

// The manager's function sits in the slot directly, so its signature must stay the one the table
// declares.
PluginManagerApi table = {PluginManager::lookup_by_name};

} // namespace

} // namespace plugin_manager_api

namespace plugin_game_api {

namespace {

// The registered layers' voice chat; nothing without a game.
uint32_t read_voice_samples(uint32_t playing_id, void *out, uint32_t bytes) {
    Application *a = PluginManager::state.application;
    // `get_engine_api` hands this table out even before there is an application, so both the
    // application and its game are tested on each call. Without them the result is 0 and `out` is
    // not touched.
    return a && a->game ? application_layers::read_voice_samples(playing_id, out, bytes) : 0;
}

// Null means there is no game, so a plug-in must test the result before using it as a lock.
void *voice_lock() {
    Application *a = PluginManager::state.application;
    return a && a->game ? application_layers::voice_lock() : nullptr;
}

GameApi table = {read_voice_samples, voice_lock};

} // namespace

} // namespace plugin_game_api

// `get_engine_api` calls this only once an application exists, which the table's functions rely
// on.
ApplicationApi *application_api_table() {
    return &plugin_application_api::table;
}

ApplicationOptionsApi *application_options_api_table() {
    return &plugin_application_options_api::table;
}

RenderInterfaceApi *render_interface_api_table() {
    return &plugin_interface_internal::table;
}

PluginManagerApi *plugin_manager_api_table() {
    return &plugin_manager_api::table;
}

GameApi *game_api_table() {
    return &plugin_game_api::table;
}

} // namespace tarrowen
