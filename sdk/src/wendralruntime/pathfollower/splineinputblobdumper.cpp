/*
 * Writes the inputs of chosen spline computations to numbered blob files. Dump asks ShouldDump,
 * builds the blob, forms the name from the current count and advances that count through
 * RecordDump after a successful save, so a failed number is tried again.
 */
#include "wendralruntime/pathfollower/splineinputblobdumper.h"

#include "wendralruntime/blob/blobfile.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"
#include "wendralruntime/pathfollower/splineinputblob.h"

#include <cstdio>

// Fixed source and lines, whichever line raises them.
#ifdef WENDRAL_DEV
#define SPLINE_DUMPER_LOG(id, line, format, ...)                                                             \
    ::Ostra::LogMessage(id, format __VA_OPT__(, ) __VA_ARGS__,                                               \
                        ::Ostra::SourceFileName("wendralruntime/pathfollower/splineinputblobdumper"),        \
                        unsigned(line))
#else
// Without WENDRAL_DEV the two error messages vanish, while the message for a successful save
// stays.
#define SPLINE_DUMPER_LOG(id, line, format, ...) ((void)0)
#endif

namespace Ostra {

bool SplineInputBlobDumper::ShouldDump(const Vec3f &start) const {
    // The maximum index is included: with 2, files 0, 1 and 2 are written.
    if (m_dumpCount > m_maxDumpIndex) return false;
    // The first dump has no earlier start to measure from, and a threshold of zero or less turns
    // the distance test off.
    if (m_dumpCount == 0 || !(m_squaredDistanceThreshold > 0.0f)) return true;
    const float dx = start.x - m_lastDumpedStart.x, dy = start.y - m_lastDumpedStart.y,
                dz = start.z - m_lastDumpedStart.z;
    return m_squaredDistanceThreshold > dx * dx + dy * dy + dz * dz;
}

bool SplineInputBlobDumper::BuildFileName(char *name, u32 capacity) const {
    const int n = std::snprintf(name, capacity, "%s_%u.blob", m_filePrefix ? m_filePrefix : "", m_dumpCount);
    // snprintf returns the length without the NUL, so a length equal to the capacity means a
    // truncated name: 511 characters fit in 512 bytes, 512 do not.
    return n > 0 && u32(n) < capacity;
}

bool SplineInputBlobDumper::Dump(const CircleArcSplineComputer &computer) {
    if (!ShouldDump(computer.m_startPos)) return true;
    TypedBlobHandler<CircleArcSplineComputerInputBlob> handler;
    CircleArcSplineComputerInputBlobBuilder builder(computer);
    if (!computer.GetChannel() || !computer.m_config || !builder.Build(handler)) {
        SPLINE_DUMPER_LOG(LogMessageId_Error, 51,
                          "Blob could not be build for this CircleArcSplineComputer input. [%s:%u]\n");
        return false;
    }
    char name[FileNameCapacity];
    DefaultFileOpener defaultOpener;
    if (BuildFileName(name, sizeof(name)) &&
        BlobFile::WriteToPath(name, m_fileOpener ? m_fileOpener : &defaultOpener, handler, 0)) {
        LogMessage(LogMessageId_Info, "CircleArcSplineComputer input blob has been saved in [%s].\n", name);
        RecordDump(computer.m_startPos);
        return true;
    }
    // The next dump tries the same name again: one message for it.
    if (m_failedDumpCount != m_dumpCount)
        SPLINE_DUMPER_LOG(LogMessageId_Error, 61,
                          "CircleArcSplineComputer input blob save in [%s] failed. [%s:%u]\n", name);
    m_failedDumpCount = m_dumpCount;
    return false;
}

} // namespace Ostra
