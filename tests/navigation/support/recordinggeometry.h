// A visual geometry that keeps every record a builder hands it, in call order.
#pragma once

#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navtest {

struct RecordedText {
    std::string text; // the characters up to the record's length, NUL included when sent
    Ostra::Vec3f position;
    Ostra::VisualColor color;
};

class RecordingVisualGeometry final : public Ostra::IVisualGeometry {
public:
    void Begin(Ostra::u32 opaque, Ostra::u32 transparent, Ostra::u32 lineCount,
               Ostra::u32 textCount) override {
        ++builds;
        begun = {opaque, transparent, lineCount, textCount};
        triangles.clear();
        lines.clear();
        texts.clear();
        calls += 'B';
    }
    void PushTriangle(const Ostra::VisualTriangleRecord &t) override {
        triangles.push_back(t);
        calls += 't';
    }
    void PushLine(const Ostra::VisualLineRecord &l) override {
        lines.push_back(l);
        calls += 'l';
    }
    void PushText(const Ostra::VisualTextRecord &t) override {
        texts.push_back({std::string(t.m_text, t.m_length), t.m_position, t.m_color});
        calls += 'x';
    }
    void End() override { calls += 'E'; }

    // Opaque and transparent triangles, lines, texts as Begin was told.
    std::vector<Ostra::u32> Counted() const { return begun; }
    // The same four numbers from the records received.
    std::vector<Ostra::u32> Received() const {
        Ostra::u32 opaque = 0;
        for (const auto &t : triangles)
            opaque += t.m_color.a == 255;
        return {opaque, Ostra::u32(triangles.size()) - opaque, Ostra::u32(lines.size()),
                Ostra::u32(texts.size())};
    }

    int builds = 0;
    std::vector<Ostra::u32> begun;
    std::vector<Ostra::VisualTriangleRecord> triangles;
    std::vector<Ostra::VisualLineRecord> lines;
    std::vector<RecordedText> texts;
    std::string calls; // B, then t, l, x per record, E
};

// Runs the builder into a fresh recording geometry; what the counting pass announced must be what
// the filling pass pushed.
inline Ostra::Ptr<RecordingVisualGeometry> Draw(Ostra::IVisualGeometryBuilder &builder) {
    Ostra::Ptr<RecordingVisualGeometry> geometry;
    geometry.Adopt(new RecordingVisualGeometry());
    builder.SetVisualGeometry(geometry.Get());
    builder.BuildGeometry();
    EXPECT_EQ(geometry->Counted(), geometry->Received());
    return geometry;
}

} // namespace navtest
