// The per-user settings folder and its debug flags: a flag is on when a marker file or sub-folder named after it
// exists in the folder; a marker file may carry a value.
#ifndef QORVCOMMON_SETTINGS_CORESETTINGS_H
#define QORVCOMMON_SETTINGS_CORESETTINGS_H

#include "corvid/message/Message.h"
#include "corvid/util/Directory.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

/** When not 0, the settings folder is the per-system sub-folder "System_ID<bank>" of the base folder. */
extern uint8 _perSystemPortBank;

/** $HOME + base name + "_Settings/" (+ "System_ID<bank>/"); always ends in "/". The base name comes from the
 *  environment variable "CORE_SFBNAME" when it is set (even to an empty text), else "Quince"; once it is a
 *  non-empty name it never changes. */
String GetSettingsFolderPath();

/** The settings folder (or its sub-folder subFolderName when not empty) opened for listing, or null. With create,
 *  the settings folder is made when missing (its parents are not), and a sub-folder with its parents. */
Ref<Directory> GetSettingsFolder(const String& subFolderName, bool create);

/** True when the flag's marker (a file or a folder) exists in the settings folder. */
bool IsDebugFlagEnabled(const char* flagName);

/** As above; when the marker is a file, retContents becomes its text up to the first NUL, trimmed. */
bool IsDebugFlagEnabled(const char* flagName, String& retContents);

/** As above; when the marker is a file, its lines are parsed (lower-cased) as arguments into retArgs, and the
 *  answer is false when they cannot be parsed (unless a folder of that name exists). */
bool IsDebugFlagEnabled(const char* flagName, Message& retArgs);

} // namespace qorvcommon

#endif
