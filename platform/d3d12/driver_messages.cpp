#include "d3d12/driver_messages.h"

#include <cstdlib>
#include <initializer_list>

namespace tarrowen::d3d12 {

void quiet_driver_messages() {
    for (const char *variable : {"VKD3D_DEBUG", "VKD3D_SHADER_DEBUG"})
        setenv(variable, "err", 0); // a value already set stays
}

} // namespace tarrowen::d3d12
