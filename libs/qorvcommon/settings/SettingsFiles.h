// Settings files: one flattened Message per file, plain or as one independent zlib block, with time-stamped
// backups of the replaced file in the settings folder's "Core_Backups".
#ifndef QORVCOMMON_SETTINGS_SETTINGSFILES_H
#define QORVCOMMON_SETTINGS_SETTINGSFILES_H

#include "corvid/message/Message.h"
#include "corvid/util/BitChord.h"

namespace qorvcommon
{

using namespace corvid;

/** Bits of the flags of WriteSettingsFile(). */
enum
{
   WRITE_SETTINGS_FLAG_NO_BACKUP = 0, ///< make no backup of the file being replaced
   WRITE_SETTINGS_FLAG_BACKUP_ONLY,   ///< copy the current file to the backups and write nothing
   NUM_WRITE_SETTINGS_FLAGS
};

/** Tag of the write-flag chord. */
struct WriteSettingsFlagsTag;
using WriteSettingsFlags = BitChord<NUM_WRITE_SETTINGS_FLAGS, WriteSettingsFlagsTag>;

/** The most bytes a settings file may hold as a flat message, plain or once inflated: the largest stored content the
 *  library reads (a cue archive's bound), far above what settings hold (the registry's entries, preferences). A
 *  compressed file that states more is refused before anything is inflated, so a small file cannot make the reader
 *  inflate and read tens of MB (a 60 KB file stating 60 MiB took 10 s); a plain file longer than this is refused
 *  unread, and no message whose flat form is larger is written. */
inline constexpr uint32 MAX_SETTINGS_FILE_INFLATED_SIZE = 16 * 1024 * 1024;

/** Reads a settings file (plain or compressed) into msg. The system's error when the file does not open,
 *  B_IO_ERROR when it cannot be read in full, B_INFLATED_SIZE_OVER_LIMIT for a compressed file that states more
 *  than MAX_SETTINGS_FILE_INFLATED_SIZE bytes and B_BAD_DATA for a longer plain one (both logged), else the status
 *  of unflattening. On any error msg is left as it was. */
status_t ReadSettingsFile(const String& path, Message& msg);

/** Writes msg to path, deflated when compressionLevel is above 0 (B_BAD_ARGUMENT, and nothing written, when its flat
 *  form is larger than MAX_SETTINGS_FILE_INFLATED_SIZE: it would not read back). Unless told otherwise, the current
 * file is first copied to the backups folder under GetBackupFileNameFor() (an existing backup is never overwritten).
 *  The new content goes to a temporary file in the same folder that is flushed and then renamed over path, so
 *  a failed write leaves the previous file as it was. B_IO_ERROR when the content cannot be written. */
status_t WriteSettingsFile(const String& path, const Message& msg, int compressionLevel,
                           WriteSettingsFlags flags = WriteSettingsFlags());

/** "base @ YYYY-MM-DD hhHmmMss.ext" of the file's name (without folder) at the given modification time, shown as
 *  local time; an earlier backup infix of the name is dropped first. */
String GetBackupFileNameFor(const String& path, uint64 modificationTimeMicros);

/** The path with a backup infix (" @ 2..." up to the extension) removed; unchanged when it has none. */
String GetFileNameWithoutBackupInfix(const String& path);

} // namespace qorvcommon

#endif
