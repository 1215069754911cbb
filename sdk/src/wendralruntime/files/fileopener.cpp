/*
 * Opens a path through the host's opener if one is installed, and otherwise as a SysFile with
 * flags chosen by the mode.
 */
#include "wendralruntime/files/fileopener.h"

#include "wendralruntime/files/sysfile.h"

namespace Ostra {

void DefaultFileOpener::OpenFile(Ptr<File> &out, const char *path, u32 mode) {
    if (m_userOpener) {
        m_userOpener->OpenFile(out, path, mode);
        return;
    }
    const int flags = mode == OpenMode_Read    ? OpenFlags_StandardRead
                      : mode == OpenMode_Write ? OpenFlags_StandardWrite
                                               : 0;
    Ptr<File> file;
    file.Adopt(new SysFile(String(path), flags, FilePermissions_Default));
    // The object exists even when opening failed, so its validity decides whether the caller gets
    // it or null.
    out = file && file->IsValid() ? file : Ptr<File>();
}

} // namespace Ostra
