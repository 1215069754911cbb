#pragma once

#include "wendralruntime/channel/bubble.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class DisplayListScope;

// A ray from the centre of one bubble of a bubble chain: counter-clockwise bubbles form the left
// border and clockwise ones the right, each from a start bubble to an end bubble. The result names
// the border segment the ray meets first.
struct BubbleRayCastQuery {
    enum Result : i32 {
        Error = 0,        // bad origin or zero direction, or a chain without its start and end
        Outside = 1,      // the ray leaves the channel at the origin
        SameSide = 2,     // it meets the origin's own border, between the two indices
        OppositeSide = 3, // it meets the other border (equal indices: exactly through that bubble)
        StartReached = 4,
        EndReached = 5,
    };
    static const char *GetResultName(i32 result);

    u32 m_bubbleIdx = 0;
    Vec2f m_direction;
    u32 m_firstIdx = ~0u;
    u32 m_secondIdx = ~0u;
    i32 m_result = Error;
};

void CastRayInBubbleChain(const Array<Bubble> &bubbles, BubbleRayCastQuery &query);
void CastRayForward(const Array<Bubble> &bubbles, BubbleRayCastQuery &query, u32 origin, u32 left, u32 right);
void CastRayBackward(const Array<Bubble> &bubbles, BubbleRayCastQuery &query, u32 origin, u32 left,
                     u32 right);
// The ray passes exactly through the centre of target.
void CastRayTowardsBubble(const Array<Bubble> &bubbles, BubbleRayCastQuery &query, u32 origin, u32 target);

// True when the point is nearer to the bubble's centre than where the ray towards it leaves the chain.
bool IsPointVisibleFromBubble(const Array<Bubble> &bubbles, u32 bubbleIdx, const Vec2f &point);

// Appends the bubbles of one border (2 right, 3 left) after the start bubble that the ray along the
// direction grazes (within their radius) before it meets the chain.
void CollectBubblesAlongRay(const Array<Bubble> &bubbles, u32 startIdx, const Vec2f &direction, u32 border,
                            Array<u32> &indices, DisplayListScope *scope);

} // namespace Ostra
