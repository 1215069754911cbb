#include "application/plugin/plugin_application_api.h"

#include "application/application/application_options.h"
#include "application/plugin/application_api.h"
#include "application/plugin/plugin_manager.h"

namespace tarrowen {

namespace plugin_application_api {

namespace {

void *options() {
    return PluginManager::state.options;
}

// Null slots are not served yet.
ApplicationApi table = {.options = options, .settings = nullptr, .num_worlds = nullptr, .world = nullptr};

} // namespace

} // namespace plugin_application_api

namespace plugin_application_options_api {

namespace {

bool graphics_enabled(void *options) {
    return static_cast<ApplicationOptions *>(options)->graphics != 0;
}

ApplicationOptionsApi table = {
    .bundle_directory = nullptr,
    .data_directory = nullptr,
    .content_directory = nullptr,
    .graphics_enabled = graphics_enabled,
    .graphics_enabled_2 = graphics_enabled,
    .second_flag = nullptr,
};

} // namespace

} // namespace plugin_application_options_api

namespace plugin_interface_internal {

namespace {

// The application's windows have no native window on this platform yet.
void *window_handle(uint32_t) {
    return nullptr;
}

RenderInterfaceApi table = {
    .create_fence = nullptr,
    .wait_for_fence = nullptr,
    .null_a = nullptr,
    .global_render_resource = nullptr,
    .api_texture_2d = nullptr,
    .swap_chain_word = nullptr,
    .null_b = nullptr,
    .window_handle = window_handle,
};

} // namespace

} // namespace plugin_interface_internal

ApplicationApi *application_api_table() {
    return &plugin_application_api::table;
}

ApplicationOptionsApi *application_options_api_table() {
    return &plugin_application_options_api::table;
}

RenderInterfaceApi *render_interface_api_table() {
    return &plugin_interface_internal::table;
}

} // namespace tarrowen
