/*
 * Draws upright walls with no-entry signs, either as a closed box around a start and a destination
 * or as a single sign. Both entry points reduce their input to a start point, a unit direction and
 * a length in the horizontal plane, and PushNoEntrySign builds the sign from these. The direction
 * must have length 1, since distances along it are taken as world units.
 */
#include "wendralruntime/visualdebug/propagationboxdisplay.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>
#include <initializer_list>

namespace Ostra {

namespace {

struct Flat {
    float x, y;
};

Vec3f At(const Flat &p, float z) {
    return Vec3f{p.x, p.y, z};
}

Flat Along(const Flat &from, const Flat &dir, float distance) {
    return Flat{from.x + dir.x * distance, from.y + dir.y * distance};
}

// A no-entry sign in the vertical plane of a wall from a along w, seen from the side of n.
void PushNoEntrySign(DisplayListScope &scope, const Flat &a, const Flat &w, float wallLength, float bottom,
                     float top) {
    // w turned a quarter to the left; the sign is shifted this way off the wall, so swapping the
    // wall's ends puts it on the other side.
    const Flat n{-w.y, w.x};
    const float height = top - bottom;
    // The smaller wall dimension sets the size: a wall 10 long and 200 high gives s = 3, a disc of
    // radius 3 and a plate 4.5 by 1.5.
    const float s = 0.3f * (wallLength < height ? wallLength : height);
    const Flat middle = Along(a, w, 0.5f * wallLength);
    const float midZ = 0.5f * (bottom + top);
    const VisualColor none(0, 0, 0, 0);

    const Flat plate = Along(middle, n, 0.1f);
    const Flat plateLeft = Along(plate, w, -0.75f * s), plateRight = Along(plate, w, 0.75f * s);
    scope.PushQuad(At(plateLeft, midZ - 0.25f * s), At(plateRight, midZ - 0.25f * s),
                   At(plateRight, midZ + 0.25f * s), At(plateLeft, midZ + 0.25f * s),
                   VisualShapeColor{VisualColor(255, 255, 255, 255), none});

    static constexpr float D = 0.7071067f;
    static constexpr float Cos[8] = {1.0f, D, 0.0f, -D, -1.0f, -D, 0.0f, D};
    static constexpr float Sin[8] = {0.0f, D, 1.0f, D, 0.0f, -D, -1.0f, -D};
    // The disc is 0.05 off the wall and the plate 0.1, so wall, disc and plate do not share a
    // plane and the plate is in front.
    const Flat centre = Along(middle, n, 0.05f);
    const Vec3f c = At(centre, midZ);
    for (u32 k = 0; k < 8; ++k) {
        const u32 l = (k + 1) % 8;
        scope.PushTriangle(c, At(Along(centre, w, s * Cos[k]), midZ + s * Sin[k]),
                           At(Along(centre, w, s * Cos[l]), midZ + s * Sin[l]),
                           VisualShapeColor{VisualColor(255, 0, 0, 255), none});
    }
}

} // namespace

void DisplayPropagationBox(DisplayListScope &scope, const Vec3f &start, const Vec3f &dest, float extent) {
    const float dx = dest.x - start.x, dy = dest.y - start.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Coinciding points have no direction; the x axis is used then, which avoids a division by
    // zero and leaves a square of side 2 * extent.
    const Flat d = distance > 0.0f ? Flat{dx / distance, dy / distance} : Flat{1.0f, 0.0f};
    const Flat p{-d.y, d.x};
    const float length = distance + 2.0f * extent, width = 2.0f * extent;
    // For start (0,0), dest (10,0) and extent 2, length is 14 and width 4, and the corners c0 to
    // c3 are (-2,-2), (12,-2), (12,2) and (-2,2). c0 and c3 are at the start's end, c1 and c2 at
    // the destination's.
    const Flat c0 = Along(Along(Flat{start.x, start.y}, d, -extent), p, -extent);
    const Flat c1 = Along(c0, d, length);
    const Flat c2 = Along(c1, p, width);
    const Flat c3 = Along(c0, p, width);
    const float bottom = (start.z < dest.z ? start.z : dest.z) - 100.0f;
    const float top = (start.z > dest.z ? start.z : dest.z) + 100.0f;

    const VisualColor black(0, 0, 0, 255);
    for (const Flat &corner : {c0, c3}) {
        scope.PushLine(At(corner, bottom), start, black, 1.0f);
        scope.PushLine(At(corner, top), start, black, 1.0f);
    }
    for (const Flat &corner : {c1, c2}) {
        scope.PushLine(At(corner, bottom), dest, black, 1.0f);
        scope.PushLine(At(corner, top), dest, black, 1.0f);
    }

    // Long side at c0, start end, other long side, destination end: each a quarter turn clockwise.
    struct Wall {
        Flat from, w;
        float length;
    };
    // The directions are chosen so that the left side of each wall, where its sign goes, is the
    // inside of the box.
    const Wall walls[4] = {
        {c0, d, length}, {c3, Flat{-p.x, -p.y}, width}, {c2, Flat{-d.x, -d.y}, length}, {c1, p, width}};
    const VisualShapeColor wallColor{VisualColor(105, 105, 105, 255), black};
    for (const Wall &wall : walls) {
        PushNoEntrySign(scope, wall.from, wall.w, wall.length, bottom, top);
        const Flat to = Along(wall.from, wall.w, wall.length);
        scope.PushQuad(At(wall.from, bottom), At(to, bottom), At(to, top), At(wall.from, top), wallColor);
    }
}

} // namespace Ostra

namespace Ostra {

void DisplayWallMarker(DisplayListScope &scope, const Vec3f &a, const Vec3f &b, float bottom, float top) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length is refused as well as 0. The altitudes of a and b
    // are not used.
    if (!(length > 0.0f)) return;
    PushNoEntrySign(scope, Flat{a.x, a.y}, Flat{dx / length, dy / length}, length, bottom, top);
}

} // namespace Ostra
