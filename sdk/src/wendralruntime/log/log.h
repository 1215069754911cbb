#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/threads/lock.h"

#include <cstdarg>

namespace Ostra {

class File;
class FileOpener;
class VisualDebugServer;

// Bits 12-15 channel (1 for the library), bits 16-19 type: 0 information, 2 warning, 3 error,
// 4 assertion, 5 plain.
using LogMessageId = u32;
constexpr LogMessageId LogMessageId_Info = 0x1000;
constexpr LogMessageId LogMessageId_Warning = 0x21000;
constexpr LogMessageId LogMessageId_Error = 0x31000;

class LogBase {
public:
    virtual ~LogBase();
    virtual void Message(const LogMessageId &id, const char *format, va_list args) {}
    // A log that discards everything.
    static LogBase *GetSilentLog();
};

// The type of the installed global log.
class Log : public LogBase {
public:
    virtual void SetVisualDebugServer(VisualDebugServer *server) = 0;
    virtual VisualDebugServer *GetVisualDebugServer() = 0;
    virtual void Close() {}

    void LogMessage(LogMessageId id, const char *format, ...) __attribute__((format(printf, 3, 4)));

    static Log *GetGlobalLog();
    // No reference is taken: the caller keeps the log alive.
    static void SetGlobalLog(Log *log);
};

// Writes to standard output, the debugger channel (standard error on Linux), a log file and the
// visual debug server, as its flags select.
class DefaultLog : public Log {
public:
    enum OutputFlags : u32 {
        Output_Stdout = 1,
        Output_Debugger = 2,
        Output_File = 4,
        Output_VisualDebug = 8
    };
    static constexpr uptr FileNameCapacity = 260;
    static constexpr uptr TextCapacity = 2048;

    DefaultLog();
    ~DefaultLog() override;

    void Message(const LogMessageId &id, const char *format, va_list args) override;
    void SetVisualDebugServer(VisualDebugServer *server) override { m_server = server; }
    VisualDebugServer *GetVisualDebugServer() override { return m_server; }
    void Close() override;
    virtual void Output(const LogMessageId &id, const char *text);

    void SetLogFile(const char *baseName, FileOpener *opener);
    void SetOutputFlags(u32 flags) { m_flags = flags; }
    u32 GetOutputFlags() const { return m_flags; }
    const char *GetFileName() const { return m_fileName; }

    static DefaultLog &GetInstance();

    // The visual debug server forwards log texts through this hook once it exists.
    using VisualDebugForwarder = void (*)(VisualDebugServer *server, const LogMessageId &id,
                                          const char *text);
    static void SetVisualDebugForwarder(VisualDebugForwarder forwarder);

private:
    u32 m_flags = 0;
    FileOpener *m_opener = nullptr;
    char m_fileName[FileNameCapacity];
    File *m_file = nullptr; // counted reference
    VisualDebugServer *m_server = nullptr;
    Lock m_outputLock{0}; // messages come from any thread; the file is opened once
};

void LogMessage(LogMessageId id, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The part of a compiled-in source path behind its last separator.
constexpr const char *SourceFileName(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

} // namespace Ostra

// Errors, failed checks and warnings end with the source file and line. Only the development
// build (WENDRAL_DEV) carries their texts; elsewhere the check still runs, its message does not,
// and the arguments stay compiled but unevaluated.
#ifdef WENDRAL_DEV
#define OSTRA_LOG_ERROR(format, ...)                                                                         \
    ::Ostra::LogMessage(::Ostra::LogMessageId_Error, format " [%s:%u]\n" __VA_OPT__(, ) __VA_ARGS__,         \
                        ::Ostra::SourceFileName(__FILE__), unsigned(__LINE__))
#define OSTRA_LOG_WARNING(format, ...)                                                                       \
    ::Ostra::LogMessage(::Ostra::LogMessageId_Warning, format " [%s:%u]\n" __VA_OPT__(, ) __VA_ARGS__,       \
                        ::Ostra::SourceFileName(__FILE__), unsigned(__LINE__))
#else
#define OSTRA_LOG_ERROR(format, ...)                                                                         \
    ((void)(false &&                                                                                         \
            (::Ostra::LogMessage(::Ostra::LogMessageId_Error, format __VA_OPT__(, ) __VA_ARGS__), true)))
#define OSTRA_LOG_WARNING(format, ...)                                                                       \
    ((void)(false &&                                                                                         \
            (::Ostra::LogMessage(::Ostra::LogMessageId_Warning, format __VA_OPT__(, ) __VA_ARGS__), true)))
#endif
