/*
 * Fills a snapshot of a path from the file system. SetFilePath() strips trailing slashes and hands
 * the result to SetFilePathAux(), which clears the old fields before asking statx() about the
 * target and lstat() about the path itself. A failed statx() ends the work there, so the fields
 * stay at 0.
 */
#include "corvid/util/FilePathInfo.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace corvid
{

namespace
{

// Nanoseconds are cut, not rounded: 2 s and 3999 ns give 2000003.
uint64 ToMicros(const struct statx_timestamp& t)
{
   return (static_cast<uint64>(t.tv_sec) * 1000000) + (t.tv_nsec / 1000);
}

} // namespace

FilePathInfo::FilePathInfo(bool exists, bool isRegularFile, bool isDirectory, bool isSymLink, uint64 size,
                           uint64 accessTime, uint64 creationTime, uint64 modificationTime) noexcept
    : _flags((exists ? FLAG_EXISTS : 0u) | (isRegularFile ? FLAG_REGULAR_FILE : 0u) |
             (isDirectory ? FLAG_DIRECTORY : 0u) | (isSymLink ? FLAG_SYMLINK : 0u)),
      _size(size), _accessTime(accessTime), _creationTime(creationTime), _modificationTime(modificationTime)
{
}

void FilePathInfo::SetFilePath(const char* path)
{
   if (path == nullptr)
   {
      Reset();
      return;
   }

   size_t len = strlen(path);
   // With a trailing slash lstat() would follow a link to a folder, and the link flag would be
   // lost. The root keeps one slash: "//" becomes "/", while "a//" becomes "a".
   if ((len > 1) && (path[len - 1] == '/'))
   {
      while ((len > 1) && (path[len - 1] == '/')) len--;
      char* trimmed = static_cast<char*>(malloc(len + 1));
      if (trimmed)
      {
         memcpy(trimmed, path, len);
         trimmed[len] = '\0';
         SetFilePathAux(trimmed);
         free(trimmed);
         return;
      }
      CORVID_WARN_OUT_OF_MEMORY; // fall back to the path as given
   }
   SetFilePathAux(path);
}

void FilePathInfo::SetFilePathAux(const char* path)
{
   Reset();

   // statx gives the creation (birth) time where the file system records it; elsewhere the modification time
   // stands in, so that ordering files by creation time still means something.
   struct statx sx;
   const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
   // Flags of 0 follow links, so a dangling link counts as missing, without even its link flag.
   if (statx(AT_FDCWD, path, 0, mask, &sx) != 0) return;

   _flags = FLAG_EXISTS;
   if (S_ISDIR(sx.stx_mode)) _flags |= FLAG_DIRECTORY;
   if (S_ISREG(sx.stx_mode)) _flags |= FLAG_REGULAR_FILE;
   _size = sx.stx_size;
   _accessTime = ToMicros(sx.stx_atime);
   _modificationTime = ToMicros(sx.stx_mtime);
   _creationTime = (sx.stx_mask & STATX_BTIME) ? ToMicros(sx.stx_btime) : _modificationTime;

   struct stat ls;
   if ((lstat(path, &ls) == 0) && S_ISLNK(ls.st_mode)) _flags |= FLAG_SYMLINK;
}

} // namespace corvid
