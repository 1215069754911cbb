/*
 * Declares a waitable flag that threads block on directly through Wait, or through wait handlers
 * when built with multiWait.
 */
#pragma once

#include "wendralruntime/threads/mutex.h"
#include "wendralruntime/threads/waitcondition.h"

namespace Ostra {

// A set event releases every waiter until reset; a pulse releases exactly one.
class Event : public Waitable, public AcquireInterface {
public:
    explicit Event(bool setInitially = false, bool multiWait = false);

    void SetEvent();
    void ResetEvent();
    void PulseEvent();
    bool Wait(u32 delay);

    bool IsSignaled() override { return m_signaled; }
    AcquireInterface *GetAcquireInterface() override { return this; }
    bool CanAcquire() override { return IsSignaled(); }
    bool TryAcquire() override { return IsSignaled(); }
    bool TryAcquireCommit() override;

private:
    void Signal(bool pulse);

    // Written under m_mutex; atomic because IsSignaled reads it without the lock.
    std::atomic<bool> m_signaled;
    // Marks that m_signaled came from a pulse; the waiter that takes it clears both.
    bool m_pulsed = false;
    Mutex m_mutex{true, false};
    WaitCondition m_condition;
};

} // namespace Ostra
