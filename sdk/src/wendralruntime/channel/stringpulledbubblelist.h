#pragma once

#include "wendralruntime/channel/bubble.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

// The bubbles a pulled string wraps around, in path order, with their indices in the bubble array.
struct StringPulledBubbleList {
    Array<Bubble> m_bubbles;
    Array<u32> m_bubbleIndices;

    void Clear() {
        m_bubbles.Clear();
        m_bubbleIndices.Clear();
    }
    bool PushBack(const Bubble &bubble, u32 index) {
        return m_bubbles.PushBack(bubble) && m_bubbleIndices.PushBack(index);
    }
    uptr GetCount() const { return m_bubbleIndices.GetSize(); }
};

} // namespace Ostra
