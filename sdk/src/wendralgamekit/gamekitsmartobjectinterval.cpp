/*
 * Steps a copy of the bot's path position from event to event to find the first smart-object
 * stretch ahead and its two ends, so the bot itself stays unchanged. Once an entrance is found,
 * the walk goes on until the NavTag changes or the path ends. The interval is written only after a
 * find, and a false result leaves it as it was.
 */
#include "wendralgamekit/gamekitsmartobjectinterval.h"

#include "wendralruntime/world/bot.h"

#include <cmath>

namespace Ostra {

namespace {

bool IsSmartObject(const NavTag &tag) {
    return tag.m_words.GetCount() >= 2 && tag.m_words.GetValues()[1] != 0xFFFFFFFF;
}

// A null tag equals only another null, so an untagged interval also ends a stretch.
bool SameIntervalNavTag(const NavTag *a, const NavTag *b) {
    if (!a || !b) return a == b;
    return a->IsEqual(*b);
}

float IntervalDistance(const Vec3f &a, const Vec3f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

bool GetCurrentOrNextSmartObjectInterval(const Bot &bot, SmartObjectInterval &interval, float maxDistance) {
    if (bot.m_progressOnPathStatus != ProgressOnPathStatus_Computed &&
        bot.m_progressOnPathStatus != ProgressOnPathStatus_AtEndOfLivePath)
        return false;
    PositionOnLivePath at = bot.m_progressOnPath;
    Vec3f p = at.GetPositionOnPath().GetPosition();
    float walked = 0.0f;
    u32 steps = 0;
    const NavTag *found = nullptr;
    while (!at.IsOnUpperBound()) {
        const NavTag *tag = at.GetNavTagOfNextInterval();
        const u32 before = at.GetEventListIndex();
        const OnEventListStatus statusBefore = at.GetOnEventListStatus();
        at.MoveForwardToNextEvent();
        if (at.GetEventListIndex() == before && at.GetOnEventListStatus() == statusBefore) break; // stuck
        const Vec3f n = at.GetPositionOnPath().GetPosition();
        if (!found && tag) {
            if (IsSmartObject(*tag)) {
                interval.m_navTag.FromNavTagBlob(*tag);
                interval.m_entrance = p;
                interval.m_startsAtBot = steps == 0;
                interval.m_endsAtPathEnd = 0;
                found = tag;
            } else {
                walked += IntervalDistance(p, n);
                // Tested after the interval is added: lengths 4 and 6 with a maxDistance of 10
                // reach the limit exactly and give up.
                if (walked >= maxDistance) return false;
            }
        }
        // p has not moved on yet, so it is still the start of the differing interval and thus the
        // exit.
        if (found && !SameIntervalNavTag(tag, found)) {
            interval.m_exit = p;
            return true;
        }
        p = n;
        ++steps;
    }
    if (!found) return false;
    // The path ends inside the smart object's stretch.
    interval.m_endsAtPathEnd = 1;
    interval.m_exit = p;
    return true;
}

} // namespace Ostra
