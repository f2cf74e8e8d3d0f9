/*
 * Walks the entries of a folder and creates or deletes folder trees. SetDir() opens the folder and
 * already reads the first entry, each increment reads the next, and a null name ends the walk. The
 * static functions work on paths alone; DeleteDirectory() uses a Directory of its own at each
 * level of the tree. Failures of system calls come back as the status for errno.
 */
#include "corvid/util/Directory.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace corvid
{

namespace
{

// A malloc'd copy of the first len bytes of text followed by the suffix; null (after the memory report) on failure.
char* CopyWith(const char* text, size_t len, const char* suffix)
{
   const size_t suffixLen = strlen(suffix);
   char* ret = static_cast<char*>(malloc(len + suffixLen + 1));
   if (ret == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return nullptr;
   }
   memcpy(ret, text, len);
   memcpy(ret + len, suffix, suffixLen + 1);
   return ret;
}

bool IsDotOrDotDot(const char* name)
{
   return (strcmp(name, ".") == 0) || (strcmp(name, "..") == 0);
}

} // namespace

status_t Directory::SetDir(const char* dirPath)
{
   // The previous folder is closed first, so a failed or null SetDir() leaves the object empty.
   Reset();
   if (dirPath == nullptr) return B_NO_ERROR;

   const size_t len = strlen(dirPath);
   // The length test comes first, as an empty path has no last character to look at. "a" is stored
   // as "a/", while "a/" stays as it is.
   const bool needsSlash = (len == 0) || (dirPath[len - 1] != '/');
   _path = CopyWith(dirPath, len, needsSlash ? "/" : "");
   if (_path == nullptr) return B_OUT_OF_MEMORY;

   _dir = opendir(dirPath);
   if (_dir == nullptr)
   {
      // The status is taken before Reset(), whose calls may overwrite errno.
      const status_t ret = B_ERRNO;
      Reset();
      return ret;
   }
   ReadNextEntry();
   return B_NO_ERROR;
}

void Directory::Reset()
{
   free(_path);
   _path = nullptr;
   if (_dir) closedir(_dir);
   _dir = nullptr;
   // The name points into the closed stream's storage, so it must not outlive it.
   _currentEntryName = nullptr;
}

void Directory::operator++(int)
{
   ReadNextEntry();
}

void Directory::Rewind()
{
   if (_dir == nullptr) return;
   rewinddir(_dir);
   ReadNextEntry();
}

void Directory::ReadNextEntry()
{
   // readdir() returns null at the end and also on an error, so both end the walk. The name it
   // gives is good only until the next read or the close.
   const struct dirent* entry = _dir ? readdir(_dir) : nullptr;
   _currentEntryName = entry ? entry->d_name : nullptr;
}

bool Directory::Exists(const char* dirPath)
{
   if (dirPath == nullptr) return false;
   DIR* d = opendir(dirPath);
   if (d == nullptr) return false;
   closedir(d);
   return true;
}

status_t Directory::MakeDirectory(const char* dirPath, bool forceCreateParents, bool errorIfExists)
{
   if (dirPath == nullptr) return B_BAD_ARGUMENT;
   if (forceCreateParents)
   {
      const char* lastSlash = strrchr(dirPath, '/');
      // A slash at the very start is the root, which needs no creating and ends the recursion, as
      // does a path without a slash.
      if ((lastSlash != nullptr) && (lastSlash > dirPath))
      {
         char* parent = CopyWith(dirPath, lastSlash - dirPath, "");
         if (parent == nullptr) return B_OUT_OF_MEMORY;
         // For "a/b/c" this makes "a", then "a/b", before the mkdir() below makes the last part.
         // Passing false for errorIfExists accepts a parent that something else creates after the
         // Exists() check.
         const status_t ret = Exists(parent) ? B_NO_ERROR : MakeDirectory(parent, true, false);
         free(parent);
         if (ret.IsError()) return ret;
      }
   }
   if (mkdir(dirPath, 0777) == 0) return B_NO_ERROR;
   return ((errno == EEXIST) && (!errorIfExists)) ? B_NO_ERROR : B_ERRNO;
}

status_t Directory::MakeDirectoryForFile(const char* filePath)
{
   if (filePath == nullptr) return B_BAD_ARGUMENT;
   const char* lastSlash = strrchr(filePath, '/');
   if (lastSlash == nullptr) return B_NO_ERROR;
   if (lastSlash == filePath) return B_NO_ERROR; // a file in the root folder

   char* folder = CopyWith(filePath, lastSlash - filePath, "");
   if (folder == nullptr) return B_OUT_OF_MEMORY;
   const status_t ret = MakeDirectory(folder, true, false);
   free(folder);
   return ret;
}

status_t Directory::DeleteDirectory(const char* dirPath, bool forceDeleteContents)
{
   if (forceDeleteContents)
   {
      if (dirPath == nullptr) return B_BAD_ARGUMENT;
      Directory d;
      const status_t openRet = d.SetDir(dirPath);
      if (openRet.IsError()) return openRet;

      // GetPath() always ends in '/', so it is the prefix of every child path.
      const char* folder = d.GetPath();
      const size_t folderLen = strlen(folder);
      for (const char* name; (name = d.GetCurrentEntryName()) != nullptr; d++)
      {
         // Following these two would lead the recursion back into this folder or up into its
         // parent.
         if (IsDotOrDotDot(name)) continue;
         char* child = CopyWith(folder, folderLen, name);
         if (child == nullptr) return B_OUT_OF_MEMORY;
         // unlink removes files and links (never what a link points to); only real folders get here twice.
         status_t ret;
         // The recursive call empties a folder and removes it with its own rmdir().
         if (unlink(child) != 0) ret = DeleteDirectory(child, true);
         free(child);
         // The first failure ends the whole delete; entries removed before it stay removed.
         if (ret.IsError()) return ret;
      }
   }
   if (dirPath == nullptr) return B_BAD_ARGUMENT;
   // rmdir() takes only an empty folder, so without forceDeleteContents a folder with entries is
   // reported as an error.
   return (rmdir(dirPath) == 0) ? B_NO_ERROR : B_ERRNO;
}

} // namespace corvid
