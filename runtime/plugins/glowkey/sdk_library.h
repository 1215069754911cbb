#pragma once

// Loading a device SDK that a bridge plug-in binds at run time. Only two absolute places are
// searched, the executable's folder and then the plug-in's own folder: the system's search order
// would also take a library planted in the working directory.
namespace plugin_sdk {

// The library `file_name` from the executable's folder or from the folder of the plug-in that
// holds `anchor` (any address inside it); null when neither has it or it fails to load.
void *load_sdk_library(const char *file_name, const void *anchor);

// An export of a loaded SDK library, or null.
void *find_sdk_function(void *library, const char *name);

// Binds `out` to the export `name`; false when the library lacks it.
template <typename Function> bool bind_sdk_function(void *library, Function *&out, const char *name) {
    out = reinterpret_cast<Function *>(find_sdk_function(library, name));
    return out != nullptr;
}

} // namespace plugin_sdk
