/*
 * Owns the attribute groups and keeps them in step with a debug server. Groups are placed in
 * global heap memory and kept as pointers in creation order; lookups scan that list by name.
 * SendAll is the regular path: it sends a definition until one send succeeds, then only values,
 * and MarkAllUndescribed starts this over.
 */
#include "wendralruntime/world/attributesmanager.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/attributegroupblobs.h"

#include <cstring>
#include <new>

namespace Ostra {

namespace {
// Groups live in the global heap, as the world's other parts.
void DestroyAttributeGroup(AttributeGroup *group) {
    // Counterpart of the placement new in Create: the destructor is called by hand, then the
    // memory returns to the heap it came from.
    group->~AttributeGroup();
    MemoryHeap::GetGlobalHeap()->Free(group);
}
} // namespace

AttributeGroup *AttributesManager::Find(const char *name) const {
    for (AttributeGroup *group : m_groups)
        if (std::strcmp(group->GetName().CStr(), name) == 0) return group;
    return nullptr;
}

// Does not look for an existing group of that name. With duplicates, Find returns the oldest;
// FindOrCreate avoids making them.
AttributeGroup *AttributesManager::Create(const char *name) {
    void *memory = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(AttributeGroup));
    if (!memory) return nullptr;
    AttributeGroup *group = new (memory) AttributeGroup(name);
    // Without a place in the list nobody would own the group, so it is destroyed again.
    if (!m_groups.PushBack(group)) {
        DestroyAttributeGroup(group);
        return nullptr;
    }
    return group;
}

AttributeGroup *AttributesManager::FindOrCreate(const char *name) {
    if (AttributeGroup *group = Find(name)) return group;
    return Create(name);
}

void AttributesManager::Remove(const char *name, VisualDebugServer *server) {
    for (uptr i = 0; i < m_groups.GetSize(); ++i) {
        if (std::strcmp(m_groups[i]->GetName().CStr(), name) != 0) continue;
        if (server) {
            // The notice goes out before the group is destroyed. The name is not read after that
            // point, so it may be the group's own name string.
            AttributeGroupRemovalBlobBuilder removal(name);
            server->BuildAndSend(removal);
        }
        DestroyAttributeGroup(m_groups[i]);
        // Shifts the later groups down by one to keep creation order: removing A from A, B, C
        // leaves B, C.
        for (uptr k = i + 1; k < m_groups.GetSize(); ++k)
            m_groups[k - 1] = m_groups[k];
        m_groups.PopBack();
        if (m_groups.IsEmpty()) m_groups.ClearAndRelease();
        return;
    }
}

void AttributesManager::MarkAllUndescribed() {
    for (AttributeGroup *group : m_groups)
        group->m_described = false;
}

void AttributesManager::SendAll(VisualDebugServer *server) {
    if (!server || !server->IsConnected()) return;
    for (AttributeGroup *group : m_groups) {
        // A failed send leaves the flag false, so the definition is tried again on the next call.
        // It goes first because it explains the values.
        if (!group->m_described) group->m_described = group->SendDescription(server);
        group->SendValues(server);
    }
}

// Destroys the groups without telling a server, unlike Remove. The manager can be filled again
// afterwards.
void AttributesManager::Clear() {
    for (AttributeGroup *group : m_groups)
        DestroyAttributeGroup(group);
    m_groups.ClearAndRelease();
}

} // namespace Ostra
