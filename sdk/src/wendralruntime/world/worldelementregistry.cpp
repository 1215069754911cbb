/*
 * Maps ids to elements: a counter hands out the ids, and both visual-debug passes walk the same
 * table. The table holds plain pointers and no reference, so an element has to be removed before
 * it is destroyed.
 */
#include "wendralruntime/world/worldelementregistry.h"

#include "wendralruntime/world/worldelement.h"

namespace Ostra {

void WorldElementRegistry::Add(WorldElement *element) {
    const u32 id = NextId();
    element->SetRegistryIndex(id);
    m_elements.Insert(id, element);
}

void WorldElementRegistry::Remove(WorldElement *element) {
    // The index is the table key, so it is reset only after the entry is gone.
    m_elements.Remove(element->GetRegistryIndex());
    element->SetRegistryIndex(WorldElement::NoRegistryIndex);
}

WorldElement *WorldElementRegistry::Get(u32 id) const {
    WorldElement *const *found = m_elements.Find(id);
    return found ? *found : nullptr;
}

WorldElement *WorldElementRegistry::GetOfType(u32 id, u32 type) const {
    WorldElement *element = Get(id);
    return element && element->GetType() == type ? element : nullptr;
}

void WorldElementRegistry::ForceSendAllVisualDebug() {
    m_elements.ForEach([](const u32 &, WorldElement *&element) { element->ForceSendAllVisualDebug(); });
}

void WorldElementRegistry::SendVisualDebugElements(VisualDebugServer *server) {
    m_elements.ForEach([server](const u32 &, WorldElement *&element) { element->SendVisualDebug(server); });
}

} // namespace Ostra
