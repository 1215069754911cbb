#pragma once

#include "wendralruntime/files/file.h"

namespace Ostra {

enum FileOpenMode : u32 { OpenMode_Read = 0, OpenMode_Write = 1 };

// Opens files for the library; a host may install its own.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // A valid file, or null.
    virtual void OpenFile(Ptr<File> &out, const char *path, u32 mode) = 0;
};

// Forwards to the installed opener, or opens a SysFile with the standard flags.
class DefaultFileOpener : public FileOpener {
public:
    explicit DefaultFileOpener(FileOpener *userOpener = nullptr) : m_userOpener(userOpener) {}
    void OpenFile(Ptr<File> &out, const char *path, u32 mode) override;

private:
    FileOpener *m_userOpener;
};

} // namespace Ostra
