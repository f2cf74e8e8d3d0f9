#include "qorvcommon/settings/SettingsFiles.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvid/dataio/FileDataIO.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/FilePathInfo.h"
#include "corvid/util/FileUtilityFunctions.h"
#include "corvid/util/HumanReadableTime.h"
#include "corvid/util/SysLog.h"
#include "corvid/zlib/ZLibUtilityFunctions.h"
#include "qorvcommon/settings/CoreSettings.h"

namespace qorvcommon
{

namespace
{

const char* const BACKUP_INFIX = " @ ";
constexpr uint32 MAX_BACKUP_NAME_ATTEMPTS = 1000;

std::atomic<uint32> _tempFileCounter{0};

/** A name for a temporary file beside path that no other writer of this process or another one picks. */
String MakeTempPathFor(const String& path)
{
   return path + String(".tmp-%1-%2").Arg(static_cast<uint32>(getpid())).Arg(++_tempFileCounter);
}

/** The backup name; attempt 1 is the plain name, later attempts add " (n)" before the extension. */
String MakeBackupName(const String& path, uint64 modificationTimeMicros, uint32 attempt)
{
   const int32 slash = path.LastIndexOf('/');
   const String name = (slash >= 0) ? path.Substring(static_cast<uint32>(slash) + 1) : path;

   const int32 dot = name.LastIndexOf('.');
   String base = (dot >= 0) ? name.Substring(0, static_cast<uint32>(dot)) : name;
   const String ext = (dot >= 0) ? name.Substring(static_cast<uint32>(dot)) : String();
   base = GetFileNameWithoutBackupInfix(base);

   String timeText = GetHumanReadableTimeString(modificationTimeMicros, TIME_TYPE_UTC);
   (void)timeText.Replace(':', 'h', 1);
   (void)timeText.Replace(':', 'm', 1);
   (void)timeText.Replace('/', '-');

   String ret = base + BACKUP_INFIX + timeText;
   if (attempt > 1) ret += String(" (%1)").Arg(attempt);
   return ret + ext;
}

/** Copies the file into the backups folder under its backup name, never replacing an existing file there: the
 *  copy is made under a temporary name and then hard-linked to the first free name. */
status_t CopyToBackup(const String& path, uint64 modTime, const String& backupFolder, String& retBackupPath)
{
   retBackupPath = backupFolder + MakeBackupName(path, modTime, 1);
   const String temp = MakeTempPathFor(backupFolder + ".backup");
   status_t ret = CopyFile(path.Cstr(), temp.Cstr());
   if (ret.IsError()) return ret;

   ret = B_IO_ERROR;
   for (uint32 attempt = 1; attempt <= MAX_BACKUP_NAME_ATTEMPTS; attempt++)
   {
      retBackupPath = backupFolder + MakeBackupName(path, modTime, attempt);
      if (link(temp.Cstr(), retBackupPath.Cstr()) == 0)
      {
         ret = B_NO_ERROR;
         break;
      }
      if (errno != EEXIST)
      {
         ret = B_ERRNO;
         break;
      }
   }
   (void)unlink(temp.Cstr());
   return ret;
}

/** Writes the bytes to a temporary file beside path, flushes it to disk and renames it over path. A path that is
 *  a symbolic link keeps being one: the file it points to is replaced. */
status_t WriteFileAtomically(const String& givenPath, const uint8* bytes, uint32 numBytes)
{
   String path = givenPath;
   struct stat lst;
   if ((lstat(givenPath.Cstr(), &lst) == 0) && S_ISLNK(lst.st_mode))
   {
      char* resolved = realpath(givenPath.Cstr(), nullptr);
      if (resolved != nullptr)
      {
         path = resolved;
         free(resolved);
      }
   }

   const String temp = MakeTempPathFor(path);
   const int fd = open(temp.Cstr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
   if (fd < 0) return B_IO_ERROR;

   // Keep the permissions of the file being replaced.
   struct stat st;
   if (stat(path.Cstr(), &st) == 0) (void)fchmod(fd, st.st_mode & 07777);

   bool ok = true;
   uint32 done = 0;
   while (ok && (done < numBytes))
   {
      const ssize_t n = write(fd, bytes + done, numBytes - done);
      if (n > 0)
         done += static_cast<uint32>(n);
      else if ((n < 0) && (errno == EINTR))
         continue;
      else
         ok = false;
   }
   if (ok) ok = (fsync(fd) == 0);
   if (close(fd) != 0) ok = false;
   if (ok) ok = (rename(temp.Cstr(), path.Cstr()) == 0);
   if (!ok)
   {
      (void)unlink(temp.Cstr());
      return B_IO_ERROR;
   }
   return B_NO_ERROR;
}

} // namespace

status_t ReadSettingsFile(const String& path, Message& msg)
{
   FILE* f = fopen(path.Cstr(), "rb");
   if (f == nullptr) return B_ERRNO;
   FileDataIO io(f); // closes the file

   const int64 length = io.GetLength();
   if ((length < 0) || (length > 0xFFFFFFFFLL)) return B_IO_ERROR;
   // A compressed file is never longer than what it inflates to plus deflate's few bytes for each block that does not
   // compress (zlib's bound), its header and a little.
   constexpr int64 maxFileLength = static_cast<int64>(MAX_SETTINGS_FILE_INFLATED_SIZE) +
                                   (MAX_SETTINGS_FILE_INFLATED_SIZE >> 12) + (MAX_SETTINGS_FILE_INFLATED_SIZE >> 14) +
                                   1024;
   if (length > maxFileLength)
   {
      LogTime(LOG_LEVEL_WARNINGS, "ReadSettingsFile:  [%s] refused: %lli bytes, more than a settings file holds\n",
              path.Cstr(), static_cast<long long>(length));
      return B_BAD_DATA;
   }
   ByteBufferRef buf = GetByteBufferFromPool(static_cast<uint32>(length));
   if (buf.IsNull()) return B_IO_ERROR;
   if (io.ReadFully(buf()->GetBuffer(), buf()->GetNumBytes()) != buf()->GetNumBytes()) return B_IO_ERROR;

   // A compressed file is one zlib block; anything that does not inflate is read as a plain flat message.
   const ZLibCodecRef codec = GetThreadLocalZLibCodec(6);
   const int32 statedSize = codec() ? codec()->GetInflatedSize(buf()->GetBuffer(), buf()->GetNumBytes()) : -1;
   if (statedSize > static_cast<int32>(MAX_SETTINGS_FILE_INFLATED_SIZE))
   {
      LogTime(LOG_LEVEL_WARNINGS, "ReadSettingsFile:  [%s] refused: it inflates to %i bytes, more than %u\n",
              path.Cstr(), statedSize, MAX_SETTINGS_FILE_INFLATED_SIZE);
      return B_INFLATED_SIZE_OVER_LIMIT;
   }
   const ByteBufferRef inflated =
       InflateByteBuffer(buf()->GetBuffer(), buf()->GetNumBytes(), MAX_SETTINGS_FILE_INFLATED_SIZE);
   if (inflated.IsValid())
      buf = inflated;
   else if (buf()->GetNumBytes() > MAX_SETTINGS_FILE_INFLATED_SIZE)
   {
      LogTime(LOG_LEVEL_WARNINGS, "ReadSettingsFile:  [%s] refused: %u bytes, more than a settings file holds\n",
              path.Cstr(), buf()->GetNumBytes());
      return B_BAD_DATA;
   }

   Message temp;
   const status_t ret = temp.Unflatten(buf()->GetBuffer(), buf()->GetNumBytes());
   if (ret.IsOK()) msg.SwapContents(temp);
   return ret;
}

status_t WriteSettingsFile(const String& path, const Message& msg, int compressionLevel, WriteSettingsFlags flags)
{
   if (msg.FlattenedSize() > MAX_SETTINGS_FILE_INFLATED_SIZE) return B_BAD_ARGUMENT; // it would not read back
   ByteBufferRef buf = GetFlattenedByteBufferFromPool(msg);
   if (buf.IsNull()) return B_OUT_OF_MEMORY;

   if (compressionLevel > 0)
   {
      const ByteBufferRef deflated = DeflateByteBuffer(buf()->GetBuffer(), buf()->GetNumBytes(), compressionLevel);
      if (deflated.IsValid()) buf = deflated;
   }

   const bool backupOnly = flags.IsBitSet(WRITE_SETTINGS_FLAG_BACKUP_ONLY);
   if (!flags.IsBitSet(WRITE_SETTINGS_FLAG_NO_BACKUP))
   {
      const FilePathInfo info(path.Cstr());
      const Ref<Directory> backups = GetSettingsFolder("Core_Backups", true);
      if (backups.IsNull())
         LogTime(LOG_LEVEL_WARNINGS, "WriteSettingsFile:  Could not create backup directory [%s]\n",
                 (GetSettingsFolderPath() + "Core_Backups").Cstr());
      else if (info.Exists())
      {
         // Always a copy: the current file stays in place until the new content has fully replaced it.
         String backupPath;
         const status_t ret = CopyToBackup(path, info.GetModificationTime(), backups()->GetPath(), backupPath);
         if (ret.IsError())
            LogTime(LOG_LEVEL_WARNINGS, "Could not create backup file [%s] [%s]\n", backupPath.Cstr(), ret());
      }
   }
   if (backupOnly) return B_NO_ERROR;

   return WriteFileAtomically(path, buf()->GetBuffer(), buf()->GetNumBytes());
}

String GetBackupFileNameFor(const String& path, uint64 modificationTimeMicros)
{
   return MakeBackupName(path, modificationTimeMicros, 1);
}

String GetFileNameWithoutBackupInfix(const String& path)
{
   const int32 slash = path.LastIndexOf('/');
   const uint32 nameStart = (slash >= 0) ? static_cast<uint32>(slash) + 1 : 0;
   const String folder = path.Substring(0, nameStart);
   const String name = path.Substring(nameStart);
   if (name.IsEmpty()) return path;

   const int32 infix = name.IndexOf(" @ 2");
   if (infix < 0) return path;

   const int32 dot = name.IndexOf('.', static_cast<uint32>(infix));
   const String ext = (dot >= 0) ? name.Substring(static_cast<uint32>(dot)) : String();
   return folder + name.Substring(0, static_cast<uint32>(infix)) + ext;
}

} // namespace qorvcommon
