/*
 * Lays out what the viewer receives for a point of interest, with the builders that fill it. The
 * size checks pin the layout, so a changed field shows up at compile time.
 */
#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DatabaseBinding;
class PointOfInterest;

// The world index of each bound database, in binding order (0 for a database gone).
struct DatabaseBindingBlob {
    BlobArray<u32> m_databaseIndices;
};
static_assert(sizeof(DatabaseBindingBlob) == 8);

struct PointOfInterestBlob {
    Vec3f m_position;
    u32 m_poiType = 0;
    u32 m_visualDebugId = 0;
    DatabaseBindingBlob m_databaseBinding;
};
// 12 bytes of position, 4 of type, 4 of id and 8 for the nested array make 28.
static_assert(sizeof(PointOfInterestBlob) == 28);

class DatabaseBindingBlobBuilder final : public BlobBuilder<DatabaseBindingBlob> {
public:
    explicit DatabaseBindingBlobBuilder(const DatabaseBinding *binding) : m_binding(binding) {}
    void DoBuild() override;

private:
    // Borrowed, so the binding must outlive the builder; null gives an empty index array.
    const DatabaseBinding *m_binding;
};

class PointOfInterestBlobBuilder final : public BlobBuilder<PointOfInterestBlob> {
public:
    explicit PointOfInterestBlobBuilder(const PointOfInterest &point) : m_point(point) {}
    void DoBuild() override;

private:
    // Held by reference: the point must stay alive until the blob is built.
    const PointOfInterest &m_point;
};

} // namespace Ostra
