// Testing, renaming, copying and deleting files.
#ifndef CORVID_UTIL_FILEUTILITYFUNCTIONS_H
#define CORVID_UTIL_FILEUTILITYFUNCTIONS_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** True when the file can be opened for reading. */
bool FileExists(const char* path);

/** rename(); the errno status on failure. */
status_t RenameFile(const char* oldPath, const char* newPath);

/** Copies a file (created or truncated at newPath). With allowCopyFolder a folder is copied as a whole tree into a
 *  new folder (an existing destination is an error). Identical paths do nothing. A failed file copy leaves no
 *  destination file behind. */
status_t CopyFile(const char* oldPath, const char* newPath, bool allowCopyFolder = false);

/** unlink(); the errno status on failure. */
status_t DeleteFile(const char* path);

} // namespace corvid

#endif
