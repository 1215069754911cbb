#pragma once

namespace Ostra {

// An optional profiler the queries report named scopes to; none is installed by default.
class QueryProfilingHook {
public:
    virtual ~QueryProfilingHook() = default;
    virtual void BeginScope(const char *name) = 0;
    virtual void EndScope() = 0;

    // Null when none is installed.
    static QueryProfilingHook *Get();
    static void Install(QueryProfilingHook *hook);
};

// Opens a named scope for its lifetime when a hook is installed.
class ScopedQueryProfile {
public:
    explicit ScopedQueryProfile(const char *name) : m_hook(QueryProfilingHook::Get()) {
        if (m_hook) m_hook->BeginScope(name);
    }
    ~ScopedQueryProfile() {
        if (m_hook) m_hook->EndScope();
    }
    ScopedQueryProfile(const ScopedQueryProfile &) = delete;
    ScopedQueryProfile &operator=(const ScopedQueryProfile &) = delete;

private:
    QueryProfilingHook *m_hook;
};

} // namespace Ostra
