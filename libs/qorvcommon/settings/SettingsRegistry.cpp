/*
 * Keeps named messages on disk, one file per key, with every read, write and delete done under one
 * lock common to all keys. Each call checks the key, takes the lock, finds the folder and only
 * then touches the file; the lock lasts until the local area object goes out of scope. The diff
 * display mode is one such entry, held in nothing but the what code of its message.
 */
#include "qorvcommon/settings/SettingsRegistry.h"

#include "corvid/system/SharedMemory.h"
#include "corvid/util/FileUtilityFunctions.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "qorvcommon/settings/SettingsFiles.h"

namespace qorvcommon
{

namespace
{

// Names both the shared-memory area that carries the lock and the registry folder.
const char* const REGISTRY_NAME = "Core_Registry";

/** A key names one file inside the registry folder and nothing else. */
bool IsValidRegistryKey(const String& key)
{
   // A '/' would let the key lead into another folder; ".." needs no test, as the prefix turns it
   // into the plain name "key_..".
   return key.HasChars() && (key.IndexOf('/') < 0);
}

String GetRegistryFileName(const String& key)
{
   return String("key_") + key;
}

/** Attaches and locks the registry area; on failure retFailedFunction names the step that failed. */
status_t LockRegistry(SharedMemory& area, bool readOnly, const char*& retFailedFunction)
{
   // The area serves for its lock alone: nothing here reads or writes its one byte.
   status_t ret = area.SetArea(REGISTRY_NAME, 1, false);
   if (ret.IsError())
   {
      retFailedFunction = "SetArea";
      return ret;
   }
   ret = area.LockArea(readOnly);
   if (ret.IsError()) retFailedFunction = "LockAreaReadWrite";
   return ret;
}

} // namespace

status_t SaveMessageToRegistry(const String& key, const Message& msg)
{
   if (!IsValidRegistryKey(key)) return B_BAD_ARGUMENT;

   const char* failedFunction = nullptr;
   SharedMemory area; // unlocked and detached when the call returns
   status_t ret = LockRegistry(area, false, failedFunction);
   if (ret.IsOK())
   {
      const Ref<Directory> dir = GetSettingsFolder(REGISTRY_NAME, true);
      if (dir.IsNull())
      {
         failedFunction = "GetSettingsFolder";
         ret = B_IO_ERROR;
      }
      else
      {
         WriteSettingsFlags flags;
         flags.SetBit(WRITE_SETTINGS_FLAG_NO_BACKUP);
         // No separator is added, so the folder path has to end in one.
         ret = WriteSettingsFile(String(dir()->GetPath()) + GetRegistryFileName(key), msg, 0, flags);
         if (ret.IsError()) failedFunction = "WriteSettingsFile";
      }
   }
   // Each failing step above has set failedFunction, so the null it starts with never reaches the
   // log.
   if (ret.IsError())
      LogTime(LOG_LEVEL_WARNINGS,
              "SaveMessageToRegistry:  Could not save registry key [%s], function %s failed! [%s]\n",
              GetRegistryFileName(key).Cstr(), failedFunction, ret());
   return ret;
}

status_t LoadMessageFromRegistry(const String& key, Message& msg)
{
   if (!IsValidRegistryKey(key)) return B_BAD_ARGUMENT;

   const char* failedFunction = nullptr;
   SharedMemory area;
   const status_t ret = LockRegistry(area, true, failedFunction);
   if (ret.IsError()) return ret;

   const Ref<Directory> dir = GetSettingsFolder(REGISTRY_NAME, false);
   if (dir.IsNull()) return B_IO_ERROR;
   return ReadSettingsFile(String(dir()->GetPath()) + GetRegistryFileName(key), msg);
}

status_t DeleteMessageFromRegistry(const String& key)
{
   if (!IsValidRegistryKey(key)) return B_BAD_ARGUMENT;

   const char* failedFunction = nullptr;
   SharedMemory area;
   const status_t ret = LockRegistry(area, false, failedFunction);
   if (ret.IsError())
   {
      LogTime(LOG_LEVEL_WARNINGS,
              "DeleteMessageFromRegistry:  Could not delete registry key [%s], function %s failed! [%s]\n",
              GetRegistryFileName(key).Cstr(), failedFunction, ret());
      return ret;
   }

   const Ref<Directory> dir = GetSettingsFolder(REGISTRY_NAME, false);
   if (dir.IsNull()) return B_IO_ERROR;
   return DeleteFile((String(dir()->GetPath()) + GetRegistryFileName(key)).Cstr());
}

int GetDiffDisplayMode()
{
   // A failed load leaves msg alone, so its what code of 1 is the default and the status can be
   // ignored.
   Message msg(1);
   (void)LoadMessageFromRegistry(DIFFS_DISPLAY_MODE_REGISTRY_KEY, msg);
   return static_cast<int>(msg.what);
}

status_t SaveDiffsDisplayMode(int mode)
{
   return SaveMessageToRegistry(DIFFS_DISPLAY_MODE_REGISTRY_KEY, Message(static_cast<uint32>(mode)));
}

} // namespace qorvcommon
