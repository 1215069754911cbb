/*
 * Stores the gate definitions of a channel and draws them for visual debugging. Appending also
 * compares the new path position with the last stored one, but only while a display manager is
 * set, and the outcome never changes what is stored. Drawing makes one pass over the definitions
 * per list, so that each kind of shape gets a named list of its own.
 */
#include "wendralruntime/channel/gatedefinitionarray.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cstdio>

namespace Ostra {

namespace {

// The values index both ListNames and the flags in IsShown, so the three orders must change
// together.
enum DefinitionList : u32 { List_Nodes, List_Edges, List_TurnPos, List_LeftDirs, List_Count };

const char *const ListNames[List_Count] = {"Nodes", "Edges", "TurnPos", "LeftDirs"};

bool IsShown(const GateDefinitionDisplayConfig &config, u32 list) {
    const bool shown[List_Count] = {config.m_showNodes, config.m_showEdges, config.m_showTurnPos,
                                    config.m_showLeftDirs};
    return shown[list];
}

VisualShapeColor Filled(const VisualColor &color) {
    return {color, color};
}

} // namespace

bool GateDefinitionArray::PushBack(const GateDefinition &definition) {
    // The emptiness test protects the index below: with no element, size - 1 would wrap round.
    if (m_displayListManager && !m_definitions.IsEmpty()) {
        const Vec3f &last = m_definitions[m_definitions.GetSize() - 1].m_pathPos;
        const Vec3f &p = definition.m_pathPos;
        // Exact comparison on all three coordinates: positions that differ by a rounding error, or
        // only in altitude, give no warning.
        if (p.x == last.x && p.y == last.y && p.z == last.z) {
            DisplayListScope list(m_displayListManager, true);
            list.SetNameAndGroup("GateDefinition", "ChannelComputer");
            const VisualColor red(255, 0, 0);
            list.PushPoint(p, 0.1f, Filled(red));
            list.PushTextFormat(
                p, red,
                "The GateDefinition to push back has the same path position [%.2f, %.2f, %.2f] "
                "than the previous GateDefinition. Crash may further occur.",
                double(p.x), double(p.y), double(p.z));
        }
    }
    return m_definitions.PushBack(definition);
}

void GateDefinitionArray::Display(DisplayListManager *manager, const GateDefinitionDisplayConfig &config,
                                  const char *prefix, const char *group, u32 elementId) const {
    const u32 n = GetCount();
    for (u32 l = 0; l < List_Count; ++l) {
        // A list that is switched off, or has no definitions to show, is not opened, and the pass
        // is skipped.
        DisplayListScope list(manager, IsShown(config, l) && n > 0);
        if (!list.IsOpen()) continue;
        char name[DisplayList::NameCapacity];
        // The tests run left to right, so a null prefix is not read and an empty one is not read
        // past its terminator. A prefix of one character counts as none. Names too long for the
        // buffer are cut by snprintf.
        if (prefix && prefix[0] && prefix[1])
            snprintf(name, sizeof(name), "%s - %s", prefix, ListNames[l]);
        else
            snprintf(name, sizeof(name), "%s", ListNames[l]);
        list.SetNameGroupAndElement(name, group, elementId);
        for (u32 i = 0; i < n; ++i) {
            const GateDefinition &d = m_definitions[i];
            switch (l) {
            case List_Nodes:
                list.PushCircle(d.m_pathPos, config.m_nodeRadius, 12, Filled(config.m_nodeColor));
                break;
            case List_Edges:
                // Each definition draws the edge that leads to it, so the first has none and n
                // definitions give n - 1 lines.
                if (i > 0) list.PushLine(m_definitions[i - 1].m_pathPos, d.m_pathPos, config.m_edgeColor);
                break;
            case List_TurnPos:
                // Other types have their pivot on the path position, where the line would have no
                // length.
                if (d.IsTurn()) {
                    const VisualColor color = VisualColor::GetDistinctColor(d.m_gateType);
                    list.PushCircle(d.m_turnPos, config.m_turnPosRadius, 12, Filled(color));
                    list.PushLine(d.m_pathPos, d.m_turnPos, color);
                }
                break;
            default: {
                // The left direction is a unit vector, so the arrow is one unit long, and it stays
                // at the path position's altitude.
                const Vec3f tip{d.m_pathPos.x + d.m_leftDir.x, d.m_pathPos.y + d.m_leftDir.y, d.m_pathPos.z};
                list.PushArrow(d.m_pathPos, tip, config.m_leftDirWidth, Filled(config.m_leftDirColor));
                break;
            }
            }
        }
    }
}

} // namespace Ostra
