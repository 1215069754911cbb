/*
 * Joins, splits and checks paths as plain text, and creates, lists and deletes files and folders
 * through the Os calls. Init fixes the output folder that the deleting methods resolve their
 * argument against, so it has to run before them. The static path helpers keep no state and take
 * paths as they are. CreateDirectory builds on NormalizePath and GetDirectory, while removal goes
 * from a listing to single files to the folder itself.
 */
#include "wendralgeneration/common/generatorfilesystem.h"

#include "wendralgeneration/common/generatorfile.h"
#include "wendralruntime/blob/blobfile.h"
#include "wendralruntime/kernel/osfile.h"
#include "wendralruntime/log/log.h"

#include <cstring>

namespace Ostra {

namespace {
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The position of the last character that satisfies the test, or -1.
template <typename Test> iptr FindLast(const char *path, uptr size, Test test) {
    // The condition tests i before lowering it, so the unsigned index stops at 0 and an empty text
    // gives -1 without reading a character.
    for (uptr i = size; i-- > 0;)
        if (test(path[i])) return iptr(i);
    return -1;
}

String Part(const char *text, uptr begin, uptr end) {
    return String(text + begin, end - begin);
}
} // namespace

void GeneratorFileSystem::Init(const char *baseDirectory, const char *outputDirectory) {
    m_baseDirectory = baseDirectory ? baseDirectory : "";
    m_outputDirectory = outputDirectory ? outputDirectory : "";
    m_absoluteOutputDirectory = MakeAbsolutePath(m_baseDirectory.CStr(), m_outputDirectory.CStr());
    // Resolved against the working folder here, once: every path of the run is resolved against
    // this folder again, which a relative one would repeat below itself.
    char working[4096];
    // With base "data", output "out" and working folder "/work", the first join gives "data/out"
    // and this one "/work/data/out". When the working folder can't be read, the path stays
    // relative.
    if (!IsAbsolutePath(m_absoluteOutputDirectory.CStr()) && Os::GetCurrentDirectory(working, sizeof working))
        m_absoluteOutputDirectory = MakeAbsolutePath(working, m_absoluteOutputDirectory.CStr());
}

String GeneratorFileSystem::MakeAbsolutePath(const char *base, const char *path) {
    if (!path) path = "";
    if (!base) base = "";
    const uptr baseSize = std::strlen(base);
    // An absolute path wins over the base. An empty base must not add a '/', which would turn
    // "a.bin" into the absolute "/a.bin".
    if (IsAbsolutePath(path) || baseSize == 0) return String(path);
    if (IsSeparator(base[baseSize - 1])) return String(base, path, "");
    return String(base, "/", path);
}

bool GeneratorFileSystem::IsAbsolutePath(const char *path) {
    if (!path || !path[0]) return false;
    return path[0] == '/' || path[1] == ':';
}

bool GeneratorFileSystem::IsDriveRoot(const char *path) {
    const String normalized = NormalizePath(path);
    return normalized.GetSize() == 2 && normalized.CStr()[1] == ':';
}

String GeneratorFileSystem::NormalizePath(const char *path) {
    if (!path) return String();
    const uptr size = std::strlen(path);
    uptr end = size;
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    // A path made of separators alone would shrink to nothing: "//" becomes "/", while one that
    // starts with '\' is returned unchanged.
    if (end == 0 && size > 0) return path[0] == '/' ? String("/") : String(path);
    return Part(path, 0, end);
}

String GeneratorFileSystem::GetDirectory(const char *path) {
    if (!path) return String();
    const iptr at = FindLast(path, std::strlen(path), IsSeparator);
    // The text in front of the last separator: "a/b" gives "a", while "/a" and "a" both give an
    // empty string, which ends the climb in CreateDirectory.
    return at < 0 ? String() : Part(path, 0, uptr(at));
}

String GeneratorFileSystem::GetFileName(const char *path) {
    if (!path) return String();
    const uptr size = std::strlen(path);
    const iptr at = FindLast(path, size, IsSeparator);
    return Part(path, uptr(at + 1), size);
}

// The generator's own rule: the last '.' anywhere, even inside a folder name.
String GeneratorFileSystem::GetExtension(const char *path) {
    if (!path) return String();
    const uptr size = std::strlen(path);
    const iptr at = FindLast(path, size, [](char c) { return c == '.'; });
    return at < 0 ? String() : Part(path, uptr(at + 1), size);
}

String GeneratorFileSystem::RemoveExtension(const char *path) {
    if (!path) return String();
    const uptr size = std::strlen(path);
    const iptr at = FindLast(path, size, [](char c) { return c == '.'; });
    return Part(path, 0, at < 0 ? size : uptr(at));
}

bool GeneratorFileSystem::Exists(const char *path) {
    return GetPathType(path) != PathType_None;
}

GeneratorFileSystem::PathType GeneratorFileSystem::GetPathType(const char *path) {
    // The cast holds only while the Os numbers agree with PathType: 0 none, 1 file, 2 folder.
    return PathType(Os::GetPathType(path));
}

bool GeneratorFileSystem::IsPlainFileName(const char *name) {
    if (!name || !name[0]) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    // ':' is refused too, as a name like "c:x" would count as absolute and leave the folder when
    // joined.
    return std::strpbrk(name, "/\\:") == nullptr;
}

bool GeneratorFileSystem::CreateDirectory(const char *absoluteDirName) {
    const String normalized = NormalizePath(absoluteDirName);
    if (normalized.IsEmpty()) return true;
    switch (GetPathType(absoluteDirName)) {
    case PathType_Directory:
        return true;
    case PathType_File:
        OSTRA_LOG_ERROR("absoluteDirName [%s] is not a directory (it is a file) ", absoluteDirName);
        return false;
    default:
        break;
    }
    // Collected from the deepest folder upwards until an existing one or the empty string is met.
    // For "/a/b/c" with "/a" present, the list is "/a/b/c", "/a/b".
    Array<String> missing;
    for (String current = normalized; !current.IsEmpty() && GetPathType(current.CStr()) != PathType_Directory;
         current = GetDirectory(current.CStr()))
        missing.PushBack(current);
    // Walked backwards, since a parent has to exist before its child. Folders made before a
    // failure stay.
    for (uptr i = missing.GetSize(); i-- > 0;) {
        if (!Os::MakeDirectory(missing[i].CStr())) {
            OSTRA_LOG_ERROR("Could not create directory [%s] ", normalized.CStr());
            return false;
        }
    }
    return true;
}

bool GeneratorFileSystem::MakeDirectoryForFile(const char *filePath) {
    const String directory = GetDirectory(filePath);
    return directory.IsEmpty() || CreateDirectory(directory.CStr());
}

bool GeneratorFileSystem::ListFiles(const char *absoluteDirName, Array<String> &files) {
    if (!IsAbsolutePath(absoluteDirName) || GetPathType(absoluteDirName) != PathType_Directory) return false;
    // The callback is a lambda without captures, so the folder and the result list travel through
    // the context pointer.
    struct Listing {
        const char *folder;
        Array<String> &files;
    } listing{absoluteDirName, files};
    return Os::ListDirectory(
        absoluteDirName,
        [](const char *name, bool isDirectory, void *context) {
            auto &l = *static_cast<Listing *>(context);
            if (!isDirectory) l.files.PushBack(String(l.folder, "/", name));
        },
        &listing);
}

bool GeneratorFileSystem::DeleteFilesInDirectory(const char *directory) const {
    const String folder = GetAbsolutePath(directory);
    if (GetPathType(folder.CStr()) != PathType_Directory) return false;
    // The names are gathered before the first removal, so the folder isn't changed while it is
    // being listed. The first failure ends the loop, with earlier files already gone.
    Array<String> files;
    ListFiles(folder.CStr(), files);
    for (const String &file : files)
        if (!RemoveFile(file.CStr())) return false;
    return true;
}

bool GeneratorFileSystem::RemoveDirectory(const char *directory) const {
    const String folder = GetAbsolutePath(directory);
    // An absolute folder passes unchanged through the second resolving inside
    // DeleteFilesInDirectory.
    if (GetPathType(folder.CStr()) != PathType_Directory || !DeleteFilesInDirectory(folder.CStr()))
        return false;
    // A folder that still holds sub-folders stays, and that is a failure.
    return Os::RemoveDirectory(folder.CStr());
}

bool GeneratorFileSystem::RemoveFile(const char *path) const {
    return Os::RemoveFile(GetAbsolutePath(path).CStr());
}

int GeneratorFileSystem::WriteBlobFile(GeneratorSystem &system, const char *path, BlobHandler &handler,
                                       u32 swapOption) {
    GeneratorFile file(system, path, OpenMode_Write, 0);
    File *opened = file.Open(false);
    return opened && BlobFile::Write(opened, handler, swapOption) ? 1 : 0;
}

} // namespace Ostra
