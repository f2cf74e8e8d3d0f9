/*
 * Finds files and folders around the running program and answers small questions about the host:
 * mounts, file system kinds, processes, connection texts and scoped addresses. Path lookups start
 * from the executable's folder; the variants ending in "For" work on folders passed in, and the
 * plain ones feed them from GetSystemPath(). Folder texts are joined by plain appending, so the
 * executable's folder must end in '/'. A path that cannot be found comes back as an empty string.
 * The interface list behind GetPrettyIPAddressString() is kept between calls, under its own lock.
 */
#include "qorvcommon/util/CoreHostFunctions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "corvid/support/Mutex.h"
#include "corvid/system/SystemInfo.h"
#include "corvid/util/Directory.h"
#include "corvid/util/FilePathInfo.h"
#include "corvid/util/NetworkInterfaceInfo.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/StringTokenizer.h"
#include "corvid/util/StringUtilities.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/settings/CoreSettings.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

String SystemPath(uint32 which)
{
   String p;
   return GetSystemPath(which, p).IsOK() ? p : String();
}

bool IsFolder(const String& path)
{
   const FilePathInfo info(path.Cstr());
   return info.Exists() && info.IsDirectory();
}

bool IsRegularFile(const String& path)
{
   const FilePathInfo info(path.Cstr());
   return info.Exists() && info.IsRegularFile();
}

// Tries, in order, the name as a program inside the main bundle, a bundle of that name holding
// "Virtual-Core", and a "Virtual-Core" beside the executable. The last does not depend on the
// name, so when it exists any name finds a program.
String GetVirtualCorePathAux(const String& appName)
{
   const String app = GetApplicationDirectoryPath();
   const String candidates[] = {app + String("%1.app/Contents/MacOS/%2").Arg("Quince").Arg(appName),
                                app + String("%1.app/Contents/MacOS/%2").Arg(appName).Arg("Virtual-Core")};
   for (const String& c : candidates)
      if (IsRegularFile(c)) return c;
   String exe;
   if (GetSystemPath(SYSTEM_PATH_EXECUTABLE, exe).IsOK() && IsRegularFile(exe + "Virtual-Core"))
      return exe + "Virtual-Core";
   return String();
}

} // namespace

// Cuts at the first ".app/", so for nested bundles the outermost counts:
// "/opt/Foo.app/Contents/MacOS/" gives "/opt/". A relative path with no slash before the bundle
// gives an empty string.
String GetApplicationDirectoryPathFor(const String& exeFolder)
{
   const int32 app = exeFolder.IndexOf(".app/");
   if (app < 0) return exeFolder;
   const String before = exeFolder.Substring(0, static_cast<uint32>(app));
   const int32 slash = before.LastIndexOf('/');
   return (slash >= 0) ? before.Substring(0, static_cast<uint32>(slash) + 1) : String();
}

String GetApplicationDirectoryPath()
{
   String exe;
   return GetSystemPath(SYSTEM_PATH_EXECUTABLE, exe).IsOK() ? GetApplicationDirectoryPathFor(exe) : String();
}

String GetTemplatesDirectoryPathFor(const String& exeFolder, const String& currentFolder)
{
   const String cwd = currentFolder.HasChars() ? currentFolder : String("./");
   const String exe = exeFolder.HasChars() ? exeFolder : cwd;

   String candidate;
   // Takes the last ".app/", the innermost bundle, unlike GetApplicationDirectoryPathFor(). The +
   // 4 below keeps ".app" but not the slash: "/opt/Foo.app/Contents/MacOS/" gives the bundle
   // "/opt/Foo.app" and the parent "/opt/".
   const int32 app = exe.LastIndexOf(".app/");
   if ((exe.Length() >= 5) && (app >= 0))
   {
      const String bundle = exe.Substring(0, static_cast<uint32>(app) + 4);
      const int32 slash = bundle.LastIndexOf('/');
      if (slash >= 0)
      {
         const String parent = bundle.Substring(0, static_cast<uint32>(slash) + 1);
         if (Directory::Exists((parent + "templates").Cstr()))
            candidate = parent + "templates";
         else if (Directory::Exists((bundle + "/Contents/Resources/templates").Cstr()))
            candidate = bundle + "/Contents/Resources/templates";
         else
            candidate = parent + "Quince.app/Contents/Resources/templates";
      }
   }
   if (candidate.IsEmpty()) candidate = exe + "templates";
   if (!candidate.EndsWith("/")) candidate += "/";
   // The candidate may not exist yet, since the last choice above is taken unchecked.
   if (IsFolder(candidate)) return candidate;

   // From a bundle's Contents/MacOS/ this reaches Contents/Resources/templates. The result has no
   // closing slash, unlike the one above, so callers must cope with both.
   const String resources = exe + ".." + "/" + "Resources" + "/" + "templates";
   return IsFolder(resources) ? resources : String();
}

