#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class CircleArcSplineComputer;
class FileOpener;

// Saves the inputs of the spline computations its owner asks for, as "<prefix>_<n>.blob" blob
// files numbered from 0 up to the maximum index; after the first, only computations starting
// closer than the threshold (squared, 3D) to the last dumped start, when a threshold is set.
class SplineInputBlobDumper : public RefCountImpl {
public:
    static constexpr u32 FileNameCapacity = 512;

    bool ShouldDump(const Vec3f &start) const;
    void RecordDump(const Vec3f &start) {
        m_lastDumpedStart = start;
        ++m_dumpCount;
    }
    // The next file's name; false when it does not fit.
    bool BuildFileName(char *name, u32 capacity) const;
    // True when nothing was due or the file was saved; the count moves on only on a save.
    bool Dump(const CircleArcSplineComputer &computer);

    const char *m_filePrefix = nullptr; // the owner's, may be null
    u32 m_resultMask = 0;
    u32 m_warningMask = 0;
    u32 m_maxDumpIndex = 0;
    float m_squaredDistanceThreshold = 0.0f;
    Vec3f m_lastDumpedStart;
    u32 m_dumpCount = 0;
    FileOpener *m_fileOpener = nullptr;  // null: the default file system
    u32 m_failedDumpCount = 0xFFFFFFFFu; // the number whose save failed last, logged once
};

} // namespace Ostra
