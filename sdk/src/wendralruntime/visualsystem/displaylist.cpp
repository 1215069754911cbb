/*
 * Holds the parameter count of each shape kind and the reset of a pooled list.
 */
#include "wendralruntime/visualsystem/displaylist.h"

namespace Ostra {

u32 GetDisplayShapeParameterCount(u32 kind) {
    // Indexed by DisplayShapeType, so a kind added to the enum needs its count at the same
    // position here.
    static constexpr u8 counts[DisplayShape_Count] = {7, 9,  6, 7, 12, 7,  4, 7, 7, 9, 9, 7, 7,  7, 7,
                                                      5, 18, 5, 4, 5,  12, 6, 6, 9, 7, 8, 8, 21, 8};
    return kind < DisplayShape_Count ? counts[kind] : 0;
}

void DisplayList::Reset() {
    m_scope = nullptr;
    m_texts.ClearAndRelease();
    m_shapes.ClearAndRelease();
    m_name[0] = '\0';
    m_group[0] = '\0';
    m_worldElementId = 0xFFFFFFFFu;
    m_listId = -1;
    m_firstVisibilityFlag = 1;
    m_secondVisibilityFlag = 1;
    m_persistent = 0;
}

} // namespace Ostra
