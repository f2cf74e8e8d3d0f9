/*
 * Writes log events to a text file that is opened on demand, and manages the set of files this
 * leaves behind. An event goes from Log() through the level check to EnsureLogFileCreated(), is
 * written and flushed, and may then cause a rotation, which closes the file and opens the next.
 * Closing optionally compresses the file and records its name in a queue; opening trims that queue
 * from its head by deleting files. Opening and closing log notices of their own, so a counter and
 * an early update of the state keep those from starting further work. The free functions at the
 * end apply all this to one process-wide logger under the log lock.
 */
#include "corvid/syslog/DefaultFileLogger.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <zlib.h>

#include "corvid/regex/StringMatcher.h"
#include "corvid/util/Directory.h"
#include "corvid/util/FilePathInfo.h"
#include "corvid/util/FileUtilityFunctions.h"
#include "corvid/util/HumanReadableTime.h"
#include "corvid/util/LogCallbackRegistry.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

// Files are read and compressed one buffer at a time, so the memory needed does not grow with the
// size of the log file.
constexpr uint32 COMPRESSION_BUFFER_SIZE = 128 * 1024;

// A file found by an old-files pattern.
struct FoundFile
{
   uint64 creationTime = 0;
   String path;
};

class OldestFirst
{
public:
   // Two files with the same creation time are ordered by path, so the order of deletion does not
   // depend on how the directory happens to list them.
   int Compare(const FoundFile& a, const FoundFile& b, void* /*cookie*/) const
   {
      if (a.creationTime != b.creationTime) return (a.creationTime < b.creationTime) ? -1 : 1;
      return a.path.CompareTo(b.path);
   }
};

// Counts one level of the logger's own file management for as long as it lives.
class ManagingFiles
{
public:
   // A count rather than a flag, because opening and closing can nest: an inner scope that ends
   // must not lift the protection of the outer one.
   explicit ManagingFiles(int32& count) : _count(count) { _count++; }
   ~ManagingFiles() { _count--; }
   // A copy would decrement the count without ever having incremented it.
   ManagingFiles(const ManagingFiles&) = delete;
   ManagingFiles& operator=(const ManagingFiles&) = delete;

private:
   int32& _count;
};

} // namespace

DefaultFileLogger::DefaultFileLogger() = default;

DefaultFileLogger::~DefaultFileLogger()
{
   CloseLogFile();
}

void DefaultFileLogger::Log(const LogCallbackArgs& args)
{
   // Higher levels are more verbose. At the initial file level of 0 an event of level 1 or above
   // stops here, before a file is created for it.
   if (args.logLevel > _fileLogLevel) return;
   if (EnsureLogFileCreated(args).IsError()) return;

   FILE* f = _file.GetFile();
   if (args.argList)
      vfprintf(f, args.text, *args.argList);
   else
      fputs(args.text, f);
   // Flushing after each event hands it to the operating system, so events already logged survive
   // a crash of the process.
   fflush(f);

   // A preamble and its message stay in one file; the notices of opening and closing files never rotate.
   if ((_maxFileSize != UINT32_MAX) && (_inLogPreamble.GetCount() == 0) && (_managingFiles == 0) &&
       (_file.GetPosition() >= static_cast<int64>(_maxFileSize)))
   {
      // With the limit lifted while the file closes, an event logged on the way cannot find the
      // size exceeded and start a second rotation. The test above runs after the write, so a file
      // ends with the event that reached the limit: with a maximum of 1000 bytes, a 50 byte event
      // at position 980 still goes in whole, and the file closes at 1030.
      const uint32 savedMax = _maxFileSize;
      _maxFileSize = UINT32_MAX;
      CloseLogFile();
      _maxFileSize = savedMax;
      (void)EnsureLogFileCreated(args); // the next file exists before the next event
   }
}

void DefaultFileLogger::Flush()
{
   _file.FlushOutput();
}

String DefaultFileLogger::GetLogFileHeaderString(const LogCallbackArgs& /*args*/) const
{
   return String();
}

status_t DefaultFileLogger::SetMaxNumLogFiles(uint32 maxNumFiles) noexcept
{
   // At least one file must be allowed, since the open file counts toward the maximum.
   if (maxNumFiles == 0) return B_BAD_ARGUMENT;
   _maxNumFiles = maxNumFiles;
   return B_NO_ERROR;
}

