/*
 * Holds at most one open file, obtained through a DefaultFileOpener wrapped around the caller's
 * opener.
 */
#include "wendralruntime/base/filehandler.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

File *FileHandler::OpenForRead(const char *path, FileOpener *opener, bool logOnFailure) {
    return Open(path, opener, OpenMode_Read, logOnFailure);
}

File *FileHandler::OpenForWrite(const char *path, FileOpener *opener, bool logOnFailure) {
    return Open(path, opener, OpenMode_Write, logOnFailure);
}

File *FileHandler::Open(const char *path, FileOpener *opener, u32 mode, bool logOnFailure) {
    // An already open file is returned as it is, whatever path and mode are asked for; call Close
    // first to switch files.
    if (m_file) return m_file.Get();
    DefaultFileOpener defaultOpener(opener);
    defaultOpener.OpenFile(m_file, path, mode);
    if (!m_file && logOnFailure)
        OSTRA_LOG_ERROR("Could not open file [%s] with mode [%s]", path,
                        mode == OpenMode_Read ? "OpenMode_Read" : "OpenMode_Write");
    return m_file.Get();
}

void FileHandler::Close() {
    // Makes repeated calls harmless, including the destructor's after an explicit Close.
    if (!m_file) return;
    m_file->Close();
    m_file.Reset();
}

} // namespace Ostra
