#pragma once

#include "wendralgeneration/common/generatorfilesystem.h"

namespace Ostra {

class BlobAggregate;
class FileOpener;

// What every step of a generation run shares; here the run's files: its folders and the opener
// its files go through (null: the library's default opener).
class GeneratorSystem {
public:
    GeneratorFileSystem &GetFileSystem() { return m_fileSystem; }
    const GeneratorFileSystem &GetFileSystem() const { return m_fileSystem; }
    FileOpener *GetFileOpener() const { return m_fileOpener; }
    void SetFileOpener(FileOpener *opener) { m_fileOpener = opener; }

    // Paths are relative to the run's output folder unless absolute. False or null when the file
    // cannot be opened or read; an endianness other than 0 writes the other byte order.
    bool LoadBlobAggregate(const char *path, BlobAggregate &aggregate);
    void *LoadBlobFile(const char *path, BlobHandler &handler);
    bool SaveBlobAggregate(const char *path, BlobAggregate &aggregate, u32 endianness);
    bool SaveBlobFile(const char *path, BlobHandler &handler, u32 endianness);

private:
    GeneratorFileSystem m_fileSystem;
    FileOpener *m_fileOpener = nullptr;
};

} // namespace Ostra