status_t DefaultFileLogger::EnsureLogFileCreated(const LogCallbackArgs& args)
{
   if (_file.GetFile()) return B_NO_ERROR;
   // A failure is remembered, so later events do not each retry the open and report the same
   // error.
   if (_openFailed) return B_IO_ERROR;

   ManagingFiles managing(_managingFiles);
   const String pattern = _fileNamePattern.HasChars() ? _fileNamePattern : String("%f.log");
   HumanReadableTimeValues values;
   // The event's own time names the file, scaled by a million from seconds to microseconds. If the
   // conversion fails, the tokens are expanded from default values and logging still goes on.
   if (GetHumanReadableTimeValues(static_cast<uint64>(args.when) * 1000000, values, TIME_TYPE_UTC).IsError())
      values = HumanReadableTimeValues();
   const String fileName = values.ExpandTokens(pattern);

   // Appending keeps what an earlier file of the same name holds (a pattern without time tokens, or a second
   // file within the same second).
   errno = 0;
   // The stream is stored before the notice below is logged: an event that comes back to this
   // method then finds a file open and returns at once instead of opening another.
   _file.SetFile(fopen(fileName.Cstr(), "a"));
   if (_file.GetFile())
   {
      _activeFileName = fileName;
      LogTime(LOG_LEVEL_DEBUG, "Created Log file [%s]\n", _activeFileName.Cstr());
      DeleteOldFilesBeyondMaximum();

      const String header = GetLogFileHeaderString(args);
      // The stream is tested again because logging and deleting files ran in between; the header
      // is written only if a file is still open.
      if ((header.HasChars()) && (_file.GetFile()))
      {
         fprintf(_file.GetFile(), "%s\n", header.Cstr());
         fflush(_file.GetFile());
      }
   }
   else
   {
      // The error text is fetched first, before other calls can change errno. The failure flag is
      // likewise set before the error is logged, so that this very event does not attempt another
      // open.
      const char* errorText = GetErrnoText();
      _activeFileName.Clear();
      _openFailed = true;
      LogTime(LOG_LEVEL_ERRORS, "Failed to open Log file [%s], logging to file is now disabled. [%s]\n",
              fileName.Cstr(), errorText);
   }
   return _file.GetFile() ? B_NO_ERROR : B_IO_ERROR;
}

void DefaultFileLogger::DeleteOldFilesBeyondMaximum()
{
   // Leaves at most max - 1 old files beside the open one. The open file may itself be recorded (its name came
   // round again): it is dropped from the record, never deleted.
   while ((_oldFileNames.HasItems()) && (_oldFileNames.GetNumItems() >= _maxNumFiles))
   {
      // The head is the oldest name. With a maximum of 3 and three names recorded, one is removed
      // (3 >= 3) and the loop stops at two, which makes three files with the open one. A name
      // leaves the queue even if its deletion fails, so the loop always ends.
      const String name = _oldFileNames.Head();
      (void)_oldFileNames.RemoveHead();
      if (name == _activeFileName) continue;

      errno = 0;
      const status_t ret = DeleteFile(name.Cstr());
      // A file that is already gone (ENOENT) is what was wanted, so it is not reported as an
      // error.
      if (ret.IsOK())
         LogTime(LOG_LEVEL_DEBUG, "Deleted old Log file [%s]\n", name.Cstr());
      else if (errno != ENOENT)
         LogTime(LOG_LEVEL_ERRORS, "Error [%s] deleting old Log file [%s]\n", GetErrnoText(), name.Cstr());
   }
}

void DefaultFileLogger::CloseLogFile()
{
   // With no file open there is nothing to close or record, so a repeated call has no effect.
   if (_file.GetFile() == nullptr) return;

   ManagingFiles managing(_managingFiles);
   LogTime(LOG_LEVEL_DEBUG, "Closing Log file [%s]\n", _activeFileName.Cstr());
   // The name is copied because the member is cleared here, while compression and the record still
   // need it. The closing notice comes before this point so that it can still go into the file it
   // is about.
   String closedName = _activeFileName;
   _activeFileName.Clear();
   // The stream is closed before compression, which reopens the file by name and must find it
   // complete.
   _file.Shutdown();

   if (_compressionEnabled)
   {
      const String gzName = closedName + ".gz";
      // The record names the file that remains: name.gz after success, the plain name if
      // compression failed.
      if (CompressFile(closedName, gzName)) closedName = gzName;
   }

   // A fixed pattern such as "app.log" closes under the same name again and again. A name recorded
   // twice would count as two files toward the maximum.
   if ((_maxNumFiles != UINT32_MAX) && (!_oldFileNames.Contains(closedName))) (void)_oldFileNames.AddTail(closedName);
}

