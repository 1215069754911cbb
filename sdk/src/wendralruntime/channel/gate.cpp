/*
 * Turns a numeric gate type into a fixed text, with separate messages for numbers that name no
 * type.
 */
#include "wendralruntime/channel/gate.h"

namespace Ostra {

const char *GetGateTypeName(u32 type) {
    // Indexed by the enum value, so the order must follow GateType: 3 gives "SmallLeftTurn". A
    // type added to the enum without a text here would leave a null pointer in the table, and that
    // null would be returned as the name.
    static const char *const names[GateType_Count] = {"Undef",
                                                      "Start",
                                                      "End",
                                                      "SmallLeftTurn",
                                                      "LeftTurnStart",
                                                      "LeftTurnInterm",
                                                      "LeftTurnEnd",
                                                      "SmallRightTurn",
                                                      "RightTurnStart",
                                                      "RightTurnInterm",
                                                      "RightTurnEnd",
                                                      "WidthAdjustment",
                                                      "ClampingAdjustment"};
    if (type < GateType_Count) return names[type];
    if (type == GateType_Count) return "!!! wrong gate type : GATE_TYPE_COUNT !!!";
    return "!!! wrong gate type : over GATE_TYPE_COUNT !!!";
}

} // namespace Ostra
