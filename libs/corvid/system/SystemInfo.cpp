/*
 * Answers questions about the machine from the environment, /proc and system calls, keeping no
 * state between calls. GetSystemPath() writes to outPath once a lookup has succeeded, then gives
 * all kinds of folder the same trailing slash.
 */
#include "corvid/system/SystemInfo.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace corvid
{

namespace
{

// The user's home folder with one "/" at its end, or the empty string.
String GetHomeFolder()
{
   const char* home = getenv("HOME");
   if (home == nullptr) home = getenv("USERPROFILE");
   if (home == nullptr) return String();
   String s(home);
   if (!s.EndsWith('/')) s += '/';
   return s;
}

} // namespace

const char* GetOSName(const char* /*defaultString*/)
{
   return "Linux";
}

status_t GetSystemPath(uint32 whichPath, String& outPath)
{
   switch (whichPath)
   {
   case SYSTEM_PATH_CURRENT:
   {
      char buf[2048];
      if (getcwd(buf, sizeof(buf)) == nullptr) return B_BAD_ARGUMENT;
      outPath = buf;
      break;
   }

   case SYSTEM_PATH_EXECUTABLE:
   {
      char buf[4096];
      // readlink() adds no terminating null, so one byte of the buffer is held back for the one
      // written below.
      const ssize_t len = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
      if (len <= 0) return B_BAD_ARGUMENT;
      buf[len] = '\0';
      char* lastSlash = strrchr(buf, '/');
      if (lastSlash == nullptr) return B_BAD_ARGUMENT;
      // For example, "/opt/app/bin/tool" becomes "/opt/app/bin/".
      lastSlash[1] = '\0'; // keep the folder and its "/"
      outPath = buf;
      break;
   }

   case SYSTEM_PATH_TEMPFILES:
      outPath = "/tmp";
      break;

   case SYSTEM_PATH_USERHOME:
   case SYSTEM_PATH_DESKTOP:
   case SYSTEM_PATH_DOCUMENTS:
   {
      String home = GetHomeFolder();
      if (home.IsEmpty()) return B_BAD_ARGUMENT; // outPath left as it was
      if (whichPath == SYSTEM_PATH_DESKTOP) home += "Desktop";
      if (whichPath == SYSTEM_PATH_DOCUMENTS) home += "Documents";
      outPath = home;
      break;
   }

   case SYSTEM_PATH_ROOT:
      outPath = "/";
      break;

   default:
      return B_BAD_ARGUMENT;
   }

   // Turns "/tmp" into "/tmp/" but leaves "/" alone.
   if (!outPath.EndsWith('/')) outPath += '/';
   return B_NO_ERROR;
}

status_t GetNumberOfProcessors(uint32& outCount)
{
   // sysconf() can return -1 without touching errno, so zeroing it first separates a reported
   // error from the plain B_ERROR case.
   errno = 0;
   const long n = sysconf(_SC_NPROCESSORS_CONF);
   if (n <= 0) return (errno != 0) ? B_ERRNO : B_ERROR;
   outCount = static_cast<uint32>(n);
   return B_NO_ERROR;
}

} // namespace corvid
