#include "wendralruntime/pathfollower/avoidanceworkspace.h"

#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/botconfig.h"

namespace Ostra {

using namespace Avoid2d;

namespace {

constexpr VisualColor LightGreen{144, 238, 144, 255};
constexpr VisualColor DarkRed{139, 0, 0, 255};

void Draw(DisplayListScope &scope, const AvoidanceCollider &c, float altitude,
          const VisualColor &circleColor) {
    const Vec3f at{c.m_position.x, c.m_position.y, altitude};
    scope.PushCircle(at, c.m_radius, 36, VisualShapeColor{circleColor, circleColor});
    const Vec3f to{c.m_position.x + c.m_velocity.x, c.m_position.y + c.m_velocity.y, altitude};
    scope.PushArrow(at, to, 0.02f, VisualShapeColor{LightGreen, LightGreen}, 3.0f, 0.33f);
}

// Appends as PushBackBy16 does, writing the record field by field into its slot: a caller's fresh
// record copied whole is read back by a wide load across its narrow stores, which stalls.
bool PushFields(Array<AvoidanceCollider> &array, const AvoidanceCollider &c, float radius) {
    const uptr size = array.GetSize();
    if (size == array.GetCapacity() && !array.Reserve(AvoidanceCapacityFor(size + 1))) return false;
    if (!array.Resize(size + 1)) return false;
    AvoidanceCollider &slot = array.Back();
    slot.m_position.x = c.m_position.x;
    slot.m_position.y = c.m_position.y;
    slot.m_velocity.x = c.m_velocity.x;
    slot.m_velocity.y = c.m_velocity.y;
    slot.m_radius = radius;
    slot.m_useForContact = c.m_useForContact;
    slot.m_isAvoidingBot = c.m_isAvoidingBot;
    return true;
}

bool IsAtBot(const AvoidanceCollider &c, const AvoidanceCollider &bot) {
    return c.m_position.x == bot.m_position.x && c.m_position.y == bot.m_position.y;
}

} // namespace

void AvoidanceWorkspace::Setup(const AvoidanceCollider &bot, float altitude) {
    m_bot = bot;
    m_botAltitude = altitude;
    m_colliders.Clear();
    m_distantColliders.Clear();
    m_outOfMemory = false;
    m_scoreTerms.m_valid = false;
}

bool AvoidanceWorkspace::AddCollider(const AvoidanceConfig &config, const AvoidanceCollider &collider) {
    const Vec2f toCollider = Sub(collider.m_position, m_bot.m_position);
    // An avoiding bot behind us (the cosine of its bearing below -0.1) steers for both of us; the
    // cosine is compared squared, without normalising either vector.
    if (collider.m_isAvoidingBot) {
        const float d = Dot(m_bot.m_velocity, toCollider);
        if (d < 0.0f && d * d > 0.01f * SquareLength(m_bot.m_velocity) * SquareLength(toCollider))
            return true;
    }
    const float t = config.m_minimalTimeToCollision;
    const float k = ComputeSeparationRatio(m_bot, collider);
    if (k > t * t) {
        PushFields(m_distantColliders, collider, collider.m_radius); // display only: a refusal loses nothing
        return true;
    }
    if (IsAtBot(collider, m_bot)) return true;
    float radius = collider.m_radius;
    if (k > t * t * 0.25f) {
        // Far in time: the collider counts smaller, the farther the smaller.
        float f = 1.0f - 0.5f * k / (t * t);
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        radius *= f;
    }
    m_scoreTerms.m_valid = false;
    if (PushFields(m_colliders, collider, radius)) return false;
    m_outOfMemory = true;
    return true;
}

void AvoidanceWorkspace::Display(DisplayListScope &scope) const {
    Draw(scope, m_bot, m_botAltitude, LightGreen);
    for (const AvoidanceCollider &c : m_colliders)
        Draw(scope, c, m_botAltitude, DarkRed);
}

} // namespace Ostra
