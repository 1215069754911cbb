/*
 * Reads name lists and finds units for modifiers that are being loaded. A unit is asked for in two
 * steps: loaded_unit tries without insisting and notes whether to come back, and required_unit
 * insists once the packages are in.
 */
#include "application/rendering/resource_generator/modifier_load.h"

#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

namespace resource_generator {

// Ids are appended to `out`, so entries already there count towards the limit too. A missing key
// adds nothing and is no error. The string \"a b\" gives the ids of \"a\" and \"b\", in that
// order.
void read_names(ConstConfigItem item, const char *key, Array<u32> &out, u32 limit, const char *function) {
    const ConstConfigItem list = item[key];
    if (list.is_nil()) return;
    if (list.type == ConstConfigItem::ARRAY) {
        for (u32 i = 0; i < list.size(); ++i)
            out.push_back(IdString32(list.element(i).c_str()).id());
    } else if (list.type == ConstConfigItem::STRING) {
        // A piece ends at a separator and not at a terminator, so its length has to go along to
        // the hash.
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

// Without a manager `pending` is left as the caller set it, so it should hold false beforehand.
// With one, it is written on success as well as on failure.
const UnitResource *loaded_unit(ResourceManager *resource_manager, u64 name, bool &pending) {
    if (!resource_manager) return nullptr;
    const void *unit = resource_manager->find(IdString64("unit"), IdString64(name));
    pending = !unit;
    return static_cast<const UnitResource *>(unit);
}

const UnitResource *required_unit(ResourceManager &resource_manager, u64 name, const char *key,
                                  const char *text) {
    // The resource manager's report names the unit by id only.
    ErrorContextScope scope(key, text);
    // The lookup runs while the scope is alive, so a failure in it is reported with the key and
    // text.
    return static_cast<const UnitResource *>(
        resource_manager.get_void_ptr(IdString64("unit"), IdString64(name)));
}

} // namespace resource_generator

} // namespace tarrowen
