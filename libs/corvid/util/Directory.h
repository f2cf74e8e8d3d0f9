// Listing, creating and deleting folders.
#ifndef CORVID_UTIL_DIRECTORY_H
#define CORVID_UTIL_DIRECTORY_H

#include <dirent.h>

#include "corvid/support/NotCopyable.h"
#include "corvid/util/RefCount.h"

namespace corvid
{

/** Walks the entries of one folder ("." and ".." included, as the platform lists them). */
class Directory : public RefCountable, private NotCopyable
{
public:
   Directory() noexcept = default;

   /** Opens dirPath as SetDir() does (check IsOpen() for the outcome). */
   explicit Directory(const char* dirPath) { (void)SetDir(dirPath); }

   ~Directory() override { Reset(); }

   /** Closes whatever is open, then opens dirPath and makes its first entry current. A null path leaves the
    *  object closed and succeeds; a folder that cannot be opened gives the errno status. */
   status_t SetDir(const char* dirPath);

   /** Closes the listing and forgets the path. */
   void Reset();

   /** Steps to the next entry; the current name becomes null at the end. */
   void operator++(int);

   /** Starts the listing over at its first entry. */
   void Rewind();

   /** The current entry's name, or null. Valid until the next step, Rewind(), Reset() or SetDir(). */
   const char* GetCurrentEntryName() const noexcept { return _currentEntryName; }

   /** The folder's path as given, always ending in '/'; null when nothing is open. */
   const char* GetPath() const noexcept { return _path; }

   bool IsOpen() const noexcept { return _dir != nullptr; }

   /** True when dirPath is not null and can be opened as a folder. */
   static bool Exists(const char* dirPath);

   /** mkdir with mode 0777 (filtered by the umask). forceCreateParents creates the missing folders above it
    *  first; an existing folder is an error only with errorIfExists. */
   static status_t MakeDirectory(const char* dirPath, bool forceCreateParents, bool errorIfExists = true);

   /** Makes sure the folder that would hold filePath exists (nothing to do for a bare file name). */
   static status_t MakeDirectoryForFile(const char* filePath);

   /** rmdir; with forceDeleteContents the folder's contents go first. Symbolic links are removed as links and
    *  never followed. */
   static status_t DeleteDirectory(const char* dirPath, bool forceDeleteContents = true);

private:
   void ReadNextEntry();

   char* _path = nullptr;
   DIR* _dir = nullptr;
   const char* _currentEntryName = nullptr;
};

using DirectoryRef = Ref<Directory>;

} // namespace corvid

#endif
