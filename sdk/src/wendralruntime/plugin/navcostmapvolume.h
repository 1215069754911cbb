#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/box3f.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/plugin/transform3x4.h"

namespace wendral_plugin {

// A volume of a cost map, in navigation coordinates; counted, since several maps may hold it.
class NavCostMapVolume : public Ostra::RefCountImpl {
public:
    // Recomputes the bounding box (and whatever else follows the volume's placement).
    virtual void update_bounds() = 0;
    virtual const Ostra::Box3f *bounds() const = 0;
    virtual bool covers_triangle(const Ostra::NavTriangleRawPtr &triangle) const = 0;
    // A row-major 4x4 matrix (rows: x axis, y axis, z axis, translation).
    virtual void set_transform(const float *matrix) { (void)matrix; }
    virtual void set_scale(const float *scale) { (void)scale; }
};

// Kind 0: a ball; a triangle is covered by a three-stage test (a corner inside, the corners' cross
// terms, an edge through the ball).
class NavCostMapSphereVolume final : public NavCostMapVolume {
public:
    NavCostMapSphereVolume(const Ostra::Vec3f &centre, float radius);

    void update_bounds() override;
    const Ostra::Box3f *bounds() const override { return &m_bounds; }
    bool covers_triangle(const Ostra::NavTriangleRawPtr &triangle) const override;
    // The centre moves to the translation; the radius to scale[0].
    void set_transform(const float *matrix) override;
    void set_scale(const float *scale) override;
    // The touch test on three corners, in the triangle's order.
    bool touches(const Ostra::Vec3f &p, const Ostra::Vec3f &q, const Ostra::Vec3f &r) const;

    Ostra::Vec3f m_centre;
    float m_radius;
    float m_radiusSquared;
    Ostra::Box3f m_bounds;
};

// Kind 1: the unit box scaled by (sx, sy, sz) and placed by its transform; a triangle with a corner
// inside it (bounds included) is covered.
class NavCostMapBoxVolume final : public NavCostMapVolume {
public:
    NavCostMapBoxVolume(const float *matrix, const Ostra::Vec3f &scale);

    void update_bounds() override;
    const Ostra::Box3f *bounds() const override { return &m_bounds; }
    bool covers_triangle(const Ostra::NavTriangleRawPtr &triangle) const override;
    void set_transform(const float *matrix) override;
    void set_scale(const float *scale) override;
    // Mapped by the inverse transform, the point lies in the scaled box.
    bool contains(const Ostra::Vec3f &p) const;

    float m_matrix[16];
    Transform3x4 m_inverse;
    Ostra::Vec3f m_scale;
    Ostra::Box3f m_bounds;
};

// Kind 0 takes the centre and the radius (four floats), kind 1 a 4x4 matrix and the scale (nineteen
// floats); any other kind gives null.
NavCostMapVolume *CreateNavCostMapVolume(Ostra::i32 kind, const float *data);

} // namespace wendral_plugin
