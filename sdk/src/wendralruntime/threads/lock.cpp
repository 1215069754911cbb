/*
 * Creates a Lock's critical section on construction and deletes it on destruction.
 */
#include "wendralruntime/threads/lock.h"

namespace Ostra {

Lock::Lock(u32) {
    Os::InitCriticalSection(m_cs);
}

Lock::~Lock() {
    Os::DeleteCriticalSection(m_cs);
}

} // namespace Ostra
