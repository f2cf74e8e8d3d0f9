// A small registry of named messages, one plain settings file per key in the settings folder's "Core_Registry",
// each access serialised across threads and processes by the lock of the shared-memory area "Core_Registry".
#ifndef QORVCOMMON_SETTINGS_SETTINGSREGISTRY_H
#define QORVCOMMON_SETTINGS_SETTINGSREGISTRY_H

#include "corvid/message/Message.h"

namespace qorvcommon
{

using namespace corvid;

/** The registry key of the diff display mode. */
inline constexpr const char* DIFFS_DISPLAY_MODE_REGISTRY_KEY = "diffs_display_mode";

/** Stores msg under key (uncompressed; the old entry is replaced atomically). A key that is empty or holds a '/'
 *  is refused with B_BAD_ARGUMENT. */
status_t SaveMessageToRegistry(const String& key, const Message& msg);

/** Reads the entry of key into msg; the system's error for a missing entry (msg is then unchanged). */
status_t LoadMessageFromRegistry(const String& key, Message& msg);

/** Removes the entry of key; the system's error when there is none. */
status_t DeleteMessageFromRegistry(const String& key);

/** The saved diff display mode, 1 when none is saved. */
int GetDiffDisplayMode();

/** Saves the diff display mode. */
status_t SaveDiffsDisplayMode(int mode);

} // namespace qorvcommon

#endif
