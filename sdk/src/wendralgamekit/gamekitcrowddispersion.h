#pragma once

#include "wendralgamekit/gamekitcrowddispersionregistry.h"

namespace Ostra {

class Bot;
class DisplayListScope;

// A bot's part in crowd dispersion: it announces the bot's arrival at the next registered smart
// object on its path, asks for a new path when that arrival bucket is over capacity, and adds the
// expected crowding to NavTag costs. Smart objects it let go since its destination changed stay in
// its history, so that it does not swing back and forth between two of them.
class CrowdDispersionLogic : public RefCountImpl {
public:
    enum UpdateResult : u32 { Nothing = 0, Crowded = 1, Committed = 2 };

    CrowdDispersionLogic(CrowdDispersionRegistry *registry, float lookAheadDistance, float commitDistance)
        : m_registry(registry), m_lookAheadDistance(lookAheadDistance), m_commitDistance(commitDistance) {}
    ~CrowdDispersionLogic() override { Unregister(); }

    u32 UpdateLogic(const Bot &bot);
    void Unregister();
    void Reset() {
        Unregister();
        m_history.Clear();
    }
    // Always true: crowding only adds to the cost.
    bool GetNavTagCost(const NavTag &tag, float *cost) const;
    void Commit() { m_committed = 1; }
    // Each registered smart object's cost for this bot, as red text above it.
    void DisplayCosts(DisplayListScope &list) const;

    const SmartObjectKey &GetRegisteredKey() const { return m_registeredKey; }
    const Array<SmartObjectKey> &GetHistory() const { return m_history; }
    BotArrivalInfo m_current;

private:
    // The first smart object key within the look-ahead distance along the bot's path, with the
    // squared horizontal distance walked to reach it; an invalid key when none.
    SmartObjectKey FindNextSmartObject(const Bot &bot, float &walkedSq) const;
    bool InHistory(const SmartObjectKey &key) const;

    Ptr<CrowdDispersionRegistry> m_registry;
    float m_lookAheadDistance;
    float m_commitDistance;
    BotArrivalInfo m_registered;
    SmartObjectKey m_registeredKey;
    u8 m_committed = 0;
    Array<SmartObjectKey> m_history;
};

} // namespace Ostra
