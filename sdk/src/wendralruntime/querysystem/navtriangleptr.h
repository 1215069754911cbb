#pragma once

#include "wendralruntime/base/types.h"

#include <atomic>

namespace Ostra {

class NavFloor;

// The block that keeps a floor alive for the handles that point into it; the count comes first.
struct NavFloorHolder {
    std::atomic<i32> m_refCount{1};
    NavFloor *m_navFloor = nullptr;
};

// A counted handle to one triangle: the holder of its floor and the triangle index (-1: none).
struct NavTrianglePtr {
    NavFloorHolder *m_holder = nullptr;
    i32 m_triangleIndex = -1;

    // Drops this handle's count; the last one frees the holder through the global heap.
    void Release();
};

} // namespace Ostra
