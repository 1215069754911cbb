#include "application/application/path_macros.h"

// Stand-in until the path macros exist: paths are used as the settings give them.
namespace tarrowen {

void expand_path_macros(DynamicString &) {}

} // namespace tarrowen
