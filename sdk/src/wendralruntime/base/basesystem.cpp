/*
 * Brings the library's global services up and down in a fixed order, guarded by one flag: memory
 * first, then the log, then the blob registry. Shutdown removes the registry before the log and
 * memory.
 */
#include "wendralruntime/base/basesystem.h"

#include "wendralruntime/base/sdkversion.h"
#include "wendralruntime/blob/runtimeblobcategories.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/system.h"

namespace Ostra {

bool BaseSystem::s_initialized = false;
PerfMarkerInterface *BaseSystem::s_perfMarkerInterface = nullptr;

void BaseSystem::Init(const BaseSystemConfig &config) {
    if (s_initialized) return;
    s_initialized = true;

    SysAllocBase *allocator = config.sysAlloc ? config.sysAlloc : &SysAllocCrt::GetDefault();
    if (config.heapDesc)
        System::Init(*config.heapDesc, allocator);
    else
        System::Init(allocator);

    Log *log = config.log;
    // With no host log and zero flags, log stays null and the global log is cleared.
    if (!log && config.defaultLogOutputFlags != 0) {
        DefaultLog &defaultLog = DefaultLog::GetInstance();
        defaultLog.SetOutputFlags(config.defaultLogOutputFlags);
        log = &defaultLog;
    }
    Log::SetGlobalLog(log);

    if (config.versionLineMode == 1)
        LogMessage(LogMessageId_Info, "Initializing Tollmark Navigation %s\n", SdkVersion::GetShortVersion());
    else if (config.versionLineMode == 2)
        LogMessage(LogMessageId_Info, "Initializing Tollmark Navigation %s\n",
                   SdkVersion::GetFullVersionText());

    s_perfMarkerInterface = config.perfMarkerInterface;

    // The registry has to exist before the categories are registered in it.
    BlobRegistry::Create();
    RegisterRuntimeBlobCategories();
}

// Does nothing unless initialised, so it can be repeated, and Init can run again afterwards.
void BaseSystem::Destroy() {
    if (!s_initialized) return;
    BlobRegistry::Destroy();
    s_perfMarkerInterface = nullptr;
    Log *log = Log::GetGlobalLog();
    if (log) log->Close();
    DefaultLog &defaultLog = DefaultLog::GetInstance();
    // The default log is closed separately only when it is not the global one, which was closed
    // just above. A host's log is closed too, but not deleted.
    if (&defaultLog != log) defaultLog.Close();
    System::Destroy();
    Log::SetGlobalLog(nullptr);
    s_initialized = false;
}

} // namespace Ostra
