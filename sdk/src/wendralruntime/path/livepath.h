#pragma once

#include "wendralruntime/path/pathvalidityinterval.h"
#include "wendralruntime/querysystem/iquery.h"

namespace Ostra {

class BaseAStarQuery;
class Bot;
class LivePath;

enum PathSource : u32 {
    PathSource_None = 0,
    PathSource_PathFinderQuery = 1, // the result of a launched query
    PathSource_Injected = 2,        // handed in by the owner
};

// Installed on the queries a live path launches. It may outlive its live path (the query still
// runs): the back pointer is then null and only the owner's own callback is called.
class LivePathOnDone : public IQueryObserver {
public:
    explicit LivePathOnDone(LivePath *livePath) : m_livePath(livePath) {}
    void OnDone() override;

    LivePath *m_livePath;
    Ptr<IQueryObserver> m_userOnDone; // what the query carried before it was launched
};

// The path a bot follows, the path about to replace it and the state of the path computation that
// produces it. The bot takes a found path only at its next path-following update.
class LivePath {
public:
    explicit LivePath(Bot *bot = nullptr);
    ~LivePath();
    LivePath(const LivePath &) = delete;
    LivePath &operator=(const LivePath &) = delete;

    // Drops both paths and the computation status; a running query keeps running.
    void Clear();
    // The query becomes the bot's current path finder query and goes to the world's path-finder
    // queue; refused while another computation is pending.
    void LaunchPathFinderQuery(BaseAStarQuery *query);
    void CancelPathComputation();
    void InjectNewPath(Path *path, PathSource source);
    void ReplaceFollowedPathWithNewPath();
    // Releases the followed path and its validity interval; the new path and the query stay.
    void ClearPath();
    // Makes a path followed at once, without the request cycle (fixtures and tools).
    void SetPath(Path *path);

    Path *GetPath() const { return m_followedPath.Get(); }
    Path *GetNewPath() const { return m_newPath.Get(); }
    PathSource GetFollowedPathSource() const { return m_followedPathSource; }
    PathSource GetNewPathSource() const { return m_newPathSource; }
    u32 GetPathFinderQueryStatus() const { return m_pathFinderQueryStatus; }
    Bot *GetBot() const { return m_bot; }

    PathValidityInterval m_validityInterval;
    bool m_visualDebugDirty = true;

private:
    Bot *m_bot = nullptr;
    Ptr<LivePathOnDone> m_onDone;
    Ptr<Path> m_followedPath;
    Ptr<Path> m_newPath;
    PathSource m_followedPathSource = PathSource_None;
    PathSource m_newPathSource = PathSource_None;
    u32 m_pathFinderQueryStatus = 0; // 1: a launched query's result not taken yet
};

} // namespace Ostra
