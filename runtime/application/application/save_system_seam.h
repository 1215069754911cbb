#pragma once

#include "foundation/config/const_config_item.h"

// Stand-in for the save system until it exists: no save system is made.
namespace tarrowen {

class SaveSystem;
class ThreadManager;

inline SaveSystem *setup_save_system(ThreadManager &, ConstConfigItem settings_root) {
    return nullptr;
}
inline void destroy_save_system(SaveSystem *) {}

} // namespace tarrowen