// Makes a gzip copy and then deletes one of the two files: the original if the copy is complete,
// the partial copy if not. The result tells which one is left, and is true even when the original
// could not be deleted afterwards.
bool DefaultFileLogger::CompressFile(const String& fileName, const String& gzName)
{
   errno = 0;
   FileDataIO in(fopen(fileName.Cstr(), "rb"));
   if (in.GetFile() == nullptr)
   {
      LogTime(LOG_LEVEL_ERRORS, "Could not reopen Log file [%s] to compress it! [%s]\n", fileName.Cstr(),
              GetErrnoText());
      return false;
   }

   errno = 0;
   // The 9 asks zlib for its strongest compression.
   gzFile gz = gzopen(gzName.Cstr(), "wb9");
   if (gz == nullptr)
   {
      LogTime(LOG_LEVEL_ERRORS, "Could not open compressed Log file [%s]! [%s]\n", gzName.Cstr(), GetErrnoText());
      return false;
   }

   bool ok = false;
   // Allocated on the heap, as 128 KB is a lot for the stack of a thread that merely logs. If it
   // fails, ok stays false and the empty copy is removed below.
   uint8* buffer = newnothrow uint8[COMPRESSION_BUFFER_SIZE];
   if (buffer)
   {
      while (true)
      {
         const int32 numRead = in.Read(buffer, COMPRESSION_BUFFER_SIZE);
         if (numRead <= 0)
         {
            ok = (ferror(in.GetFile()) == 0); // the end of the file, not a read error
            break;
         }
         if (gzwrite(gz, buffer, static_cast<unsigned>(numRead)) <= 0) break;
      }
      delete[] buffer;
   }
   else
      CORVID_WARN_OUT_OF_MEMORY;

   // The last compressed bytes are written on closing: the copy is complete only when that works too.
   if (gzclose(gz) != Z_OK) ok = false;

   if (ok)
   {
      // The input is closed before it is deleted, since some platforms refuse to delete an open
      // file.
      in.Shutdown();
      errno = 0;
      if (DeleteFile(fileName.Cstr()).IsError())
         LogTime(LOG_LEVEL_ERRORS, "Error deleting log file [%s] after compressing it to [%s] [%s]!\n", fileName.Cstr(),
                 gzName.Cstr(), GetErrnoText());
   }
   else
   {
      errno = 0;
      if (DeleteFile(gzName.Cstr()).IsError())
         LogTime(LOG_LEVEL_ERRORS, "Error deleting gzip'd log file [%s] after compression failed! [%s]\n",
                 gzName.Cstr(), GetErrnoText());
   }
   return ok;
}

uint32 DefaultFileLogger::AddPreExistingLogFiles(const String& filePattern)
{
   // Only the last path component is a wildcard. "logs/app_*.log" gives the folder "logs" and the
   // pattern "app_*.log"; "/app.log" gives "/"; a pattern without a slash searches the current
   // directory. A path ending in a slash leaves no pattern and matches nothing.
   const int32 lastSlash = filePattern.LastIndexOf('/');
   String folder(".");
   if (lastSlash == 0)
      folder = "/";
   else if (lastSlash > 0)
      folder = filePattern.Substring(0, lastSlash);
   const String namePattern = (lastSlash >= 0) ? filePattern.Substring(lastSlash + 1) : filePattern;
   if (namePattern.IsEmpty()) return 0;

   StringMatcher matcher;
   (void)matcher.SetPattern(namePattern, true);

   Queue<FoundFile> found;
   Directory dir(folder.Cstr());
   const String prefix = String(dir.IsOpen() ? dir.GetPath() : ""); // ends in '/'
   for (const char* name; (name = dir.GetCurrentEntryName()) != nullptr; dir++)
   {
      if (!matcher.Match(name)) continue;
      FoundFile f;
      f.path = prefix + name;
      const FilePathInfo info(f.path.Cstr());
      if ((!info.Exists()) || (!info.IsRegularFile())) continue;
      f.creationTime = info.GetCreationTime();
      if (found.AddTail(std::move(f)).IsError()) break;
   }

   // Directory order is arbitrary, while deletion takes names from the head of the queue, so the
   // files must be sorted before they are appended.
   found.Sort(OldestFirst());
   uint32 count = 0;
   for (const FoundFile& f : found)
      if (_oldFileNames.AddTail(f.path).IsOK()) count++;
   return count;
}

// ---- the process-wide file logger ----

