#pragma once

#include "wendralruntime/path/pathvalidityinterval.h"

namespace Ostra {

// The path a bot follows and its validity interval. Path requests and their completion are added
// by the live path's owner.
class LivePath {
public:
    Path *GetPath() const { return m_path.Get(); }
    // A new path starts with an interval not yet computed.
    void SetPath(Path *path) {
        m_validityInterval.Clear();
        m_path = path;
    }
    void ClearPath() { SetPath(nullptr); }

    PathValidityInterval m_validityInterval;

private:
    Ptr<Path> m_path;
};

} // namespace Ostra
