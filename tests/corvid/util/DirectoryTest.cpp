/*
 * Exercises the folder, path-information and file-copy helpers against real files and folders on
 * disk. Each test builds its own small tree under a TempFolder, calls the helper, then checks the
 * result with std::filesystem, stat() or a read-back, so a wrong status and a wrong effect on disk
 * show up separately. Expected system failures are written as status_t(strerror(code)), which ties
 * the returned status to one particular errno value. Steps within a test build on one another:
 * later checks often rely on what an earlier call created, moved or deleted.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "corvid/util/Directory.h"
#include "corvid/util/FilePathInfo.h"
#include "corvid/util/FileUtilityFunctions.h"
#include "support/TempFolder.h"

using namespace corvid;
namespace fs = std::filesystem;

namespace
{

// Walks from the current entry to the end and leaves d there, so a second listing needs Rewind()
// first. The set makes the result independent of the order in which the file system returns
// entries.
std::set<std::string> ListNames(Directory& d)
{
   std::set<std::string> names;
   // Each name is copied into a std::string before d++ moves on, so no pointer to an earlier entry
   // is kept.
   for (const char* n; (n = d.GetCurrentEntryName()) != nullptr; d++) names.insert(n);
   return names;
}

} // namespace

TEST(DirectoryTest, ListsEntriesAndStoresPathWithSlash)
{
   TempFolder tmp;
   TempFolder::WriteFile(tmp / "a.txt", "a");
   fs::create_directory(tmp / "sub");

   Directory d(tmp.Path().c_str());
   // An ASSERT, because a closed Directory returns a null path and building a std::string from
   // null on the next line would be undefined.
   ASSERT_TRUE(d.IsOpen());
   EXPECT_EQ(std::string(d.GetPath()), tmp.Path() + "/");
   EXPECT_EQ(ListNames(d), (std::set<std::string>{".", "..", "a.txt", "sub"}));
   EXPECT_EQ(d.GetCurrentEntryName(), nullptr);

   d.Rewind();
   // Four is the two created entries plus "." and "..", which the listing does not filter out.
   EXPECT_EQ(ListNames(d).size(), 4u);

   // A path that already ends in a slash must not gain a second one.
   ASSERT_TRUE(d.SetDir((tmp.Path() + "/").c_str()).IsOK());
   EXPECT_EQ(std::string(d.GetPath()), tmp.Path() + "/");

   // Setting a null folder counts as success and closes the current one, after which path and
   // entry name are both null.
   EXPECT_TRUE(d.SetDir(nullptr).IsOK());
   EXPECT_FALSE(d.IsOpen());
   EXPECT_EQ(d.GetPath(), nullptr);
   EXPECT_EQ(d.GetCurrentEntryName(), nullptr);
}

TEST(DirectoryTest, MissingFolderIsAnErrnoStatus)
{
   TempFolder tmp;
   const std::string missing = tmp / "nope";
   Directory d;
   const status_t ret = d.SetDir(missing.c_str());
   EXPECT_EQ(ret, status_t(strerror(ENOENT)));
   EXPECT_FALSE(d.IsOpen());
   EXPECT_EQ(d.GetPath(), nullptr);
   EXPECT_FALSE(Directory::Exists(missing.c_str()));
   EXPECT_FALSE(Directory::Exists(nullptr));
   EXPECT_TRUE(Directory::Exists(tmp.Path().c_str()));
}

TEST(DirectoryTest, MakeDirectoryWithAndWithoutParents)
{
   TempFolder tmp;
   const std::string deep = tmp / "x/y/z";
   // The first flag asks for missing parents to be created, the second makes an existing folder an
   // error. With neither, x/y/z fails because x/y is absent, and x must not be left behind.
   EXPECT_EQ(Directory::MakeDirectory(deep.c_str(), false, false), status_t(strerror(ENOENT)));
   EXPECT_FALSE(fs::exists(tmp / "x"));

   EXPECT_TRUE(Directory::MakeDirectory(deep.c_str(), true, false).IsOK());
   EXPECT_TRUE(fs::is_directory(deep));
   // Repeating the call on an existing folder succeeds; the same call with the last flag set gives
   // EEXIST.
   EXPECT_TRUE(Directory::MakeDirectory(deep.c_str(), true, false).IsOK());
   EXPECT_EQ(Directory::MakeDirectory(deep.c_str(), true, true), status_t(strerror(EEXIST)));

   // A bare name has no folder part, so there is nothing to create. With a path, just the parents
   // p/q appear, not the file itself.
   EXPECT_TRUE(Directory::MakeDirectoryForFile("bare_file_name.txt").IsOK());
   EXPECT_TRUE(Directory::MakeDirectoryForFile((tmp / "p/q/file.txt").c_str()).IsOK());
   EXPECT_TRUE(fs::is_directory(tmp / "p/q"));
   EXPECT_FALSE(fs::exists(tmp / "p/q/file.txt"));
}

TEST(DirectoryTest, DeleteDirectoryKeepsWhatLinksPointTo)
{
   TempFolder tmp;
   const std::string tree = tmp / "tree", outside = tmp / "outside";
   fs::create_directories(tree + "/sub/subsub");
   fs::create_directory(outside);
   TempFolder::WriteFile(outside + "/keep.txt", "keep");
   TempFolder::WriteFile(tree + "/f1", "1");
   TempFolder::WriteFile(tree + "/sub/f2", "2");
   TempFolder::WriteFile(tree + "/sub/subsub/f3", "3");
   // The link sits inside the tree but points outside it. A recursive delete that followed it
   // would remove keep.txt, so the link itself has to be unlinked instead.
   fs::create_directory_symlink(outside, tree + "/sub/link");

   // Without forceDeleteContents a non-empty folder stays whole.
   EXPECT_EQ(Directory::DeleteDirectory(tree.c_str(), false), status_t(strerror(ENOTEMPTY)));
   EXPECT_TRUE(fs::exists(tree + "/f1"));

   EXPECT_TRUE(Directory::DeleteDirectory(tree.c_str(), true).IsOK());
   EXPECT_FALSE(fs::exists(tree));
   EXPECT_EQ(TempFolder::ReadFile(outside + "/keep.txt"), "keep");

   EXPECT_EQ(Directory::DeleteDirectory(nullptr, true), B_BAD_ARGUMENT);
   EXPECT_TRUE(Directory::DeleteDirectory(tree.c_str(), true).IsError());
}

TEST(FilePathInfoTest, KindsSizesAndTimes)
{
   TempFolder tmp;
   const std::string file = tmp / "f.bin", link = tmp / "link", dirLink = tmp / "dirlink";
   TempFolder::WriteFile(file, std::string(1234, 'x'));
   fs::create_symlink(file, link);
   fs::create_directory_symlink(tmp.Path(), dirLink);

   const FilePathInfo f(file.c_str());
   EXPECT_TRUE(f.Exists());
   EXPECT_TRUE(f.IsRegularFile());
   EXPECT_FALSE(f.IsDirectory());
   EXPECT_FALSE(f.IsSymLink());
   EXPECT_EQ(f.GetFileSize(), 1234u);
   struct stat st;
   ASSERT_EQ(stat(file.c_str(), &st), 0);
   // Times are in microseconds: 5 s and 2500 ns give 5000000 + 2 = 5000002. The cast keeps the
   // multiplication in 64 bits.
   EXPECT_EQ(f.GetModificationTime(), uint64(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000);
   EXPECT_GT(f.GetCreationTime(), 0u);
   EXPECT_LE(f.GetCreationTime(), f.GetModificationTime());

   const FilePathInfo l(link.c_str());
   // Kind and size describe the link's target, hence 1234 bytes, while IsSymLink() describes the
   // path itself, so both kinds of flag are true together.
   EXPECT_TRUE(l.Exists() && l.IsRegularFile() && l.IsSymLink());
   EXPECT_EQ(l.GetFileSize(), 1234u);

   const FilePathInfo dl(dirLink.c_str());
   EXPECT_TRUE(dl.Exists() && dl.IsDirectory() && dl.IsSymLink());

   // Trailing slashes name the same folder.
   const FilePathInfo d1(tmp.Path().c_str()), d2((tmp.Path() + "///").c_str());
   EXPECT_TRUE(d1.IsDirectory());
   EXPECT_EQ(d1, d2);

   // A missing path and a null path both compare equal to a default-constructed object.
   EXPECT_EQ(FilePathInfo((tmp / "missing").c_str()), FilePathInfo());
   EXPECT_EQ(FilePathInfo(nullptr), FilePathInfo());
   EXPECT_EQ(FilePathInfo(true, false, true, true, 1, 2, 3, 4), FilePathInfo(true, false, true, true, 1, 2, 3, 4));
   EXPECT_TRUE(FilePathInfo(false, false, false, true, 0, 0, 0, 0).IsSymLink());
}

TEST(FileUtilityTest, CopyFileMakesAnIdenticalFile)
{
   TempFolder tmp;
   std::string data(10000, '\0');
   // The low byte of i * 7 repeats every 256 bytes; mixing in i >> 8 makes the blocks differ. Byte
   // 0 is 0 but byte 256 is 1, so a repeated or misplaced block would be noticed.
   for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>((i * 7) ^ (i >> 8));
   const std::string src = tmp / "src.bin", dst = tmp / "dst.bin";
   TempFolder::WriteFile(src, data);
   TempFolder::WriteFile(dst, std::string(20000, 'z')); // an existing longer file gets truncated

   EXPECT_TRUE(CopyFile(src.c_str(), dst.c_str()).IsOK());
   EXPECT_EQ(TempFolder::ReadFile(dst), data);

   // Onto itself: nothing happens.
   EXPECT_TRUE(CopyFile(src.c_str(), src.c_str()).IsOK());
   EXPECT_EQ(TempFolder::ReadFile(src), data);

   // Into a missing folder: the errno status and no file left behind.
   const std::string bad = tmp / "nofolder/dst.bin";
   EXPECT_EQ(CopyFile(src.c_str(), bad.c_str()), status_t(strerror(ENOENT)));
   EXPECT_FALSE(fs::exists(bad));

   // A missing source folder with allowCopyFolder falls back to the single-file copy's open error.
   EXPECT_EQ(CopyFile((tmp / "nosrc").c_str(), (tmp / "nodst").c_str(), true), status_t(strerror(ENOENT)));
}

TEST(FileUtilityTest, CopyFolderTree)
{
   TempFolder tmp;
   const std::string src = tmp / "src", dst = tmp / "out/dst";
   fs::create_directories(src + "/inner");
   TempFolder::WriteFile(src + "/a", "alpha");
   TempFolder::WriteFile(src + "/inner/b", "beta");

   // The parent folder "out" does not exist yet, so the folder copy has to create it as well.
   EXPECT_TRUE(CopyFile(src.c_str(), dst.c_str(), true).IsOK());
   EXPECT_EQ(TempFolder::ReadFile(dst + "/a"), "alpha");
   EXPECT_EQ(TempFolder::ReadFile(dst + "/inner/b"), "beta");

   // An existing destination folder is an error.
   EXPECT_EQ(CopyFile(src.c_str(), dst.c_str(), true), status_t(strerror(EEXIST)));
   // Without allowCopyFolder a folder source is an error too.
   EXPECT_TRUE(CopyFile(src.c_str(), (tmp / "other").c_str(), false).IsError());
}

TEST(FileUtilityTest, ExistsRenameDelete)
{
   TempFolder tmp;
   const std::string a = tmp / "a", b = tmp / "b";
   EXPECT_FALSE(FileExists(a.c_str()));
   EXPECT_FALSE(FileExists(nullptr));
   TempFolder::WriteFile(a, "data");
   EXPECT_TRUE(FileExists(a.c_str()));

   EXPECT_TRUE(RenameFile(a.c_str(), b.c_str()).IsOK());
   EXPECT_FALSE(FileExists(a.c_str()));
   EXPECT_EQ(TempFolder::ReadFile(b), "data");
   // The earlier rename moved a away, so repeating it finds no source, and b keeps its data for
   // the delete below.
   EXPECT_EQ(RenameFile(a.c_str(), b.c_str()), status_t(strerror(ENOENT)));

   EXPECT_TRUE(DeleteFile(b.c_str()).IsOK());
   EXPECT_FALSE(FileExists(b.c_str()));
   EXPECT_EQ(DeleteFile(b.c_str()), status_t(strerror(ENOENT)));
}