String GetTemplatesDirectoryPath()
{
   return GetTemplatesDirectoryPathFor(SystemPath(SYSTEM_PATH_EXECUTABLE), SystemPath(SYSTEM_PATH_CURRENT));
}

String GetAudioResourceFilesDirectoryPathFor(const String& templatesFolder)
{
   if (templatesFolder.IsEmpty()) return templatesFolder;
   String ret = templatesFolder;
   // The templates folder comes with or without a closing slash; "/opt/templates" and
   // "/opt/templates/" both give "/opt/templates/_audio".
   if (!ret.EndsWith("/")) ret += "/";
   if (!ret.EndsWith("_audio")) ret += "_audio";
   return ret;
}

String GetAudioResourceFilesDirectoryPath()
{
   return GetAudioResourceFilesDirectoryPathFor(GetTemplatesDirectoryPath());
}

String GetVirtualCorePath(const String& name)
{
   const String direct = GetVirtualCorePathAux(name);
   if (direct.HasChars()) return direct;

   const String app = GetApplicationDirectoryPath();
   if (app.IsEmpty()) return String();
   Directory dir(app.Cstr());
   if (!dir.IsOpen()) return String();
   // The folder is searched only after the direct lookup failed. Entries match when they contain
   // the name in any case, and the first that leads to a program wins.
   const String lowerName = name.ToLowerCase();
   for (const char* entry; (entry = dir.GetCurrentEntryName()) != nullptr; dir++)
   {
      String e(entry);
      if (e.ToLowerCase().IndexOf(lowerName) < 0) continue;
      while (e.EndsWith(".app")) e = e.Substring(0, e.Length() - 4);
      // Passes on the entry's own spelling, which the path needs, not the name asked for: "core"
      // can thus find "Blue Core.app".
      const String found = GetVirtualCorePathAux(e);
      if (found.HasChars()) return found;
   }
   return String();
}

bool IsMountPoint(const char* path)
{
   if (path == nullptr) return false;
   static const char* const fakes[] = {"/mnt/rbdrives/left", "/mnt/rbdrives/left/", "/mnt/rbdrives/right",
                                       "/mnt/rbdrives/right/"};
   // For these four spellings the flag and the folder decide; the device test below is not
   // reached.
   for (const char* f : fakes)
      if (strcmp(path, f) == 0) return IsDebugFlagEnabled("enable_fake_reelbank_mountpoints") && IsFolder(path);

   // A folder is the root of a mount when it lies on another device than its parent, or is its own parent.
   struct stat self, parent;
   if ((stat(path, &self) != 0) || (!S_ISDIR(self.st_mode))) return false;
   const String up = String(path) + "/..";
   if (stat(up.Cstr(), &parent) != 0) return false;
   // For "/" the parent is the folder itself, so the devices agree and only the inode test finds
   // it.
   return (self.st_dev != parent.st_dev) || (self.st_ino == parent.st_ino);
}

String GetFileSystemType(const char* path)
{
   struct statfs fs;
   if ((path == nullptr) || (statfs(path, &fs) != 0)) return String();
   struct Kind
   {
      unsigned long magic;
      const char* name;
   };
   static const Kind kinds[] = {{0xEF53, "ext4"},      {0x01021994, "tmpfs"},   {0x9123683E, "btrfs"},
                                {0x58465342, "xfs"},   {0x794C7630, "overlay"}, {0x4D44, "msdos"},
                                {0x2011BAB0, "exfat"}, {0x5346544E, "ntfs"},    {0x6969, "nfs"},
                                {0x9FA0, "proc"},      {0x62656572, "sysfs"}};
   // A kind outside the table gives an empty string, the same as a failed statfs().
   for (const Kind& k : kinds)
      if (static_cast<unsigned long>(fs.f_type) == k.magic) return k.name;
   return String();
}

