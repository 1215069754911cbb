/*
 * Each call returns at once without touching its arguments, so null clients pass.
 */
#include "game/backend_services_seam.h"

namespace tarrowen::backend {

void collect_finished_commands(BackendClient &) {}

void register_script_module(LuaEnvironment &, BackendClient *) {}

void shutdown(BackendClient *) {}

} // namespace tarrowen::backend
