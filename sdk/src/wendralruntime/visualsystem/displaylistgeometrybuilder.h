#pragma once

#include "wendralruntime/visualsystem/visualgeometrybuilder.h"

namespace Ostra {

class DisplayListManager;
struct DisplayListBlob;

// Draws the display lists a manager keeps in its local blob buffer into its local geometry: each
// list's texts, then its shapes, in commit order.
class DisplayListGeometryBuilder final : public IVisualGeometryBuilder {
public:
    DisplayListGeometryBuilder(IVisualGeometry *geometry, const DisplayListManager *manager)
        : IVisualGeometryBuilder(geometry), m_manager(manager) {}

protected:
    void DoBuild() override;

private:
    void BuildList(const DisplayListBlob &blob);

    const DisplayListManager *m_manager;
};

} // namespace Ostra
