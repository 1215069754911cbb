// A geometry factory whose geometries record what their database builds.
#pragma once

#include "navigation/support/recordinggeometry.h"
#include "wendralruntime/database/database.h"

#include <vector>

namespace navtest {

// Hands out recording geometries, or none once `fail` is set; keeps a reference to each.
struct FakeGeometryFactory final : Ostra::IVisualGeometryFactory {
    std::vector<Ostra::Ptr<RecordingVisualGeometry>> made;
    int releases = 0;
    bool fail = false;

    Ostra::IVisualGeometry *CreateIVisualGeometryForDatabase(Ostra::u32) override {
        if (fail) return nullptr;
        auto *geometry = new RecordingVisualGeometry();
        made.emplace_back(geometry); // the caller keeps the creation count
        return geometry;
    }
    void ReleaseIVisualGeometriesOfDatabase(Ostra::u32) override { ++releases; }
};

} // namespace navtest
