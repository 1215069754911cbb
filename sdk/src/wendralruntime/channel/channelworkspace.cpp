/*
 * Sets up the node pool behind the two scratch point lists and, on release, empties them before
 * its chunks go.
 */
#include "wendralruntime/channel/channelworkspace.h"

namespace Ostra {

ChannelWorkspace::ChannelWorkspace() : m_pool(NodeSize), m_left(m_pool), m_right(m_pool) {
    m_pool.SetChunkSizeInBytes(ChunkBytes);
}

void ChannelWorkspace::Release() {
    m_left.Clear();
    m_right.Clear();
    m_pool.Clear();
    m_left.Clear();
    m_right.Clear();
}

} // namespace Ostra
