// The library's own log file: the first consumer of every log event, with size rotation, gzip compression of
// closed files and deletion of the oldest files beyond a maximum count.
#ifndef CORVID_SYSLOG_DEFAULTFILELOGGER_H
#define CORVID_SYSLOG_DEFAULTFILELOGGER_H

#include "corvid/dataio/FileDataIO.h"
#include "corvid/util/LogCallback.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace corvid
{

/** Writes the events up to its file level to a text file that it creates on the first such event. The file's name
 *  comes from a pattern with time tokens (default "%f.log"); an existing file of that name is appended to. When the
 *  file reaches the maximum size it is closed (and gzip-compressed to name.gz when asked) and the next one started.
 *  Closed files, and pre-existing ones adopted by a wildcard pattern, are recorded oldest first and deleted when
 *  more than the maximum number of files would exist; the open file is never deleted. Once a file cannot be
 *  created, nothing more is written for the life of the object. Used under the log lock. */
class DefaultFileLogger : public LogCallback
{
public:
   DefaultFileLogger();

   /** Closes the open file as CloseLogFile() does. */
   ~DefaultFileLogger() override;

   void Log(const LogCallbackArgs& args) override;
   void Flush() override;

   /** The header line of a new file (without its newline); the default, empty, writes none. */
   virtual String GetLogFileHeaderString(const LogCallbackArgs& args) const;

   /** Opens the log file when none is open; B_IO_ERROR when no file is or can be open. */
   status_t EnsureLogFileCreated(const LogCallbackArgs& args);

   /** Closes the open file, compresses it when asked, and records it as an old file. */
   void CloseLogFile();

   /** Records the regular files matching a wildcard path ("logs/app_*.log") as old files, oldest creation time
    *  first; returns how many. */
   uint32 AddPreExistingLogFiles(const String& filePattern);

   int GetFileLogLevel() const noexcept { return _fileLogLevel; }
   void SetFileLogLevel(int logLevel) noexcept { _fileLogLevel = logLevel; }

   /** The name pattern as set (with its tokens), used for the next file; empty means "%f.log". */
   const String& GetFileLogName() const noexcept { return _fileNamePattern; }
   void SetFileLogName(const String& pattern) { _fileNamePattern = pattern; }

   /** Bytes; UINT32_MAX means unlimited. */
   uint32 GetFileLogMaximumSize() const noexcept { return _maxFileSize; }
   void SetFileLogMaximumSize(uint32 maxSizeBytes) noexcept { _maxFileSize = maxSizeBytes; }

   /** UINT32_MAX means unlimited (closed files are then not recorded). 0 is refused with B_BAD_ARGUMENT. */
   uint32 GetMaxNumLogFiles() const noexcept { return _maxNumFiles; }
   status_t SetMaxNumLogFiles(uint32 maxNumFiles) noexcept;

   bool GetFileLogCompressionEnabled() const noexcept { return _compressionEnabled; }
   void SetFileLogCompressionEnabled(bool enabled) noexcept { _compressionEnabled = enabled; }

   /** The expanded name of the open file, empty while none is open. */
   const String& GetActiveLogFileName() const noexcept { return _activeFileName; }

   /** The recorded old files, oldest first. */
   const Queue<String>& GetOldLogFileNames() const noexcept { return _oldFileNames; }

private:
   void DeleteOldFilesBeyondMaximum();
   bool CompressFile(const String& fileName, const String& gzName);

   int32 _fileLogLevel = 0;
   String _fileNamePattern;
   uint32 _maxFileSize = UINT32_MAX;
   uint32 _maxNumFiles = UINT32_MAX;
   bool _compressionEnabled = false;
   String _activeFileName;
   FileDataIO _file;
   bool _openFailed = false;
   Queue<String> _oldFileNames;
   int32 _managingFiles = 0; // inside the creation or closing of a file: its own notices cause no rotation
};

/** The process-wide file logger that the log front end feeds. Use it under the log lock. */
DefaultFileLogger& GetDefaultFileLogger();

// Settings of the process-wide file logger. The setters take the log lock and log a notice at the debug level; a
// new value takes effect where it is next used (none of them closes or renames the open file). The file level
// itself is set with SetFileLogLevel() (SysLog.h).

status_t SetFileLogName(const String& pattern);
String GetFileLogName();

status_t SetFileLogMaximumSize(uint32 maxSizeBytes);
uint32 GetFileLogMaximumSize();

/** B_BAD_ARGUMENT (and no change) for 0. */
status_t SetMaxNumLogFiles(uint32 maxNumFiles);
uint32 GetMaxNumLogFiles();

status_t SetFileLogCompressionEnabled(bool enabled);
bool GetFileLogCompressionEnabled();

/** Adopts the existing files that match the wildcard path as old log files. */
status_t SetOldLogFilesPattern(const String& pattern);

/** Closes the open log file; the next event that passes the file level starts a new one. */
void CloseCurrentLogFile();

} // namespace corvid

#endif
