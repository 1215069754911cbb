// Our stand-in for the system telling a library that its process detaches it. A handler
// registered when the library loads runs inside exit(), with the exit status, before the
// executable's static destructors (which were registered earlier) take the engine down. The
// library is linked to stay resident (-z nodelete), so that the handler outlives an unload.
#include "exitwatch/exitwatch_plugin.h"

#include <stdlib.h>

namespace exitwatch_plugin {

namespace {

void on_process_exit(int status, void *) {
    process_detach(status);
}

__attribute__((constructor)) void register_exit_handler() {
    on_exit(on_process_exit, nullptr);
}

} // namespace

} // namespace exitwatch_plugin
