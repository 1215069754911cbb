/*
 * Reports the timings of the channel computation as text lines in the log and as named values on
 * the visual debug server. Both methods only read the statistics, so they can run in either order
 * once the timers have added their times. Values are milliseconds, and the log adds each step's
 * share.
 */
#include "wendralruntime/channel/channelarraycomputerstats.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"

namespace Ostra {

void ChannelArrayComputerStats::Log() const {
    // Format and value sit in one row so a single loop prints them; each format must take two
    // floating-point arguments, first the milliseconds, then the percentage.
    const struct {
        const char *format;
        float value;
    } shares[] = {
        {" diagonalstripComputer  : %.2f ms (%.1f %%)\n", m_diagonalStripComputer},
        {" \t - ComputeDiagonals    : %.2f ms (%.1f %%)\n", m_computeDiagonals},
        {" \t - ComputeMaxRadius    : %.2f ms (%.1f %%)\n", m_computeMaxRadius},
        {" \t - ComputeNeighbor     : %.2f ms (%.1f %%)\n", m_computeNeighbor},
        {" stringPuller           : %.2f ms (%.1f %%)\n", m_stringPuller},
        {" gateArrayComputer      : %.2f ms (%.1f %%)\n", m_gateArrayComputer},
        {" createAggregatePath    : %.2f ms (%.1f %%)\n", m_createAggregatePath},
    };
    LogMessage(LogMessageId_Info, " --- ChannelArrayComputer Stats ---\n");
    // Shares are relative to the total including visual debug, not to the smaller total printed
    // below: a 1 ms step in 4 ms gives 25.0 %, even if visual debug took 2 of the 4.
    for (const auto &share : shares)
        LogMessage(LogMessageId_Info, share.format, double(share.value), double(GetPercentage(share.value)));
    LogMessage(LogMessageId_Info, " total                    : %.2f ms\n", double(GetTotal()));
    LogMessage(LogMessageId_Info, " total + visualDebug      : %.2f ms\n", double(m_totalWithVisualDebug));
}

void ChannelArrayComputerStats::SendToVisualDebug(VisualDebugServer &server, const char *statGroup) const {
    server.SetStatValue("diagonalstripComputer", m_diagonalStripComputer, statGroup);
    server.SetStatValue(" - ComputeDiagonals", m_computeDiagonals, statGroup);
    server.SetStatValue(" - ComputeMaxRadius", m_computeMaxRadius, statGroup);
    server.SetStatValue(" - ComputeNeighbor ", m_computeNeighbor, statGroup);
    server.SetStatValue("stringPuller         ", m_stringPuller, statGroup);
    server.SetStatValue("gateArrayComputer    ", m_gateArrayComputer, statGroup);
    server.SetStatValue("createAggregatePath  ", m_createAggregatePath, statGroup);
    server.SetStatValue("total", GetTotal(), statGroup);
    server.SetStatValue("total + visualDebug", m_totalWithVisualDebug, statGroup);
}

} // namespace Ostra