DefaultFileLogger& GetDefaultFileLogger()
{
   // Built on first use and never destroyed, so that logging stays safe from any static constructor or destructor.
   alignas(DefaultFileLogger) static unsigned char storage[sizeof(DefaultFileLogger)];
   // The language runs this initializer once, even when several threads arrive together, so the
   // logger is built and registered as consumer a single time.
   static DefaultFileLogger* const logger = []
   {
      DefaultFileLogger* l = new (storage) DefaultFileLogger;
      SetFileLogConsumer(l);
      return l;
   }();
   return *logger;
}

namespace
{

// Hands the file logger to the log front end before main(); at exit closes its file.
struct FileLoggerKeeper
{
   FileLoggerKeeper() { (void)GetDefaultFileLogger(); }
   ~FileLoggerKeeper() { CloseCurrentLogFile(); }
} _fileLoggerKeeper;

} // namespace

int GetFileLogLevel()
{
   return GetDefaultFileLogger().GetFileLogLevel();
}

status_t SetFileLogLevel(int logLevel)
{
   (void)LockLog();
   GetDefaultFileLogger().SetFileLogLevel(logLevel);
   // The notice is logged after the change, so the new level already applies to it.
   LogTime(LOG_LEVEL_DEBUG, "File logging level set to: %s\n", GetLogLevelName(logLevel));
   (void)UnlockLog();
   return B_NO_ERROR;
}

// ---- the process-wide file logger's settings ----

status_t SetFileLogName(const String& pattern)
{
   (void)LockLog();
   GetDefaultFileLogger().SetFileLogName(pattern);
   LogTime(LOG_LEVEL_DEBUG, "File log name set to: %s\n", pattern.Cstr());
   (void)UnlockLog();
   return B_NO_ERROR;
}

String GetFileLogName()
{
   return GetDefaultFileLogger().GetFileLogName();
}

status_t SetFileLogMaximumSize(uint32 maxSizeBytes)
{
   (void)LockLog();
   GetDefaultFileLogger().SetFileLogMaximumSize(maxSizeBytes);
   // UINT32_MAX is the marker for no limit and is shown as such rather than as 4294967295 bytes.
   if (maxSizeBytes == UINT32_MAX)
      LogTime(LOG_LEVEL_DEBUG, "File log maximum size set to: (unlimited).\n");
   else
      LogTime(LOG_LEVEL_DEBUG, "File log maximum size set to: %u bytes.\n", maxSizeBytes);
   (void)UnlockLog();
   return B_NO_ERROR;
}

uint32 GetFileLogMaximumSize()
{
   return GetDefaultFileLogger().GetFileLogMaximumSize();
}

status_t SetMaxNumLogFiles(uint32 maxNumFiles)
{
   (void)LockLog();
   const status_t ret = GetDefaultFileLogger().SetMaxNumLogFiles(maxNumFiles);
   // A refused value leaves the old maximum in place, and the message reports that one.
   if (ret.IsError())
      LogTime(LOG_LEVEL_ERRORS, "The maximum number of log files must be at least 1; it stays at %u.\n",
              GetDefaultFileLogger().GetMaxNumLogFiles());
   else if (maxNumFiles == UINT32_MAX)
      LogTime(LOG_LEVEL_DEBUG, "Maximum number of log files set to: (unlimited).\n");
   else
      LogTime(LOG_LEVEL_DEBUG, "Maximum number of log files to: %u\n", maxNumFiles);
   (void)UnlockLog();
   return ret;
}

uint32 GetMaxNumLogFiles()
{
   return GetDefaultFileLogger().GetMaxNumLogFiles();
}

status_t SetFileLogCompressionEnabled(bool enabled)
{
   (void)LockLog();
   GetDefaultFileLogger().SetFileLogCompressionEnabled(enabled);
   LogTime(LOG_LEVEL_DEBUG, "File log compression %s.\n", enabled ? "enabled" : "disabled");
   (void)UnlockLog();
   return B_NO_ERROR;
}

bool GetFileLogCompressionEnabled()
{
   return GetDefaultFileLogger().GetFileLogCompressionEnabled();
}

status_t SetOldLogFilesPattern(const String& pattern)
{
   (void)LockLog();
   // The matching files are only recorded here. Any excess is deleted when the next log file is
   // opened.
   const uint32 count = GetDefaultFileLogger().AddPreExistingLogFiles(pattern);
   LogTime(LOG_LEVEL_DEBUG, "Old Log Files pattern set to: [%s] (%u files matched)\n", pattern.Cstr(), count);
   (void)UnlockLog();
   return B_NO_ERROR;
}

void CloseCurrentLogFile()
{
   (void)LockLog();
   GetDefaultFileLogger().CloseLogFile();
   (void)UnlockLog();
}

} // namespace corvid
