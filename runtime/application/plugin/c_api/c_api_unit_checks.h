#pragma once

#include "application/unit/unit.h"
#include "foundation/utility/error_handler.h"

// The checks every unit C function starts with; reports name the unit C interface and the function
// explicitly, so that they read the same in every build and from each of its sources.
namespace tarrowen::plugin_api::unit {

inline const char *const SOURCE = "runtime/application/plugin/c_api/c_api_unit";
#define UNIT_API "tarrowen::plugin_api::unit::"
#define UNIT_API_CHECK(condition, expression, function, ...)                                                 \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            error_handler::assertion_failed(expression, SOURCE, __LINE__, UNIT_API function, __VA_ARGS__);   \
    } while (0)

inline Unit &resolve(UnitReference reference, int line, const char *function,
                     const char *expression = "unit != nullptr") {
    Unit *unit = unit_reference::dereference(reference);
    if (!unit)
        error_handler::assertion_failed(expression, SOURCE, line, function,
                                        "%s failed, UnitReference is not valid.", function);
    return *unit;
}
#define RESOLVE(reference, function) resolve(reference, __LINE__, UNIT_API function)

inline bool is_any_physics_enabled(const Unit &unit) {
    return !unit.actors.empty() || !unit.joints.empty() || unit.active_mover != nullptr;
}

} // namespace tarrowen::plugin_api::unit
