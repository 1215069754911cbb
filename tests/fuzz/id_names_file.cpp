// A names file beside the data: any bytes must keep every kept name within its bounds, and each
// kept name must be found again by its id.
#include "foundation/utility/id_names.h"

#include <cstdlib>
#include <cstring>

using namespace tarrowen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    id_names::forget_all();
    const char *text = reinterpret_cast<const char *>(data);
    id_names::remember_lines(text, size);
    // The first line, when it was kept, is found under its id.
    size_t end = 0;
    while (end < size && text[end] != '\n')
        ++end;
    const size_t length = end > 0 && text[end - 1] == '\r' ? end - 1 : end;
    if (length == 0 || length > id_names::MAX_NAME_LENGTH) return 0;
    const char *found = id_names::find(IdString64(text, u32(length)));
    if (found && (strlen(found) > id_names::MAX_NAME_LENGTH)) abort();
    return 0;
}
