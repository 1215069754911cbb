/*
 * Opens a file on demand. The constructors only store the name, mode and opener through Reset; the
 * first successful Open resolves the path, and later calls return the same file until Close. Close
 * also drops the name, so Reset must supply one before the next Open.
 */
#include "wendralgeneration/common/generatorfile.h"

#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralgeneration/common/generatorsystem.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

GeneratorFile::GeneratorFile(GeneratorSystem &system, const char *fileName, u32 mode, u32 keepFolder) {
    Reset(&system.GetFileSystem(), system.GetFileOpener(), fileName, mode, keepFolder);
}

GeneratorFile::GeneratorFile(const GeneratorFileSystem *fileSystem, FileOpener *opener, const char *fileName,
                             u32 mode, u32 keepFolder) {
    Reset(fileSystem, opener, fileName, mode, keepFolder);
}

GeneratorFile::GeneratorFile(const GeneratorFileSystem *fileSystem, const char *fileName, u32 mode,
                             u32 keepFolder) {
    Reset(fileSystem, nullptr, fileName, mode, keepFolder);
}

void GeneratorFile::Reset(const GeneratorFileSystem *fileSystem, FileOpener *opener, const char *fileName,
                          u32 mode, u32 keepFolder) {
    m_fileSystem = fileSystem;
    m_opener = opener;
    m_fileName = fileName ? fileName : "";
    m_mode = mode;
    m_keepFolder = keepFolder;
    m_file = Ptr<File>();
}

File *GeneratorFile::Open(bool quiet) {
    if (m_file) return m_file.Get();
    const String fullName =
        m_fileSystem ? m_fileSystem->GetAbsolutePath(m_fileName.CStr()) : String(m_fileName);
    // Folders are made only for writing with m_keepFolder at 0. If that fails, the result is null
    // and nothing is logged here, whatever quiet says.
    if (m_mode == OpenMode_Write && m_keepFolder == 0 &&
        !GeneratorFileSystem::MakeDirectoryForFile(fullName.CStr()))
        return nullptr;
    // Declared outside the call expression because its address is used there when no opener was
    // given.
    DefaultFileOpener defaultOpener;
    (m_opener ? m_opener : &defaultOpener)->OpenFile(m_file, fullName.CStr(), m_mode);
    if (!m_file && !quiet)
        OSTRA_LOG_ERROR("Could not open file [%s] with mode [%u]", fullName.CStr(), m_mode);
    return m_file.Get();
}

void GeneratorFile::Close() {
    if (m_file) m_file->Close();
    m_file = Ptr<File>();
    m_fileName = String();
}

} // namespace Ostra
