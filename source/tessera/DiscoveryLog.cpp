/*
 * Turns discovery's reports into a bounded number of log lines. A report that changes nothing in
 * the set of present names is dropped first; the others need room in both their name's budget and
 * the shared one. Refused lines are counted per name, and a forgotten name's count moves to a
 * common total, so that a later line or the destructor can still tell them.
 */
#include "tessera/DiscoveryLog.h"

#include <atomic>
#include <string>

#include "util/LogText.h"
#include "util/PluginLog.h"

namespace
{

// Microseconds between lines: 60000000 / 6 = 10000000, so a name regains one line every 10
// seconds.
constexpr std::uint64_t nameInterval = 60000000 / DiscoveryLog::nameLinesPerMinute;
constexpr std::uint64_t allInterval = 60000000 / DiscoveryLog::allLinesPerMinute;

const char* linesText(std::uint64_t count)
{
   return (count == 1) ? "line" : "lines";
}

} // namespace

const char* const DiscoveryLog::noInterfaceWarning =
    "No network interface can carry discovery of systems (none is up and takes multicast), so no system will be "
    "listed: use \"Connect manually\" and type the system's address";

void DiscoveryLog::noInterfaceCanCarryDiscovery()
{
   static std::atomic<bool> warned{false};
   // exchange returns the earlier value, so only the first caller logs, even if two threads arrive
   // together.
   if (!warned.exchange(true)) TESSERIX_LOG_WARN("{}", noInterfaceWarning);
}

DiscoveryLog::~DiscoveryLog()
{
   std::uint64_t notSaid = forgottenLeftOut;
   for (const auto& [name, followed] : names) notSaid += followed.leftOut;
   if (notSaid > 0)
      TESSERIX_LOG_INFO("{} log {} about systems left out and not yet reported", notSaid, linesText(notSaid));
}

void DiscoveryLog::systemReported(const std::string& name, bool isPresent, std::uint64_t now)
{
   // The set is updated before the rates are asked, so it stays right even when the line is
   // refused.
   const bool changed = isPresent ? present.insert(name).second : (present.erase(name) > 0);
   std::string leftOut;
   if (!changed || !allowLine(name, now, leftOut)) return;
   TESSERIX_LOG_INFO("System {} {}{}", LogText::quoted(name),
                     isPresent ? "found on the network" : "is gone from the network", leftOut);
}

void DiscoveryLog::forgetLeastRecentlyHeard()
{
   if (byLastHeard.empty()) return;
   const auto oldest = byLastHeard.begin();
   const auto followed = names.find(oldest->second);
   if (followed != names.end())
   {
      // The count must be taken over before the erase destroys it.
      forgottenLeftOut += followed->second.leftOut;
      names.erase(followed);
   }
   byLastHeard.erase(oldest);
}

bool DiscoveryLog::allowLine(const std::string& name, std::uint64_t now, std::string& leftOut)
{
   auto followed = names.find(name);
   if (followed == names.end())
   {
      if (names.size() >= maxNamesFollowed) forgetLeastRecentlyHeard();
      followed = names.emplace(name, Name()).first;
   }
   else
      byLastHeard.erase(followed->second.lastHeard);
   Name& n = followed->second;
   // Each report gets a new number, so it can serve as a unique key; a refused report also makes
   // its name the latest heard.
   n.lastHeard = ++numReports;
   byLastHeard.emplace(n.lastHeard, name);

   // Both budgets are tested before either is spent, so a line refused by one costs the other
   // nothing.
   if (!n.budget.IsWithinEvery(now, nameBurst, nameInterval) || !all.IsWithinEvery(now, allBurst, allInterval))
   {
      ++n.leftOut;
      ++numLeftOut;
      return false;
   }
   n.budget.SpendEvery(now, nameInterval);
   all.SpendEvery(now, allInterval);

   // What was left out is said in the line that goes out, so that the rates count lines as they are written.
   if (n.leftOut > 0)
      leftOut += std::to_string(n.leftOut) + " earlier " + linesText(n.leftOut) +
                 " about it left out: a system's lines are at most " + std::to_string(nameBurst) + " at once, then " +
                 std::to_string(nameLinesPerMinute) + " a minute";
   if (forgottenLeftOut > 0)
      leftOut += (leftOut.empty() ? "" : "; ") + std::to_string(forgottenLeftOut) + " " + linesText(forgottenLeftOut) +
                 " about systems no longer followed left out";
   if (!leftOut.empty()) leftOut = " (" + leftOut + ")";
   n.leftOut = 0;
   forgottenLeftOut = 0;
   return true;
}
