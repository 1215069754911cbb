#pragma once

#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class GeneratorFileSystem;
class GeneratorSystem;

// One file of a generation run, for the length of one load or save: its name is resolved against
// the run's output folder, its folder is created before writing, and a failed opening is logged.
class GeneratorFile {
public:
    GeneratorFile() = default;
    GeneratorFile(GeneratorSystem &system, const char *fileName, u32 mode, u32 keepFolder);
    GeneratorFile(const GeneratorFileSystem *fileSystem, FileOpener *opener, const char *fileName, u32 mode,
                  u32 keepFolder);
    GeneratorFile(const GeneratorFileSystem *fileSystem, const char *fileName, u32 mode, u32 keepFolder);
    ~GeneratorFile() { Close(); }
    GeneratorFile(const GeneratorFile &) = delete;
    GeneratorFile &operator=(const GeneratorFile &) = delete;

    // Sets the fields again; an open file is forgotten.
    void Reset(const GeneratorFileSystem *fileSystem, FileOpener *opener, const char *fileName, u32 mode,
               u32 keepFolder);
    // The open file, or null; the file stays open for later calls. Quiet skips the error log.
    File *Open(bool quiet = false);
    void Close();

private:
    const GeneratorFileSystem *m_fileSystem = nullptr;
    FileOpener *m_opener = nullptr;
    String m_fileName;
    u32 m_mode = OpenMode_Read;
    u32 m_keepFolder = 0;
    Ptr<File> m_file;
};

} // namespace Ostra
