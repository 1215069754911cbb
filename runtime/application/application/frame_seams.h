#pragma once

#include "application/application/frame_clock.h"
#include "application/application/save_system.h"

// Stand-ins for what the frame asks of services that are not built yet. Each does what its service
// does when it has nothing to do.
namespace tarrowen {

class SaveSystem;
namespace frame_seam {

// The save system's finished commands.
inline void collect_save_results(SaveSystem &save_system) {
    save_system.update();
}

} // namespace frame_seam
} // namespace tarrowen
