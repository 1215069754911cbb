/*
 * Keeps one announced arrival per bot in step with its path and turns arrival counts into path
 * costs. Each update stores the bot's position and speed, looks along the path for the next smart
 * object and moves the arrival there. The registered key and the snapshot it was made with belong
 * together, since the entry finds the bucket to decrement from that snapshot. Costs use m_current,
 * which UpdateLogic refreshes.
 */
#include "wendralgamekit/gamekitcrowddispersion.h"

#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/bot.h"

#include <cmath>

namespace Ostra {

namespace {

bool SameNavTag(const NavTag *a, const NavTag *b) {
    if (!a || !b) return a == b;
    return a->IsEqual(*b);
}

} // namespace

SmartObjectKey CrowdDispersionLogic::FindNextSmartObject(const Bot &bot, float &walkedSq) const {
    walkedSq = 0.0f;
    PositionOnLivePath at = bot.m_progressOnPath;
    const Vec3f start = at.GetPositionOnPath().GetPosition();
    const float lookAheadSq = m_lookAheadDistance * m_lookAheadDistance;
    while (!at.IsOnUpperBound() && walkedSq < lookAheadSq) {
        const NavTag *tag = at.GetNavTagOfNextInterval();
        const SmartObjectKey key = SmartObjectKey::FromNavTag(tag);
        if (key.IsValid()) return key;
        const u32 before = at.GetEventListIndex();
        const OnEventListStatus statusBefore = at.GetOnEventListStatus();
        // Skips the events inside the same tag, so that the next outer pass looks at a different
        // tag or stops at the path's end.
        do {
            at.MoveForwardToNextEvent();
        } while (!at.IsOnUpperBound() && SameNavTag(at.GetNavTagOfNextInterval(), tag));
        const Vec3f &p = at.GetPositionOnPath().GetPosition();
        // Straight-line distance from the start, not path length, so a path that bends back can
        // lower it again.
        walkedSq = (p.x - start.x) * (p.x - start.x) + (p.y - start.y) * (p.y - start.y);
        // A step that changed neither event index nor status has to end the search, or the outer
        // loop would repeat without end.
        if (std::fabs(p.z - start.z) > m_lookAheadDistance ||
            (at.GetEventListIndex() == before && at.GetOnEventListStatus() == statusBefore))
            break;
    }
    return SmartObjectKey();
}

bool CrowdDispersionLogic::InHistory(const SmartObjectKey &key) const {
    for (const SmartObjectKey &k : m_history)
        if (k == key) return true;
    return false;
}

void CrowdDispersionLogic::Unregister() {
    if (!m_registeredKey.IsValid()) return;
    if (CrowdDispersionEntry *entry = m_registry ? m_registry->Find(m_registeredKey) : nullptr)
        entry->RemoveArrival(m_registered);
    m_committed = 0;
    m_history.PushBack(m_registeredKey);
    m_registeredKey = SmartObjectKey();
    m_registered.Clear();
}

u32 CrowdDispersionLogic::UpdateLogic(const Bot &bot) {
    m_current.m_position = bot.m_position;
    m_current.m_speed = bot.GetMaxDesiredLinearSpeed();
    if (bot.m_progressOnPathStatus != ProgressOnPathStatus_Computed &&
        bot.m_progressOnPathStatus != ProgressOnPathStatus_AtEndOfLivePath) {
        Unregister();
        return Nothing;
    }
    float walkedSq = 0.0f;
    const SmartObjectKey key = FindNextSmartObject(bot, walkedSq);
    // A committed bot holds its registration until another key, or none, comes next; then the
    // history goes too, so objects let go earlier no longer count against a new choice.
    if (m_committed) {
        if (key == m_registeredKey) return Nothing;
        Reset();
    }
    if (!key.IsValid()) return Nothing;
    if (!(key == m_registeredKey)) {
        Unregister();
        if (CrowdDispersionEntry *entry = m_registry ? m_registry->Find(key) : nullptr) {
            m_registeredKey = key;
            m_registered = m_current;
            entry->AddArrival(m_registered);
        }
    }
    if (!m_registeredKey.IsValid() || m_committed) return Nothing;
    if (walkedSq <= m_commitDistance * m_commitDistance) {
        m_committed = 1;
        return Committed;
    }
    const CrowdDispersionEntry *entry = m_registry->Find(key);
    if (!entry) return Nothing;
    const u32 bucket = entry->GetBucketIndex(m_registered);
    // The count includes this bot: with capacity 3, a bucket of 3 is still accepted and a bucket
    // of 4 is crowded.
    if (bucket == 0xFFFFFFFF || entry->GetBucket(bucket) <= entry->m_capacity) return Nothing;
    if (InHistory(key)) return Nothing;
    Unregister();
    return Crowded;
}

bool CrowdDispersionLogic::GetNavTagCost(const NavTag &tag, float *cost) const {
    const SmartObjectKey key = SmartObjectKey::FromNavTag(&tag);
    if (!cost || !key.IsValid() || !m_registry) return true;
    const CrowdDispersionEntry *entry = m_registry->Find(key);
    if (!entry) return true;
    *cost += entry->GetCostForBot(m_current);
    // The key let go last is left out of the surcharge unless it also occurs earlier. With history
    // A, B and speed 1.5, A costs 4.5 more and B nothing extra.
    const uptr n = m_history.GetSize();
    if (n > 1)
        for (uptr i = 0; i + 1 < n; ++i)
            if (m_history[i] == key) {
                *cost += 3.0f * m_current.m_speed;
                break;
            }
    return true;
}

void CrowdDispersionLogic::DisplayCosts(DisplayListScope &list) const {
    if (!m_registry) return;
    m_registry->ForEach([&](const CrowdDispersionEntry &entry) {
        list.PushTextFormat(Vec3f{entry.m_position.x, entry.m_position.y, 10.0f}, VisualColor(255, 0, 0, 255),
                            "%.3f", double(entry.GetCostForBot(m_current)));
    });
}

} // namespace Ostra
