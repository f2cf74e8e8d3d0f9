// A snapshot of what a path in the file system is: kind, size and times.
#ifndef CORVID_UTIL_FILEPATHINFO_H
#define CORVID_UTIL_FILEPATHINFO_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** What a path was when the snapshot was taken. Times are microseconds since 1970-01-01 UTC. A reset snapshot (all
 *  fields 0) describes a path that does not exist. */
class FilePathInfo
{
public:
   FilePathInfo() noexcept = default;

   /** Takes a snapshot of the path as SetFilePath() does. */
   explicit FilePathInfo(const char* path) { SetFilePath(path); }

   FilePathInfo(bool exists, bool isRegularFile, bool isDirectory, bool isSymLink, uint64 size, uint64 accessTime,
                uint64 creationTime, uint64 modificationTime) noexcept;

   /** Takes a new snapshot. Trailing slashes are ignored and symbolic links followed, except that the symbolic-link
    *  flag tells whether the path itself is one. A missing path (or null) gives the reset snapshot. */
   void SetFilePath(const char* path);

   /** All fields 0. */
   void Reset() noexcept { *this = FilePathInfo(); }

   bool Exists() const noexcept { return (_flags & FLAG_EXISTS) != 0; }
   bool IsRegularFile() const noexcept { return (_flags & FLAG_REGULAR_FILE) != 0; }
   bool IsDirectory() const noexcept { return (_flags & FLAG_DIRECTORY) != 0; }
   bool IsSymLink() const noexcept { return (_flags & FLAG_SYMLINK) != 0; }

   uint64 GetFileSize() const noexcept { return _size; }
   uint64 GetAccessTime() const noexcept { return _accessTime; }
   uint64 GetCreationTime() const noexcept { return _creationTime; }
   uint64 GetModificationTime() const noexcept { return _modificationTime; }

   bool operator==(const FilePathInfo& rhs) const = default;

private:
   static constexpr uint32 FLAG_EXISTS = 1u << 0;
   static constexpr uint32 FLAG_REGULAR_FILE = 1u << 1;
   static constexpr uint32 FLAG_DIRECTORY = 1u << 2;
   static constexpr uint32 FLAG_SYMLINK = 1u << 3;

   void SetFilePathAux(const char* path);

   uint32 _flags = 0;
   uint64 _size = 0;
   uint64 _accessTime = 0;
   uint64 _creationTime = 0;
   uint64 _modificationTime = 0;
};

} // namespace corvid

#endif
