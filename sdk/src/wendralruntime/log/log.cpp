/*
 * Formats log messages and sends them to the outputs chosen by flags. The free LogMessage function
 * reads an atomic global pointer and drops the message when no log is installed. Otherwise the
 * default log's Message builds one text with a severity prefix and passes it to Output, which
 * writes under a lock. The log file is opened by the first message that needs it and is kept for
 * later ones until Close.
 */
#include "wendralruntime/log/log.h"

#include "wendralruntime/files/fileopener.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {
std::atomic<Log *> s_globalLog{nullptr};
DefaultLog::VisualDebugForwarder s_forwarder = nullptr;
} // namespace

LogBase::~LogBase() {
    // A destroyed log never stays installed.
    Log *current = s_globalLog.load();
    // Compared as bare addresses, since the Log part of this object is already destroyed here. The
    // exchange clears the slot only if no other log was installed in the meantime.
    if (static_cast<void *>(current) == static_cast<void *>(this))
        s_globalLog.compare_exchange_strong(current, nullptr);
}

LogBase *LogBase::GetSilentLog() {
    static LogBase silent;
    return &silent;
}

Log *Log::GetGlobalLog() {
    return s_globalLog.load();
}

void Log::SetGlobalLog(Log *log) {
    s_globalLog.store(log);
}

void Log::LogMessage(LogMessageId id, const char *format, ...) {
    va_list args;
    va_start(args, format);
    Message(id, format, args);
    va_end(args);
}

void LogMessage(LogMessageId id, const char *format, ...) {
    Log *log = s_globalLog.load();
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->Message(id, format, args);
    va_end(args);
}

DefaultLog::DefaultLog() {
    std::strcpy(m_fileName, "NavigationLog.WendralLog");
}

DefaultLog::~DefaultLog() {
    if (m_file) m_file->Release();
}

DefaultLog &DefaultLog::GetInstance() {
    static DefaultLog instance;
    return instance;
}

void DefaultLog::SetVisualDebugForwarder(VisualDebugForwarder forwarder) {
    s_forwarder = forwarder;
}

void DefaultLog::Message(const LogMessageId &id, const char *format, va_list args) {
    char text[TextCapacity];
    const char *prefix = "";
    // Takes the type from bits 16-19: 0x21000 >> 16 is 2, a warning.
    switch ((id >> 16) & 0xF) {
    case 2:
        prefix = "Warning: ";
        break;
    case 3:
        prefix = "Error: ";
        break;
    case 4:
        prefix = "Assert: ";
        break;
    default:
        break;
    }
    const size_t n = std::strlen(prefix);
    std::memcpy(text, prefix, n);
    // Cuts the message to the room left behind the prefix and terminates it.
    std::vsnprintf(text + n, sizeof(text) - n, format, args);
    Output(id, text);
}

void DefaultLog::Output(const LogMessageId &id, const char *text) {
    ScopedLock hold(m_outputLock);
    if (m_flags & Output_Debugger) std::fputs(text, stderr);
    if (m_flags & Output_Stdout) std::printf("%s", text);
    if ((m_flags & Output_File) && m_fileName[0]) {
        // A failed open leaves m_file null, so the next message tries again.
        if (!m_file) {
            Ptr<File> opened;
            DefaultFileOpener(m_opener).OpenFile(opened, m_fileName, OpenMode_Write);
            if (opened) {
                m_file = opened.Get();
                // The local Ptr drops its reference at the end of the block, so the raw pointer
                // needs its own, released by Close or the destructor.
                m_file->AddRef();
            }
        }
        if (m_file && m_file->IsValid()) m_file->Write(text, int(std::strlen(text)));
    }
    if ((m_flags & Output_VisualDebug) && m_server && s_forwarder) s_forwarder(m_server, id, text);
}

void DefaultLog::Close() {
    ScopedLock hold(m_outputLock);
    if (m_file) {
        if (m_file->IsValid()) {
            m_file->Flush();
            m_file->Close();
        }
        m_file->Release();
        m_file = nullptr;
    }
    m_opener = nullptr;
    m_server = nullptr;
}

void DefaultLog::SetLogFile(const char *baseName, FileOpener *opener) {
    m_opener = opener;
    // A file that is already open stays in use; the new name counts from the next open.
    std::snprintf(m_fileName, sizeof(m_fileName), "%s.WendralLog", baseName);
}

} // namespace Ostra
