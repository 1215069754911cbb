/*
 * Fills the two blob roots from the values their builders were given, and only while the builder
 * is writing.
 */
#include "wendralruntime/world/worldelementblobs.h"

namespace Ostra {

void LodMaxBlobBuilder::DoBuild() {
    if (!IsWriting()) return;
    GetRoot()->m_worldElementId = m_elementId;
    GetRoot()->m_position = m_position;
}

void VisualDebugDataRemovalBlobBuilder::DoBuild() {
    if (!IsWriting()) return;
    GetRoot()->m_worldElementId = m_elementId;
    GetRoot()->m_blobTypeId = m_blobTypeId;
}

} // namespace Ostra
