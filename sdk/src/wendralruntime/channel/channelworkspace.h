#pragma once

#include "wendralruntime/containers/poollist.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

using ChannelPointList = PoolList<Vec2f>;

// The straight piece of path a channel computation is working on.
struct ChannelPieceDescription {
    float m_distance = 0.0f;
    Vec3f m_start;
    Vec2f m_direction;
    float m_length = 0.0f;
    u32 m_extra = 0;
};

// Scratch state of the channel computation: two sorted point lists drawing on one node pool whose
// chunks survive between pieces, so the per-point work allocates nothing once warm.
class ChannelWorkspace {
public:
    static constexpr u32 NodeSize = 32;
    static constexpr u32 ChunkBytes = 8192;
    static constexpr u32 AllocTag = 138;

    ChannelWorkspace();
    ChannelWorkspace(const ChannelWorkspace &) = delete;
    ChannelWorkspace &operator=(const ChannelWorkspace &) = delete;
    ~ChannelWorkspace() { Release(); }

    // Clears both lists, frees the chunks (warning for each chunk still holding nodes) and
    // clears the lists again.
    void Release();

    void *m_ownerData = nullptr;
    // The pool is declared first so that it outlives the lists that draw on it.
    ChunkPool m_pool;
    ChannelPointList m_left;
    ChannelPointList m_right;
    ChannelPieceDescription m_piece;
};

static_assert(sizeof(ChannelPointList::Node) == ChannelWorkspace::NodeSize);

} // namespace Ostra
