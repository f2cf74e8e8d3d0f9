// What a plug-in must leave as it found it in its host's process: every signal's disposition (and the calling
// thread's signal mask), the locale (LC_ALL, each category, the C++ global locale and whether the thread uses its
// own), the environment, the working folder, the umask and every resource limit. Each item is a named text, so a
// difference reads as "what: before -> after".
#pragma once

#include <map>
#include <string>

namespace ProcessWideState
{

using Snapshot = std::map<std::string, std::string>;

/** Reads every item now (the umask from /proc, so that reading it changes nothing). */
Snapshot take();

/** "" when both hold the same items, else one line per item that differs: "what: before -> after". */
std::string differences(const Snapshot& before, const Snapshot& after);

} // namespace ProcessWideState
