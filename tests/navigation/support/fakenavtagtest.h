// A NavTag test for traverse-logic tests, driven by the first word of the NavTag: Refused refuses,
// Negative answers a multiplier of -1, any other word from 1 up is the multiplier. A NavTag
// without words (or none) passes and leaves the multiplier alone.
#pragma once

#include "wendralgamekit/gametraverselogic.h"

namespace navtest {

struct FakeNavTagTest {
    static constexpr Ostra::u32 Refused = 1000;
    static constexpr Ostra::u32 Negative = 1001;

    static bool CanTraverseNavTag(Ostra::GameTraverseLogicUserData *, const Ostra::NavTag *navTag,
                                  float *costMultiplier) {
        if (!navTag || navTag->m_words.GetCount() == 0) return true;
        const Ostra::u32 word = navTag->m_words.GetValues()[0];
        if (word == Refused) return false;
        if (costMultiplier && word == Negative)
            *costMultiplier = -1.0f;
        else if (costMultiplier && word >= 1)
            *costMultiplier = float(word);
        return true;
    }
};

} // namespace navtest
