// Visual geometries that record what their database builds.
#pragma once

#include "wendralruntime/database/database.h"

#include <vector>

namespace navtest {

// Counts its runs and keeps the content of the last one.
struct FakeGeometry final : Ostra::IVisualGeometry {
    int builds = 0;
    Ostra::DatabaseGeometryContent last;
    bool hadBox = false;
    Ostra::CellBox box;

    void Build(Ostra::Database &, const Ostra::DatabaseGeometryContent &content) override {
        ++builds;
        last = content;
        hadBox = content.m_cellBox != nullptr;
        if (hadBox) box = *content.m_cellBox;
        last.m_cellBox = nullptr;
    }
};

// Hands out FakeGeometry objects, or none once `fail` is set; keeps a reference to each.
struct FakeGeometryFactory final : Ostra::IVisualGeometryFactory {
    std::vector<Ostra::Ptr<FakeGeometry>> made;
    int releases = 0;
    bool fail = false;

    Ostra::IVisualGeometry *CreateIVisualGeometryForDatabase(Ostra::u32) override {
        if (fail) return nullptr;
        auto *geometry = new FakeGeometry();
        made.emplace_back(geometry); // the caller keeps the creation count
        return geometry;
    }
    void ReleaseIVisualGeometriesOfDatabase(Ostra::u32) override { ++releases; }
};

} // namespace navtest
