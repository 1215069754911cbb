#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A listener of a session's game objects (the unit synchronizer is one). The session raises every
// object event here before the script's object event handler sees it.
class GameObjectCallback {
public:
    virtual ~GameObjectCallback() {}
    // status: 0 created, 1 destroyed, 2 migrated to me, 3 migrated away.
    virtual void game_object_callback(u32 object_id, u32 status) = 0;
    // Every frame before anything is received: step the objects owned here. `position` is this
    // callback's place in the session's callback array.
    virtual void update_owned(u32 position, float dt) = 0;
    // After each interpolation pass: the copies whose values moved in it.
    virtual void apply_interpolated(const u32 *object_ids, u32 count, float dt) = 0;
};

} // namespace tarrowen
