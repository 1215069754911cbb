// The texture reader: a stub for a data-compiler host. It offers its type flags and a name only;
// the engine runtime, whose flags share no bit with these, releases it right after asking.
#include "application/plugin/plugin_api.h"

namespace imagefetch_plugin {

namespace {

const char *get_name() {
    return "texture";
}

PluginApi record;

} // namespace

} // namespace imagefetch_plugin

extern "C" __attribute__((visibility("default"))) void *get_plugin_api(uint32_t id) {
    using namespace imagefetch_plugin;
    if (id != PLUGIN_API_ID) return nullptr;
    record = {};
    record.type_flags = PLUGIN_TYPE_DATA_COMPILER;
    record.get_name = get_name;
    return &record;
}