int32 GetTotalNumProcesses()
{
   DIR* d = opendir("/proc");
   if (d == nullptr) return -1;
   int32 count = 0;
   // Linux shows each process as a /proc entry named by its number; entries such as "self" or
   // "meminfo" hold other characters and do not count.
   while (const struct dirent* e = readdir(d))
   {
      const char* n = e->d_name;
      bool numeric = (*n != '\0');
      for (; *n != '\0'; n++)
         if (!isdigit(static_cast<unsigned char>(*n))) numeric = false;
      if (numeric) count++;
   }
   closedir(d);
   return count;
}

String GetCoreConnectInfoString(const String& host, uint32 port, const String& name)
{
   // The brackets keep the colons of an IPv6 host apart from the one before the port.
   return String("[") + host + "]:" + String("%1").Arg(port, "%u") + "_" + name;
}

void GetCoreConnectInfoFromString(const String& text, uint16 basePort, String& host, uint16& port)
{
   host.Clear();
   String fields[3];
   uint32 numFields = 0;
   StringTokenizer tok(text.Cstr(), ":", "");
   for (const char* t; (numFields < 3) && ((t = tok.GetNextToken()) != nullptr);) fields[numFields++] = t;
   if (numFields > 0) host = fields[0];
   // The last number given counts, and only its low 8 bits: with basePort 5000 and no delta,
   // "host:1:2" gives 5200 and "host:257" gives 5100. The sum is cut to 16 bits.
   const int32 n = (numFields >= 3) ? atoi(fields[2].Cstr()) : ((numFields == 2) ? atoi(fields[1].Cstr()) : 0);
   port = static_cast<uint16>(basePort + static_cast<uint32>(n & 0xFF) * 100 + GetCorePortDelta());
}

void GetCoreConnectInfoFromString(const String& text, String& host, uint32& port, String& name)
{
   // The outputs are cleared before the text is read, so neither host nor name may be the same
   // String as text.
   host.Clear();
   name.Clear();
   port = 0;
   if (!text.StartsWith("[")) return;
   const int32 close = text.IndexOf("]:");
   if (close < 0) return;
   host = text.Substring(1, static_cast<uint32>(close));
   const uint32 after = static_cast<uint32>(close) + 2;
   port = static_cast<uint32>(Atoull(text.Cstr() + after));
   if (after >= text.Length()) return;
   // The search starts behind the host and stops at the first underscore, so both host and name
   // may contain underscores: "[fe80::1]:5000_left_b" gives the name "left_b".
   const int32 underscore = text.IndexOf('_', after);
   if (underscore >= 0) name = text.Substring(static_cast<uint32>(underscore) + 1);
}

String GetPrettyIPAddressString(const IPAddress& address)
{
   // Log lines of the libraries' threads print addresses until the process is gone.
   static ProcessWide<Mutex> _lockHolder;
   static ProcessWide<Queue<NetworkInterfaceInfo>> _interfacesHolder;
   Mutex& _lock = _lockHolder.Get();
   Queue<NetworkInterfaceInfo>& _interfaces = _interfacesHolder.Get();
   static uint64 _lastRefresh = 0;
   static bool _refreshed = false;

   // Covers the list and both refresh variables, and is held until the return because the loop
   // below reads records by reference.
   MutexGuard guard(_lock);
   const String text = Inet_NtoA(address, true);
   const int32 at = text.IndexOf('@');
   if (at < 0) return text;
   const int64 index = Atoll(text.Cstr() + at + 1);
   if (index == 0) return text;

   const uint64 now = GetRunTime64();
   // The flag makes the first call load the list even when the run time is still below the
   // interval. A failed load counts as a refresh too, so the next try waits as long.
   if ((!_refreshed) || (now - _lastRefresh >= 10000000))
   {
      _interfaces.Clear();
      (void)GetNetworkInterfaceInfos(_interfaces, GNII_FLAGS_INCLUDE_ALL_ADDRESSED_INTERFACES);
      _lastRefresh = now;
      _refreshed = true;
   }
   for (uint32 i = _interfaces.GetNumItems(); i > 0; i--)
   {
      const NetworkInterfaceInfo& nii = _interfaces[i - 1];
      if ((static_cast<int64>(nii.GetLocalAddress().GetInterfaceIndex()) == index) && nii.GetName().HasChars())
         return text.Substring(0, static_cast<uint32>(at)) + "%" + nii.GetName();
   }
   return text;
}

status_t OpenShellWindowToModule(uint32, uint32, const String&, const IPAddress&, const String&)
{
   // Nothing here opens terminal windows: a command line built from a title and a template is not run.
   return B_UNIMPLEMENTED;
}

} // namespace qorvcommon
