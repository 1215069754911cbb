#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class BlobHandler;
class GeneratorSystem;

// The folder a generation run writes below, and the path and folder operations the generator uses.
// Both '/' and '\' separate folders; a path is absolute when its second character is ':' (a drive)
// or, on this system, when it starts with '/'. Joins insert '/'; "." and ".." are not resolved.
class GeneratorFileSystem {
public:
    enum PathType : u32 { PathType_None = 0, PathType_File = 1, PathType_Directory = 2 };

    // The absolute output folder: the output folder below the base one, below the working folder
    // when both are relative.
    void Init(const char *baseDirectory, const char *outputDirectory);
    const String &GetBaseDirectory() const { return m_baseDirectory; }
    const String &GetOutputDirectory() const { return m_outputDirectory; }
    const String &GetAbsoluteOutputDirectory() const { return m_absoluteOutputDirectory; }
    // The path resolved against the absolute output folder.
    String GetAbsolutePath(const char *path) const {
        return MakeAbsolutePath(m_absoluteOutputDirectory.CStr(), path);
    }

    static String MakeAbsolutePath(const char *base, const char *path);
    static bool IsAbsolutePath(const char *path);
    static bool IsDriveRoot(const char *path);
    static String NormalizePath(const char *path);
    static String GetDirectory(const char *path);
    static String GetFileName(const char *path);
    static String GetExtension(const char *path);
    static String RemoveExtension(const char *path);
    static bool Exists(const char *path);
    static PathType GetPathType(const char *path);
    // A name that stays inside its folder: not empty, no '/', '\' or ':', not "." or "..".
    static bool IsPlainFileName(const char *name);

    // Creates the folder and every missing folder above it.
    static bool CreateDirectory(const char *absoluteDirName);
    static bool MakeDirectoryForFile(const char *filePath);
    // Appends the folder's files (not its sub-folders) as "folder/name", in the system's order.
    static bool ListFiles(const char *absoluteDirName, Array<String> &files);

    // These resolve their argument against the absolute output folder.
    bool DeleteFilesInDirectory(const char *directory) const;
    // Removes the folder's files, then the folder; a folder holding sub-folders stays.
    bool RemoveDirectory(const char *directory) const;
    bool RemoveFile(const char *path) const;

    // The one blob of a file, written whole behind its header; non-zero on success. A swap option
    // other than 0 writes the other byte order.
    static int WriteBlobFile(GeneratorSystem &system, const char *path, BlobHandler &handler, u32 swapOption);

private:
    String m_baseDirectory;
    String m_outputDirectory;
    String m_absoluteOutputDirectory;
};

} // namespace Ostra
