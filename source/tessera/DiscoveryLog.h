// What the plug-in writes to its log about the systems discovery finds: a line when a system is first seen and one
// when it is gone, not one for every update, and (once per process) that no network interface can carry discovery,
// in words a musician can act on. Any host on the network can make a name come and go as often as it likes, so each
// name's lines pass a rate, and all names' lines together another; the lines a name leaves out are counted, and its
// next line that goes out says how many (within that line: the rates count every line written). Names are quoted
// (util/LogText.h). One per process's discovery, on the message thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "corvid/util/LogLineBudget.h"

class DiscoveryLog
{
public:
   /** Lines one name may write at once, and then each minute. */
   static constexpr std::uint32_t nameBurst = 4;
   static constexpr std::uint32_t nameLinesPerMinute = 6;
   /** Lines all names together may write at once, and then each minute. */
   static constexpr std::uint32_t allBurst = 64;
   static constexpr std::uint32_t allLinesPerMinute = 60;
   /** Names whose rates are followed at once: the least recently heard are forgotten first. */
   static constexpr std::size_t maxNamesFollowed = 256;

   /** The warning that no network interface can carry discovery. */
   static const char* const noInterfaceWarning;

   DiscoveryLog() = default;
   /** Says what was left out and not yet said, in one line. */
   ~DiscoveryLog();

   DiscoveryLog(const DiscoveryLog&) = delete;
   DiscoveryLog& operator=(const DiscoveryLog&) = delete;

   /** A report of discovery: the system is present (found or changed) or gone. now: microseconds, rising. A line
    *  when a system is first seen or gone, within the rates. */
   void systemReported(const std::string& name, bool present, std::uint64_t now);

   /** The warning, the first time any discovery of the process says that no interface can carry it. */
   static void noInterfaceCanCarryDiscovery();

   /** Lines left out since the log was made. */
   std::uint64_t getNumLinesLeftOut() const { return numLeftOut; }

private:
   struct Name
   {
      corvid::LogLineBudget budget;
      std::uint64_t leftOut = 0;
      std::uint64_t lastHeard = 0; // the sequence number of its last report
   };

   /** Whether the name's next line may go out now; when it may, leftOut is what the line says of the lines left out
    *  before it (empty when none were). */
   bool allowLine(const std::string& name, std::uint64_t now, std::string& leftOut);
   void forgetLeastRecentlyHeard();

   std::set<std::string> present;                    // seen and not gone: as many as discovery's streams at most
   std::map<std::string, Name> names;                // followed names
   std::map<std::uint64_t, std::string> byLastHeard; // followed names by their last report
   corvid::LogLineBudget all;
   std::uint64_t numReports = 0;
   std::uint64_t forgottenLeftOut = 0; // of names no longer followed, not yet said
   std::uint64_t numLeftOut = 0;
};
