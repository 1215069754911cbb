#pragma once

#include "application/unit/unit_reference.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Application;
class World;

// What the unit synchronizer does with a world. Units are named by their references, so that a
// unit destroyed behind the synchronizer's back reads as gone instead of dangling.
class SynchronizedWorld {
public:
    virtual ~SynchronizedWorld() {}
    // False once the world is gone; the synchronizer then leaves it alone.
    virtual bool live() { return true; }
    // A unit of that resource at the pose; a mirror is readied to follow poses it is given.
    // UNIT_REFERENCE_NONE when the resource is not loaded.
    virtual UnitReference spawn(IdString64 resource, const Matrix4x4 &pose, bool mirror) = 0;
    virtual bool exists(UnitReference unit) = 0;
    virtual void destroy(UnitReference unit) = 0;
    // The root's world pose of a unit that moved or was updated lately; false otherwise.
    virtual bool moved_pose(UnitReference unit, Matrix4x4 &pose) = 0;
    // Sets the root's rotation and position, keeping its scale, and keeps the unit moving; false
    // when the unit is gone.
    virtual bool place(UnitReference unit, const Matrix3x3 &rotation, const Vector3 &position) = 0;
};

// The engine's world behind that interface.
class EngineSynchronizedWorld : public SynchronizedWorld {
public:
    bool live() override;
    UnitReference spawn(IdString64 resource, const Matrix4x4 &pose, bool mirror) override;
    bool exists(UnitReference unit) override;
    void destroy(UnitReference unit) override;
    bool moved_pose(UnitReference unit, Matrix4x4 &pose) override;
    bool place(UnitReference unit, const Matrix3x3 &rotation, const Vector3 &position) override;

    World *world = nullptr;
    // Whose worlds count as live; null: the world is trusted to outlive the synchronizer.
    const Application *application = nullptr;
};

} // namespace tarrowen
