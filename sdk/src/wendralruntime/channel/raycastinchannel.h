#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class Channel;

enum RayCastInChannelResult : u32 {
    RayCastInChannel_NotInitialized = 0,
    RayCastInChannel_NotComputed = 1,
    RayCastInChannel_Arrived = 2,
    RayCastInChannel_CollisionStartExtremity = 3,
    RayCastInChannel_CollisionEndExtremity = 4,
    RayCastInChannel_CollisionLeftBorder = 5,
    RayCastInChannel_CollisionRightBorder = 6,
    RayCastInChannel_StartOutsideSection = 7,
    RayCastInChannel_InvalidStartSection = 8,
    RayCastInChannel_InvalidChannel = 9,
};

// Moves a point along a straight displacement inside a channel; only the channel's borders and its two
// extremity polylines stop it, the navigation mesh is never read. All tests are in x, y.
class RayCastInChannel {
public:
    void Clear();
    void Initialize(const Vec2f &startPos, const Channel *channel, u32 startSectionIdx, const Vec2f &maxMove);
    void Compute();

    // The start may sit one section off its given one; the index is then corrected.
    bool ValidateStart();
    // The final step inside the arrival section: against its side borders.
    void ComputeBorderCollision();
    void CastForward();
    void CastBackward();

    const Channel *m_channel = nullptr;
    Vec2f m_startPos;
    u32 m_startSectionIdx = 0;
    Vec2f m_maxMove;
    Vec2f m_arrivalPos;
    u32 m_arrivalSectionIdx = ~0u;
    u32 m_result = RayCastInChannel_NotInitialized;

private:
    // Clips start -> arrival against an extremity polyline; true on a hit.
    bool ClipAgainstPolyline(bool endPolyline);
};

} // namespace Ostra
