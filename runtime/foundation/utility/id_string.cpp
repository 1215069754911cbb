#include "foundation/utility/id_string.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

enum { ID_TEXT_AREA_SIZE = 200 };

// Each thread writes its id texts one after another into its own area, so that a message can
// hold several ids without allocating.
thread_local char id_text_area[ID_TEXT_AREA_SIZE];
thread_local char *id_text_position = nullptr;

const char *write_id_text(const char *hex, u32 needed) {
    char *end = id_text_area + ID_TEXT_AREA_SIZE;
    if (!id_text_position || id_text_position + needed > end) id_text_position = id_text_area;
    char *text = id_text_position;
    int n = snprintf(text, size_t(end - text), "#ID[%s]", hex);
    id_text_position = text + n + 1;
    return text;
}

} // namespace

const char *IdString64::to_string() const {
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", (unsigned long long)_id);
    return write_id_text(hex, 27);
}

const char *IdString32::to_string() const {
    char hex[9];
    snprintf(hex, sizeof hex, "%08x", _id);
    return write_id_text(hex, 19);
}

} // namespace tarrowen
