#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

class NavData;
class TagVolume;

// Where crowds spread out: tag volumes and graph edges bots share by cost. A least form that
// takes every registration and answers that none was made; the game kit's full registry
// replaces it.
class CrowdDispersionRegistry : public RefCountImpl {
public:
    void *RegisterTagVolume(TagVolume *, float, i32, float) { return nullptr; }
    void RegisterAllNavGraphEdges(NavData *, i32, float) {}
};

} // namespace Ostra
