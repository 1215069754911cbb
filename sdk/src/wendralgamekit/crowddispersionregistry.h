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

// A bot's part in crowd dispersion, made from the world's registry. A least form: it keeps its
// registry and settings, and its logic never asks for a new path (0).
class CrowdDispersion : public RefCountImpl {
public:
    CrowdDispersion(CrowdDispersionRegistry *registry, float lookAheadDistance, float commitDistance)
        : m_registry(registry), m_lookAheadDistance(lookAheadDistance), m_commitDistance(commitDistance) {}

    i32 UpdateLogic() { return 0; }
    void OnRecomputePathToSimilarDestination() {}
    void OnComputePathToBrandNewDestination() {}

    Ptr<CrowdDispersionRegistry> m_registry;
    float m_lookAheadDistance;
    float m_commitDistance;
};

} // namespace Ostra
