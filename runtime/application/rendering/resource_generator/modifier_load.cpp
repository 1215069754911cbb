#include "application/rendering/resource_generator/modifier_load.h"

#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

namespace resource_generator {

void read_names(ConstConfigItem item, const char *key, Array<u32> &out, u32 limit, const char *function) {
    const ConstConfigItem list = item[key];
    if (list.is_nil()) return;
    if (list.type == ConstConfigItem::ARRAY) {
        for (u32 i = 0; i < list.size(); ++i)
            out.push_back(IdString32(list.element(i).c_str()).id());
    } else if (list.type == ConstConfigItem::STRING) {
        split(list.c_str(), ' ',
              [&](const char *piece, u32 length) { out.push_back(IdString32(piece, length).id()); });
    } else {
        error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, function,
                             "%s parameter not array or string", key);
    }
    // A pass has only so many target slots and input variables.
    if (out.size() > limit)
        error_handler::error(CRASH_KIND_FATAL, GENERATOR_SOURCE, __LINE__, function,
                             "%s names %u resources; a pass takes at most %u", key, out.size(), limit);
}

} // namespace resource_generator

} // namespace tarrowen
