#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

namespace Ostra {

class TagVolume;

// The optional outputs of a query. Its holders count it with the plain count at its end, one
// thread at a time; the last one clears it and frees it through the global heap.
class QueryDynamicOutput {
public:
    // Releases the triangle handles and empties the arrays.
    void Clear();

    Array<NavTrianglePtr> m_triangles;
    Array<TagVolume *> m_tagVolumes;
    i32 m_refCount = 1;
};

} // namespace Ostra
