#pragma once

#include "foundation/collection/dynamic_string.h"

namespace tarrowen {

// Appends the process's command-line arguments, the program first, as UTF-8.
void command_line_arguments(Array<DynamicString> &out);

// The machine's id text; false when the system has none.
bool machine_guid(DynamicString &out);

// A new GUID as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower case, 37 bytes with the
// terminator). False, with `out` emptied when it has room for that, when the text does not fit
// or no GUID can be made.
bool make_guid_string(char *out, u32 size);

// Whether the text begins with four dot-separated numbers ("1.2.3.4").
bool is_dotted_version(const char *text);

} // namespace tarrowen
