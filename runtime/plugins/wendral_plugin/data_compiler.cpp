/*
 * Gives a data-compiler host two callbacks, one that compiles nav data and one that scans levels
 * for it. Both callbacks reach the host through the shared engine_apis, so they need the tables
 * that set-up binds and shutdown clears. Neither checks the compile_context table for null.
 */
#include "data_compiler.h"

#ifdef WENDRAL_DEV

#include "engine_apis.h"
#include "nav_plugin_c_api.h"
#include "plugin_hooks.h"

#include <cstring>

namespace wendral_plugin {

namespace {
// The host passes it through with the level scanner; its meaning is the host's.
constexpr uint32_t LEVEL_SCANNER_VALUE = 0xE282145C;

// The length of `name` without the extension: the last dot after the last slash or backslash.
size_t without_extension(const char *name) {
    const size_t length = strlen(name);
    // The scan runs backwards and stops at a separator, so a dot in a folder name is not taken for
    // an extension: "maps/town.level" gives 9, "maps/a.b/town" its full 13.
    for (size_t i = length; i-- > 0;) {
        if (name[i] == '/' || name[i] == '\\') break;
        if (name[i] == '.') return i;
    }
    return length;
}
} // namespace

void setup_data_compiler(GetEngineApiFunction get_engine_api) {
    bind_engine_apis(get_engine_api);
    if (!system_api_in_use) {
        system_api_in_use = static_cast<const NavSystemApi *>(get_c_api_table(NAV_SYSTEM_API));
        system_api_in_use->init(get_engine_api, "");
    }
    const DataCompilerApi *compiler = engine_apis.compiler;
    if (!compiler) return;
    compiler->add_compiler("navdata", 1, compile_navdata);
    compiler->add_dependency_scanner("level", LEVEL_SCANNER_VALUE, nullptr, scan_level_dependencies);
}

void shutdown_data_compiler() {
    clear_engine_apis();
}

DataCompileResult compile_navdata(DataCompileInput *input) {
    const DataCompileContextApi &context = *engine_apis.compile_context;
    const DataCompileResult source = context.read_source(input);
    if (source.error) return source;
    DataCompileResult result = {};
    // An empty source is a success with null data and size 0, not a failed allocation.
    if (source.size == 0) return result;
    result.data = engine_apis.allocator->allocate(context.allocator(input), source.size, 4);
    if (!result.data) {
        result.error = 1;
        return result;
    }
    memcpy(result.data, source.data, source.size);
    result.size = source.size;
    return result;
}

int scan_level_dependencies(DataCompileContext *context) {
    const DataCompileContextApi &api = *engine_apis.compile_context;
    const char *level = api.source_name(context);
    if (!level) return 0;
    static constexpr char EXTENSION[] = ".navdata";
    char path[4096];
    const size_t stem = without_extension(level);
    // The extension takes 9 bytes with its terminator, so the longest stem that fits is 4087.
    if (stem + sizeof EXTENSION > sizeof path) {
        log_error("A level name too long for a nav data path has no nav data dependency");
        return 0;
    }
    memcpy(path, level, stem);
    memcpy(path + stem, EXTENSION, sizeof EXTENSION);
    if (!api.source_exists(context, path)) return 0;
    // The source is looked up with its extension, but the dependency carries the type separately,
    // so "maps/town.navdata" is cut back to "maps/town".
    path[stem] = 0;
    api.add_dependency(context, "navdata", path);
    return 0;
}

} // namespace wendral_plugin

#endif
