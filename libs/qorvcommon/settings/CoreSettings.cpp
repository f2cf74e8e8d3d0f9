#include "qorvcommon/settings/CoreSettings.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "corvid/dataio/FileDataIO.h"
#include "corvid/system/ArgumentParsing.h"
#include "corvid/system/SystemInfo.h"
#include "corvid/util/ByteBuffer.h"

namespace qorvcommon
{

uint8 _perSystemPortBank = 0;

namespace
{

/** The marker file of the flag, opened for reading, or null. The caller closes it. */
FILE* IsDebugFlagEnabledAux(const char* flagName)
{
   if (flagName == nullptr) return nullptr;
   const Ref<Directory> dir = GetSettingsFolder(String(), false);
   if (dir.IsNull()) return nullptr;
   const String path = String(dir()->GetPath()) + flagName;
   FILE* f = fopen(path.Cstr(), "r");

   // A folder opens for reading here too; it is a marker, but not one with contents (the folder test finds it).
   struct stat st;
   if ((f != nullptr) && ((fstat(fileno(f), &st) != 0) || S_ISDIR(st.st_mode)))
   {
      fclose(f);
      return nullptr;
   }
   return f;
}

/** True when a sub-folder named after the flag exists and opens. */
bool IsDebugFlagEnabledViaFolder(const char* flagName)
{
   return (flagName != nullptr) && (flagName[0] != '\0') && GetSettingsFolder(flagName, false).IsValid();
}

} // namespace

String GetSettingsFolderPath()
{
   // A function-local static, so that it exists whenever a static initialiser elsewhere asks for a flag.
   static String _settingsFolderBaseName;
   if (_settingsFolderBaseName.IsEmpty())
   {
      const char* env = getenv("CORE_SFBNAME");
      _settingsFolderBaseName = (env != nullptr) ? env : "Quince";
   }

   String ret;
   (void)GetSystemPath(SYSTEM_PATH_USERHOME, ret); // no home folder: a relative path
   ret += _settingsFolderBaseName;
   ret += "_Settings/";
   if (_perSystemPortBank != 0) ret += String("System_ID%1/").Arg(_perSystemPortBank);
   return ret;
}

Ref<Directory> GetSettingsFolder(const String& subFolderName, bool create)
{
   Ref<Directory> dir(newnothrow Directory);
   if (dir.IsNull())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return Ref<Directory>();
   }

   String path = GetSettingsFolderPath();
   if (create) (void)Directory::MakeDirectory(path.Cstr(), false, false);
   if (dir()->SetDir(path.Cstr()).IsError() || !dir()->IsOpen()) return Ref<Directory>();
   if (subFolderName.IsEmpty()) return dir;

   path += subFolderName;
   if (create) (void)Directory::MakeDirectory(path.Cstr(), true, false);
   if (dir()->SetDir(path.Cstr()).IsError() || !dir()->IsOpen()) return Ref<Directory>();
   return dir;
}

bool IsDebugFlagEnabled(const char* flagName)
{
   FILE* f = IsDebugFlagEnabledAux(flagName);
   if (f == nullptr) return IsDebugFlagEnabledViaFolder(flagName);
   fclose(f);
   return true;
}

bool IsDebugFlagEnabled(const char* flagName, String& retContents)
{
   FILE* f = IsDebugFlagEnabledAux(flagName);
   if (f == nullptr) return IsDebugFlagEnabledViaFolder(flagName);

   FileDataIO fileIO(f); // closes the file
   const ByteBufferRef buf = GetByteBufferFromPool(fileIO);
   if (buf.IsValid())
   {
      // The text ends at the first NUL byte or at the end of the file, whichever comes first.
      const char* bytes = reinterpret_cast<const char*>(buf()->GetBuffer());
      retContents = String(bytes ? bytes : "", buf()->GetNumBytes()).Trim();
   }
   return true;
}

bool IsDebugFlagEnabled(const char* flagName, Message& retArgs)
{
   FILE* f = IsDebugFlagEnabledAux(flagName);
   if (f == nullptr) return IsDebugFlagEnabledViaFolder(flagName);

   const status_t ret = ParseFile(f, retArgs, false);
   fclose(f);
   return ret.IsOK() || IsDebugFlagEnabledViaFolder(flagName);
}

} // namespace qorvcommon
