// A producer of flat-topped boxes over hand-made coordinates, for the generator's tests.
#pragma once

#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralgeneration/input/generatorinputproducer.h"

#include <vector>

namespace navtest {

struct ProducerBox {
    float x0, y0, x1, y1, top;
};

// Pushes flat-topped boxes (a top of 0 is a bare quad): their tops facing up, their sides upright;
// then the indexed mesh, when one is given.
class QuadProducer final : public Ostra::GeneratorInputProducer {
public:
    explicit QuadProducer(std::vector<ProducerBox> quads, bool fails = false)
        : m_quads(std::move(quads)), m_fails(fails) {}

    Ostra::Ptr<Ostra::SharedIndexedMesh> m_indexedMesh;

    bool ProduceSectorInputs(Ostra::GeneratorSector &, Ostra::ClientInputConsumer &consumer) override {
        const Ostra::DynamicNavTag &tag = consumer.GetDefaultNavTag();
        for (const ProducerBox &q : m_quads) {
            const Ostra::Vec3f a{q.x0, q.y0, q.top}, b{q.x1, q.y0, q.top}, c{q.x1, q.y1, q.top},
                d{q.x0, q.y1, q.top};
            consumer.ConsumeTriangle(a, b, c, tag);
            consumer.ConsumeTriangle(a, c, d, tag);
            if (q.top <= 0.0f) continue;
            const Ostra::Vec3f corners[4] = {a, b, c, d};
            for (int i = 0; i < 4; ++i) {
                const Ostra::Vec3f &p = corners[i], &n = corners[(i + 1) % 4];
                const Ostra::Vec3f p0{p.x, p.y, 0.0f}, n0{n.x, n.y, 0.0f};
                consumer.ConsumeTriangle(p0, n0, n, tag);
                consumer.ConsumeTriangle(p0, n, p, tag);
            }
        }
        if (m_indexedMesh) consumer.ConsumeIndexedMesh(m_indexedMesh);
        return !m_fails;
    }

private:
    std::vector<ProducerBox> m_quads;
    bool m_fails;
};

} // namespace navtest
