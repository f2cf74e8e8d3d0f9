/*
 * Tests, renames, copies and deletes files through stdio and POSIX calls, turning their failures
 * into status codes. CopyFile() picks the route: a folder, when allowed, goes to CopyFolder(),
 * which calls CopyFile() again for its entries and so descends the tree, while CopyOneFile()
 * copies the single files. The first error stops the whole copy and travels back up, leaving the
 * entries already copied in place.
 */
#include "corvid/util/FileUtilityFunctions.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "corvid/util/Directory.h"
#include "corvid/util/FilePathInfo.h"
#include "corvid/util/String.h"

namespace corvid
{

namespace
{

status_t CopyOneFile(const char* oldPath, const char* newPath)
{
   FILE* in = fopen(oldPath, "rb");
   if (in == nullptr) return B_ERRNO;
   FILE* out = fopen(newPath, "wb");
   if (out == nullptr)
   {
      // Taken before fclose(), which may change errno.
      const status_t ret = B_ERRNO;
      fclose(in);
      return ret;
   }

   status_t ret;
   char buf[4096];
   while (true)
   {
      const size_t numRead = fread(buf, 1, sizeof(buf), in);
      if ((numRead < sizeof(buf)) && ferror(in))
      {
         ret = ((errno != 0) ? B_ERRNO : B_IO_ERROR);
         break;
      }
      if ((numRead > 0) && (fwrite(buf, 1, numRead, out) < numRead))
      {
         ret = ((errno != 0) ? B_ERRNO : B_IO_ERROR);
         break;
      }
      // A file of 5000 bytes takes reads of 4096 and 904; one of 8192 ends with a third read of 0
      // bytes, which writes nothing.
      if (numRead < sizeof(buf)) break; // end of file
   }

   // A failed close loses buffered output too.
   if ((fclose(out) != 0) && ret.IsOK()) ret = B_ERRNO;
   fclose(in);
   if (ret.IsError()) (void)unlink(newPath);
   return ret;
}

status_t CopyFolder(const char* oldPath, const char* newPath)
{
   Directory src(oldPath);
   if (!src.IsOpen()) return B_FILE_NOT_FOUND;

   const status_t mkRet = Directory::MakeDirectory(newPath, true, true);
   if (mkRet.IsError()) return mkRet;

   Directory dst(newPath);
   if (!dst.IsOpen()) return B_FILE_NOT_FOUND;

   const String srcFolder(src.GetPath()), dstFolder(dst.GetPath());
   for (const char* name; (name = src.GetCurrentEntryName()) != nullptr; src++)
   {
      // "." would lead back into this same folder and ".." out of the tree being copied.
      if ((strcmp(name, ".") == 0) || (strcmp(name, "..") == 0)) continue;
      // Both folder paths end in '/', so the name can be appended directly: "a/" and "x" give
      // "a/x".
      const status_t ret = CopyFile((srcFolder + name).Cstr(), (dstFolder + name).Cstr(), true);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

} // namespace

bool FileExists(const char* path)
{
   FILE* f = path ? fopen(path, "rb") : nullptr;
   if (f == nullptr) return false;
   fclose(f);
   return true;
}

status_t RenameFile(const char* oldPath, const char* newPath)
{
   if ((oldPath == nullptr) || (newPath == nullptr)) return B_BAD_ARGUMENT;
   return (rename(oldPath, newPath) == 0) ? B_NO_ERROR : B_ERRNO;
}

status_t CopyFile(const char* oldPath, const char* newPath, bool allowCopyFolder)
{
   if ((oldPath == nullptr) || (newPath == nullptr)) return B_BAD_ARGUMENT;
   if (strcmp(oldPath, newPath) == 0) return B_NO_ERROR;
   // FilePathInfo follows links, so a link to a folder is copied as a folder with its contents.
   if ((allowCopyFolder) && (FilePathInfo(oldPath).IsDirectory())) return CopyFolder(oldPath, newPath);
   return CopyOneFile(oldPath, newPath);
}

status_t DeleteFile(const char* path)
{
   if (path == nullptr) return B_BAD_ARGUMENT;
   return (unlink(path) == 0) ? B_NO_ERROR : B_ERRNO;
}

} // namespace corvid
