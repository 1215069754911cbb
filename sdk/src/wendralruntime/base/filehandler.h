#pragma once

#include "wendralruntime/files/fileopener.h"

namespace Ostra {

// Opens one path for reading or writing through a file opener and can log the failure.
class FileHandler {
public:
    ~FileHandler() { Close(); }

    File *OpenForRead(const char *path, FileOpener *opener, bool logOnFailure);
    File *OpenForWrite(const char *path, FileOpener *opener, bool logOnFailure);
    File *Open(const char *path, FileOpener *opener, u32 mode, bool logOnFailure);
    void Close();
    File *GetFile() const { return m_file.Get(); }

private:
    Ptr<File> m_file;
};

} // namespace Ostra
