#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/querysystem/iquery.h"

namespace Ostra {

// Finds the triangle under a position.
class TriangleFromPosQuery : public IQuery {
public:
    static constexpr u32 Type = 6;

    enum Result : i32 {
        Result_NotInitialized = 0,
        Result_NotProcessed = 1,
        Result_NoTriangleFound = 2,
        Result_Done = 4,
    };

    ~TriangleFromPosQuery() override; // drops the result triangle
    u32 GetType() const override { return Type; }
    // Done after one step, whatever the result.
    void ProcessAPI(WorkingMemory *workingMemory) override;
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;

    void Initialize(const Vec3f &position);
    // Runs only on an initialised, not yet run query; null working memory stands for the database's.
    void PerformQuery(WorkingMemory *workingMemory);

    i32 GetResult() const { return m_result; }
    const NavTrianglePtr &GetResultTrianglePtr() const { return m_resultTrianglePtr; }
    NavTrianglePtr &ResultTrianglePtr() { return m_resultTrianglePtr; }

private:
    Vec3f m_inputPos3f;
    i32 m_result = Result_NotInitialized;
    NavTrianglePtr m_resultTrianglePtr;
};

} // namespace Ostra
