#pragma once

#include "pxl/pxl.h"

namespace tarrowen {

// Sorts the physics layer's reports into log lines on "Physx": known harmless messages are dropped or
// lowered to warnings, the rest go by error code.
class PhysxErrorCallback : public physx::PxErrorCallback {
public:
    void reportError(physx::PxErrorCode::Enum code, const char *message, const char *file, int line) override;
};

} // namespace tarrowen
