#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// How navigation axes map onto the host's: navigation axis i goes to client axis m_axis[i].index,
// multiplied by its factor and by the client length of one navigation unit.
struct CoordSystem {
    struct Axis {
        i32 index;
        float factor;
    };
    Axis m_axis[3] = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}};
    float m_clientLengthOfNavigationUnit = 1.0f;
    float m_clientToNavigationScale = 1.0f; // read by input conversion, not by drawing

    // The mapping keeps orientation: its determinant is positive.
    bool IsRightHanded() const;
};

// Records handed to the host, in the host's coordinates.
struct VisualTriangleRecord {
    Vec3f m_a, m_b, m_c;
    Vec3f m_normal; // zero unless the builder computes normals
    VisualColor m_color;
};

struct VisualLineRecord {
    Vec3f m_start, m_end;
    VisualColor m_color;
    float m_width = 1.0f;
};

struct VisualTextRecord {
    const char *m_text = nullptr;
    Vec3f m_position;
    u32 m_length = 0;
    VisualColor m_color;
};

// The host's receiver of drawn primitives. A build calls Begin with the exact counts of what
// follows, then the records, then End.
class IVisualGeometry : public RefCountImpl {
public:
    virtual void Begin(u32 opaqueTriangles, u32 transparentTriangles, u32 lines, u32 texts) = 0;
    virtual void PushTriangle(const VisualTriangleRecord &triangle) = 0;
    virtual void PushLine(const VisualLineRecord &line) = 0;
    virtual void PushText(const VisualTextRecord &text) = 0;
    virtual void End() = 0;

    CoordSystem m_coordSystem;
    u8 m_keepsOrientation = 1; // written by the builder before each build
};

// Makes the host's geometries in tile mode, one per tile and one for nav graphs.
class IVisualGeometryFactory : public RefCountImpl {
public:
    // A new reference, or null.
    virtual IVisualGeometry *CreateIVisualGeometryForDatabase(u32 databaseIndex) = 0;
    // The database dropped every geometry it had from this factory.
    virtual void ReleaseIVisualGeometriesOfDatabase(u32 databaseIndex) = 0;
};

} // namespace Ostra
