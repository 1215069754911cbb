/*
 * Checks the file layer of the generator from the bottom up: path functions that work on text
 * alone, folder and file operations on disk, GeneratorFile opening names relative to the output
 * folder, and GeneratorSystem saving and loading blobs through such names. Each test gets its own
 * temporary folder in dir; with Init(dir, "out"), the relative name "x" means dir/out/x. The out
 * folder does not exist at first, so successful writes also show that missing folders are created.
 * Failures are checked by return value and, for some, by the logged text.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/common/generatorfile.h"
#include "wendralgeneration/common/generatorfilesystem.h"
#include "wendralgeneration/common/generatorsystem.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/sdkversionblob.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Ostra;
using navtest::BaseSystemTest;
namespace fs = std::filesystem;

namespace {
using FS = GeneratorFileSystem;

std::string S(const String &s) {
    return s.CStr();
}

// A temporary folder for the test, removed afterwards.
class GeneratorFilesTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        // mkdtemp overwrites the six X in place, so the pattern has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/navgenXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        fs::remove_all(dir);
        BaseSystemTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the one byte is on disk for the
    // next check. The parent folder must exist.
    void Touch(const std::string &path) { std::ofstream(path) << "x"; }
    std::string dir;
};
} // namespace

TEST_F(GeneratorFilesTest, PathFunctionsFollowTheGeneratorsRules) {
    // A separator is added only where the base lacks one, and an empty base adds none. A path with
    // a drive or a leading slash replaces the base.
    const struct {
        const char *base, *path, *expected;
    } absolute[] = {{"D:/out", "C:/x", "C:/x"},
                    {"D:/out/", "a", "D:/out/a"},
                    {"D:/out", "a", "D:/out/a"},
                    {"D:\\out\\", "a", "D:\\out\\a"},
                    {"", "a", "a"},
                    {"/tmp/out", "/etc/x", "/etc/x"}};
    for (const auto &c : absolute)
        EXPECT_EQ(S(FS::MakeAbsolutePath(c.base, c.path)), c.expected) << c.base << " + " << c.path;

    // Trailing separators are cut, but a path made of slashes keeps one and the pair of
    // backslashes stays whole.
    const struct {
        const char *in, *expected;
    } normalized[] = {{"a/b//", "a/b"}, {"///", "/"}, {"\\\\", "\\\\"}, {"", ""}, {"a\\", "a"}};
    for (const auto &c : normalized)
        EXPECT_EQ(S(FS::NormalizePath(c.in)), c.expected) << c.in;

    // The dot is searched in the whole path, so a dot in a folder name counts when the file name
    // has none.
    EXPECT_EQ(S(FS::GetExtension("dir.old/file")), "old/file");
    EXPECT_EQ(S(FS::GetExtension("dir/file")), "");
    EXPECT_EQ(S(FS::RemoveExtension("name.part.3")), "name.part");
    EXPECT_EQ(S(FS::RemoveExtension("name")), "name");
    EXPECT_EQ(S(FS::GetDirectory("a/b\\c")), "a/b");
    EXPECT_EQ(S(FS::GetDirectory("c")), "");
    EXPECT_EQ(S(FS::GetFileName("a/b\\c")), "c");
    EXPECT_EQ(S(FS::GetFileName("c")), "c");
    EXPECT_TRUE(FS::IsDriveRoot("C:/"));
    EXPECT_FALSE(FS::IsDriveRoot("C:/a"));
    // A letter and a colon are enough to be absolute, with no separator after them; a letter alone
    // is not.
    EXPECT_TRUE(FS::IsAbsolutePath("C:x"));
    EXPECT_FALSE(FS::IsAbsolutePath("C"));

    for (const char *name : {"sector", "a.b", "..x"})
        EXPECT_TRUE(FS::IsPlainFileName(name)) << name;
    for (const char *name : {"", ".", "..", "a/b", "a\\b", "C:x"})
        EXPECT_FALSE(FS::IsPlainFileName(name)) << name;
}

TEST_F(GeneratorFilesTest, FoldersAreCreatedListedAndRemoved) {
    const std::string nested = dir + "/a/b/c";
    EXPECT_TRUE(FS::CreateDirectory((nested + "/").c_str()));
    EXPECT_EQ(FS::GetPathType(nested.c_str()), FS::PathType_Directory);
    EXPECT_TRUE(FS::CreateDirectory(nested.c_str())); // already there

    Touch(dir + "/file");
    EXPECT_EQ(FS::GetPathType((dir + "/file").c_str()), FS::PathType_File);
    // A file blocks the path in two ways: as the wanted folder itself and as a parent of it, each
    // with its own message.
    EXPECT_FALSE(FS::CreateDirectory((dir + "/file").c_str()));
    EXPECT_TRUE(log.Saw("absoluteDirName [" + dir + "/file] is not a directory (it is a file) "));
    EXPECT_FALSE(FS::CreateDirectory((dir + "/file/below").c_str()));
    EXPECT_TRUE(log.Saw("Could not create directory [" + dir + "/file/below] "));

    // Files only, as "folder/name"; relative folders are refused.
    Touch(dir + "/a/one");
    Touch(dir + "/a/two");
    Array<String> files;
    ASSERT_TRUE(FS::ListFiles((dir + "/a").c_str(), files));
    std::vector<std::string> names;
    for (const String &f : files)
        names.push_back(S(f));
    // The directory listing comes in no set order, so the names are sorted first. The sub-folder b
    // is not among them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{dir + "/a/one", dir + "/a/two"}));
    EXPECT_FALSE(FS::ListFiles("a", files));
    EXPECT_FALSE(FS::ListFiles((dir + "/missing").c_str(), files));
    // Both refused calls leave the two earlier entries in the array.
    EXPECT_EQ(files.GetSize(), 2u);

    // Relative to the output folder. A folder with a sub-folder loses its files but stays.
    FS output;
    output.Init(dir.c_str(), "a");
    EXPECT_EQ(S(output.GetAbsoluteOutputDirectory()), dir + "/a");
    // False means the folder is still there, not that nothing happened: one and two are gone, and
    // b kept the folder from going.
    EXPECT_FALSE(output.RemoveDirectory("."));
    EXPECT_FALSE(fs::exists(dir + "/a/one"));
    EXPECT_TRUE(fs::exists(dir + "/a/b"));
    EXPECT_TRUE(output.RemoveDirectory("b/c"));
    EXPECT_FALSE(fs::exists(nested));
    EXPECT_FALSE(output.RemoveDirectory("b/c"));
    Touch(dir + "/a/b/f");
    EXPECT_TRUE(output.RemoveFile("b/f"));
    EXPECT_FALSE(output.RemoveFile("b/f"));
}

TEST_F(GeneratorFilesTest, GeneratorFilesResolveAgainstTheOutputFolder) {
    GeneratorSystem system;
    system.GetFileSystem().Init(dir.c_str(), "out");

    // Reading a missing file logs its full name and mode; a second Open tries again.
    GeneratorFile missing(system, "late.bin", OpenMode_Read, 0);
    EXPECT_EQ(missing.Open(), nullptr);
    EXPECT_TRUE(log.Saw("Could not open file [" + dir + "/out/late.bin] with mode [0]"));
    // The failed opening is not remembered: once the file exists, the same object opens it, and
    // further calls return the same File.
    fs::create_directories(dir + "/out");
    Touch(dir + "/out/late.bin");
    EXPECT_NE(missing.Open(), nullptr);
    EXPECT_EQ(missing.Open(), missing.Open());
    missing.Close();

    // Writing creates the folder; an absolute name ignores the output folder.
    for (const std::string &name : {std::string("deep/er/file.bin"), dir + "/elsewhere/file.bin"}) {
        GeneratorFile file(system, name.c_str(), OpenMode_Write, 0);
        File *f = file.Open();
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->Write("abc", 3), 3);
    }
    // Nothing calls Close above; the sizes are read after each GeneratorFile has gone out of
    // scope.
    EXPECT_EQ(fs::file_size(dir + "/out/deep/er/file.bin"), 3u);
    EXPECT_EQ(fs::file_size(dir + "/elsewhere/file.bin"), 3u);

    // The keep-folder switch leaves a missing folder missing, and the opening fails.
    GeneratorFile kept(system, "nofolder/file.bin", OpenMode_Write, 1);
    EXPECT_EQ(kept.Open(true), nullptr);
    EXPECT_FALSE(fs::exists(dir + "/out/nofolder"));
}

TEST_F(GeneratorFilesTest, BlobsAreSavedAndLoadedByName) {
    GeneratorSystem system;
    system.GetFileSystem().Init(dir.c_str(), "out");
    Ptr<BlobHandler> version;
    version.Adopt(new TypedBlobHandler<SdkVersionBlob>());
    SdkVersionBlobBuilder builder;
    ASSERT_NE(builder.Build(*version), nullptr);

    // Both byte orders go through the same names, so the second round overwrites the first. The
    // loaded blob must match the original in memory whichever order was written.
    for (u32 endianness : {0u, 1u}) {
        SCOPED_TRACE(endianness);
        ASSERT_TRUE(system.SaveBlobFile("blobs/version.blob", *version, endianness));
        Ptr<BlobHandler> back;
        back.Adopt(BlobRegistry::GetBlobTypeDescriptor(1280)->CreateBlobHandler());
        ASSERT_NE(system.LoadBlobFile("blobs/version.blob", *back), nullptr);
        EXPECT_EQ(std::memcmp(back->GetBlob(), version->GetBlob(), version->GetDeepSize()), 0);

        Ptr<BlobAggregate> aggregate;
        aggregate.Adopt(new BlobAggregate());
        aggregate->AddBlobHandler(version.Get());
        ASSERT_TRUE(system.SaveBlobAggregate("blobs/all.aggregate", *aggregate, endianness));
        Ptr<BlobAggregate> loaded;
        loaded.Adopt(new BlobAggregate());
        ASSERT_TRUE(system.LoadBlobAggregate("blobs/all.aggregate", *loaded));
        EXPECT_EQ(loaded->GetBlobCount(), aggregate->GetBlobCount());
    }
    Ptr<BlobHandler> none;
    none.Adopt(BlobRegistry::GetBlobTypeDescriptor(1280)->CreateBlobHandler());
    EXPECT_EQ(system.LoadBlobFile("blobs/missing.blob", *none), nullptr);
    Ptr<BlobAggregate> empty;
    empty.Adopt(new BlobAggregate());
    EXPECT_FALSE(system.LoadBlobAggregate("blobs/missing.aggregate", *empty));
}
