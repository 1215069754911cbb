#pragma once

#include "wendralruntime/world/attributegroup.h"

namespace Ostra {

// The statistic groups of a world or a server, in creation order; owns them.
class AttributesManager {
public:
    AttributesManager() = default;
    AttributesManager(const AttributesManager &) = delete;
    AttributesManager &operator=(const AttributesManager &) = delete;
    ~AttributesManager() { Clear(); }

    // Exact name comparison; null when absent.
    AttributeGroup *Find(const char *name) const;
    // A new empty group, appended; null when out of memory.
    AttributeGroup *Create(const char *name);
    AttributeGroup *FindOrCreate(const char *name);
    // Tells the viewer the group is gone (when a server is given), then destroys it; nothing for
    // an unknown name.
    void Remove(const char *name, VisualDebugServer *server);
    // A new viewer needs every definition again.
    void MarkAllUndescribed();
    // Only to a connected server: each group's definition when not yet sent, then its values.
    void SendAll(VisualDebugServer *server);
    void Clear();

    AttributeGroup *FindGroup(const char *name) const { return Find(name); }
    AttributeGroup *CreateGroup(const char *name) { return Create(name); }
    AttributeGroup *FindOrCreateGroup(const char *name) { return FindOrCreate(name); }
    void RegisterServer(VisualDebugServer *) { MarkAllUndescribed(); }
    void SendGroups(VisualDebugServer *server) { SendAll(server); }

    u32 GetGroupCount() const { return u32(m_groups.GetSize()); }
    AttributeGroup *GetGroup(u32 i) const { return m_groups[i]; }
    uptr GetCapacity() const { return m_groups.GetCapacity(); }

private:
    Array<AttributeGroup *> m_groups;
};

using AttributeGroupRegistry = AttributesManager;

} // namespace Ostra
