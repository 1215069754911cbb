/*
 * Turns the wrap of a string round a bubble into gate definitions that fan out about a pivot, and
 * holds the set-up the placement steps start from. The angle between the incoming and outgoing
 * edges sets how many pieces and steps a turn gets. The sampling angle must be set beforehand,
 * since Initialize does not touch it. The results are positions by geometry alone, not yet checked
 * against the navmesh.
 */
#include "wendralruntime/channel/gatedefinitioncomputer.h"

#include <cmath>

namespace Ostra {

namespace {

Vec2f Rotate(const Vec2f &v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Vec3f Offset(const Vec3f &origin, const Vec2f &v, float length) {
    return {origin.x + v.x * length, origin.y + v.y * length, origin.z};
}

} // namespace

float GetAngle2d(const Vec2f &a, const Vec2f &b) {
    const float e = (a.x * a.x + a.y * a.y) * (b.x * b.x + b.y * b.y);
    if (e == 0.0f) return 0.0f;
    float f = (a.x * b.x + a.y * b.y) / (e == 1.0f ? 1.0f : std::sqrt(e));
    // Rounding can push the quotient just past 1 or -1, where acos would give NaN.
    f = f < -1.0f ? -1.0f : f > 1.0f ? 1.0f : f;
    const float alpha = std::acos(f);
    // acos only covers half a circle, so the sign of the cross product picks the side: (1,0) to
    // (0,-1) has a cross product of -1 and gives 2pi - pi/2, about 4.71.
    if (a.x * b.y - a.y * b.x >= 0.0f) return alpha;
    const float r = 6.2831855f - alpha;
    // For a tiny alpha the subtraction rounds to the full circle, which is returned as 0 to keep
    // the range half open.
    return r < 6.2831855f ? r : 0.0f;
}

void GateDefinitionComputer::Initialize(Database *database, const StringPullResult *result,
                                        GateDefinitionArray *definitions) {
    m_database = database;
    m_stringPullResult = result;
    m_gateDefinitions = definitions;
    m_lastPosition = Vec3f();
    m_state = State_Initialized;
}

void GateDefinitionComputer::Release() {
    m_gateDefinitions = nullptr;
    Forget();
    m_turn.ClearAndRelease();
}

void GateDefinitionComputer::SetSamplingAngleFromDegrees(float degrees) {
    if (!std::isfinite(degrees) || !(degrees > 0.0f)) degrees = 30.0f;
    m_samplingAngle = degrees * 0.017453292f;
}

void GateDefinitionComputer::Forget() {
    m_lastTriangle.Invalidate();
    m_lastPosition = Vec3f();
}

void GateDefinitionComputer::ComputeTurnDefinitions(const Bubble &bubble, const TangentEdge &in,
                                                    const TangentEdge &out,
                                                    Array<GateDefinition> &defs) const {
    defs.Clear();
    const bool left = bubble.m_rotationDirection == CounterClockwise;
    const float theta =
        left ? GetAngle2d(in.m_direction, out.m_direction) : GetAngle2d(out.m_direction, in.m_direction);
    // A taut string turns less than three quarters round one bubble: more is a slight turn the
    // other way, as between two nearly nested bubbles, and its arc would sweep through the obstacle.
    if (theta == 0.0f || theta > 4.712389f) return;

    const float m = m_minTurnRadius;
    const float R = bubble.m_radius < 0.01f ? m : bubble.m_radius;
    // The factor is 2/pi, so k counts quarter turns, rounded up. A turn of 120 degrees gives 1.33
    // and so 2 pieces of 60; with sampling at 30 degrees, each has 2 steps.
    const u32 k = u32(std::ceil(theta * 0.63661975f));
    const float phi = theta / float(k);
    float steps = std::ceil(phi / m_samplingAngle);
    steps = steps < 1.0f ? 1.0f : steps > float(MaxStepsPerPiece) ? float(MaxStepsPerPiece) : steps;
    const u32 j = u32(steps);
    const float sign = left ? 1.0f : -1.0f;
    const float sigma = sign * phi / float(j);
    const Vec3f &c = bubble.m_center;
    // The radius towards the incoming edge's contact; a point bubble takes it from the edge.
    Vec2f u{in.m_end.x - c.x, in.m_end.y - c.y};
    if (u.GetNormalized(u) < 1e-6f)
        u = left ? Vec2f{in.m_direction.y, -in.m_direction.x} : Vec2f{-in.m_direction.y, in.m_direction.x};
    // The centre of a left turn lies on the path's left, so the outward radius points right and
    // must be reversed.
    const auto leftOf = [left](const Vec2f &e) { return left ? Vec2f{-e.x, -e.y} : e; };
    const u32 smallType = left ? GateType_SmallLeftTurn : GateType_SmallRightTurn;
    const u32 startType = left ? GateType_LeftTurnStart : GateType_RightTurnStart;
    const u32 intermType = left ? GateType_LeftTurnInterm : GateType_RightTurnInterm;
    const u32 endType = left ? GateType_LeftTurnEnd : GateType_RightTurnEnd;

    if (theta < 0.5f * m_samplingAngle) {
        // One definition where the two tangent lines meet.
        const Vec2f v = Rotate(u, 0.5f * sign * theta);
        // The tangents at both contacts meet on the bisector, at the radius divided by the cosine
        // of half the angle.
        const float along = 1.0f / std::cos(0.5f * theta);
        const Vec3f p = Offset(c, v, R * along);
        defs.PushBack({smallType, p, bubble.m_radius >= 2.0f * m ? Offset(c, v, m * along) : p, leftOf(v)});
        return;
    }
    Vec2f e = u;
    if (bubble.m_radius < 2.0f * m) {
        // A small bubble: the first piece of the turn, on its circle.
        for (u32 i = 0; i <= j; ++i, e = Rotate(e, sigma)) {
            const Vec3f p = Offset(c, e, R);
            defs.PushBack({smallType, p, p, leftOf(e)});
        }
        return;
    }
    Vec2f w = Rotate(u, 0.5f * sign * phi);
    // The pivot is the corner where the tangents of a circle of radius m meet. For a left quarter
    // turn about (0,0) with R = 3, m = 1 and u = (1,0), it is (1,1), and the gates run from (3,1)
    // to (1,3) at distance 2 from it. As phi is at most a quarter turn, the cosine stays well
    // above zero.
    const float q = m / std::cos(0.5f * phi);
    for (u32 piece = 0; piece < k; ++piece, w = Rotate(w, sign * phi)) {
        const Vec3f pivot = Offset(c, w, q);
        for (u32 i = 0; i < j; ++i, e = Rotate(e, sigma))
            defs.PushBack({i == 0 ? startType : intermType, Offset(pivot, e, R - m), pivot, leftOf(e)});
        // Each piece has j + 1 definitions. e is not turned after the End, so the next piece
        // starts in the same direction about its own pivot, and a straight stretch joins the two.
        defs.PushBack({endType, Offset(pivot, e, R - m), pivot, leftOf(e)});
    }
}

} // namespace Ostra
