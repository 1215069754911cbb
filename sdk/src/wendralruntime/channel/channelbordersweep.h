#pragma once

#include "wendralruntime/channel/channelworkspace.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

// Smooths a monotone border profile (lateral values >= 0) so that it never rises faster than the
// slope allows and loses the small pockets a channel gate could not use. Works on its own copy.
class ChannelBorderSweep {
public:
    // Past this many pending steps the sweep stops, leaving a monotone list.
    static constexpr u32 MaxSteps = 1u << 16;

    ChannelBorderSweep(float slope, float cap, float minLength);
    ChannelBorderSweep(const ChannelBorderSweep &) = delete;
    ChannelBorderSweep &operator=(const ChannelBorderSweep &) = delete;

    // False for fewer than two points; two points are left as they are.
    bool Sweep(ChannelPointList &list);
    // The slope factor m of the direction (1, m) allowed at height y.
    float SlopeAt(float y) const;

    u32 m_maxSteps = MaxSteps;

private:
    using Node = ChannelPointList::Node;

    void CopyPoints(const ChannelPointList &from, ChannelPointList &to);
    // One step from n; dir +1 looks towards the end, -1 towards the start (in mirrored abscissas).
    void Step(Node *n, int dir);
    void FinishAtCrossing(Node *n, Node *f, const Vec2f &ray, const Vec2f &x, int dir);
    Node *LowestAngle(Node *n, int dir);
    void DeleteBetween(Node *a, Node *b, int dir);
    void InsertBefore(Node *before, Vec2f local, int dir);
    void Forget(Node *n);

    Node *Next(Node *n, int dir) const { return dir > 0 ? n->m_next : n->m_prev; }
    Node *Prev(Node *n, int dir) const { return dir > 0 ? n->m_prev : n->m_next; }
    Vec2f At(const Node *n, int dir) const { return {float(dir) * n->m_value.x, n->m_value.y}; }

    ChunkPool m_pool;
    ChannelPointList m_list;
    Array<Node *> m_pending;
    float m_slope;
    float m_firstX = 0.0f;
    float m_lastX = 0.0f;
    float m_maxY = 0.0f;
    float m_cap;
    float m_lookAhead;
};

} // namespace Ostra
