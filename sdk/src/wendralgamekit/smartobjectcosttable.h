#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

// The game's smart objects as bots may use them: a cost multiplier and whether they may be
// crossed, by smart object id. A least form that stores and answers; the game kit's full table
// replaces it.
class SmartObjectCostTable : public RefCountImpl {
public:
    struct Entry {
        i32 m_id = -1;
        float m_costMultiplier = 1.0f;
        bool m_traversable = true;
    };

    void SetCostMultiplier(i32 id, float multiplier) { Find(id).m_costMultiplier = multiplier; }
    void Allow(i32 id) { Find(id).m_traversable = true; }
    void Forbid(i32 id) { Find(id).m_traversable = false; }
    void Unset(i32 id) {
        for (uptr i = 0; i < m_entries.GetSize(); ++i) {
            if (m_entries[i].m_id != id) continue;
            m_entries[i] = m_entries.Back();
            m_entries.PopBack();
            return;
        }
    }
    // Null when the id has no entry.
    const Entry *Get(i32 id) const {
        for (const Entry &e : m_entries)
            if (e.m_id == id) return &e;
        return nullptr;
    }
    // An id without an entry is ignored, with a warning: bots may not cross it.
    bool CanTraverse(i32 id) const {
        const Entry *e = Get(id);
        if (!e) {
            OSTRA_LOG_WARNING("SmartObject with ID(%u) not found, it will be ignored", u32(id));
            return false;
        }
        return e->m_traversable;
    }

private:
    Entry &Find(i32 id) {
        for (Entry &e : m_entries)
            if (e.m_id == id) return e;
        Entry added;
        added.m_id = id;
        m_entries.PushBack(added);
        return m_entries.Back();
    }

    Array<Entry> m_entries;
};

} // namespace Ostra
