/*
 * Reads process state through queries and writes each item as a key and a text into one sorted
 * map, so that two maps can be compared without knowing what an item means. take() runs four
 * collectors in turn on the same map, and their keys start with different words, so none
 * overwrites another's. differences() then walks the keys of two such maps together.
 */
#include "source/support/ProcessWideState.h"

#include <locale.h>
#include <pthread.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <utility>

extern char** environ;

namespace ProcessWideState
{

namespace
{

std::string signalName(int signal)
{
   // Null for a number without an abbreviation, such as a real-time signal: 2 gives "SIGINT", 40
   // gives "signal 40".
   const char* abbreviation = sigabbrev_np(signal);
   return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

// Written front to back: gcc 12 takes "{" + text at -O2 and above for an overlapping copy (-Wrestrict, a false
// positive of its own).
std::string signalSetText(const sigset_t& set)
{
   std::string text = "{";
   for (int signal = 1; signal <= SIGRTMAX; ++signal)
   {
      if (sigismember(&set, signal) != 1) continue;
      // Text longer than the opening brace means that a number is already there, so a comma is
      // due: signals 2 and 15 give "{2,15}".
      if (text.size() > 1) text += ',';
      text += std::to_string(signal);
   }
   return text += '}';
}

void addSignals(Snapshot& state)
{
   for (int signal = 1; signal <= SIGRTMAX; ++signal)
   {
      struct sigaction action;
      std::memset(&action, 0, sizeof(action));
      std::string text;
      // A null new action makes this a pure query, so the disposition stays as it is.
      if (sigaction(signal, nullptr, &action) != 0)
         text = "unavailable"; // those the thread library keeps for itself
      else
      {
         // The two handler fields share storage on Linux, and SA_SIGINFO tells which one is in
         // use, so the flag is tested before either is read.
         if ((action.sa_flags & SA_SIGINFO) != 0)
            text = "handler " + std::to_string(reinterpret_cast<std::uintptr_t>(action.sa_sigaction));
         else if (action.sa_handler == SIG_DFL)
            text = "default";
         else if (action.sa_handler == SIG_IGN)
            text = "ignored";
         else
            text = "handler " + std::to_string(reinterpret_cast<std::uintptr_t>(action.sa_handler));
         char flags[16];
         std::snprintf(flags, sizeof(flags), "%#x", static_cast<unsigned>(action.sa_flags));
         text += std::string(" flags ") + flags + " mask " + signalSetText(action.sa_mask);
      }
      state["signal " + std::to_string(signal) + " (" + signalName(signal) + ")"] = text;
   }
   sigset_t blocked;
   sigemptyset(&blocked);
   (void)pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
   state["signal mask of this thread"] = signalSetText(blocked);
}

void addLocale(Snapshot& state)
{
   const std::pair<int, const char*> categories[] = {
       {LC_ALL, "LC_ALL"},
       {LC_CTYPE, "LC_CTYPE"},
       {LC_NUMERIC, "LC_NUMERIC"},
       {LC_TIME, "LC_TIME"},
       {LC_COLLATE, "LC_COLLATE"},
       {LC_MONETARY, "LC_MONETARY"},
       {LC_MESSAGES, "LC_MESSAGES"},
       {LC_PAPER, "LC_PAPER"},
       {LC_NAME, "LC_NAME"},
       {LC_ADDRESS, "LC_ADDRESS"},
       {LC_TELEPHONE, "LC_TELEPHONE"},
       {LC_MEASUREMENT, "LC_MEASUREMENT"},
       {LC_IDENTIFICATION, "LC_IDENTIFICATION"},
   };
   for (const auto& [category, name] : categories)
   {
      const char* value = std::setlocale(category, nullptr); // a query: changes nothing
      state[std::string("locale ") + name] = value != nullptr ? value : "(none)";
   }
   state["locale of C++ streams"] = std::locale().name();
   // A null argument only asks; LC_GLOBAL_LOCALE comes back when the thread has set no locale of
   // its own.
   state["locale of this thread"] = uselocale(static_cast<locale_t>(nullptr)) == LC_GLOBAL_LOCALE ? "global" : "own";
}

void addEnvironment(Snapshot& state)
{
   int count = 0;
   // The array ends with a null entry, and environ itself can be null, for example after
   // clearenv().
   for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry, ++count)
   {
      const std::string text(*entry);
      // An entry without '=' gives npos: substr then takes the whole text as the name, and the
      // value is empty.
      const std::size_t equals = text.find('=');
      state["environment " + text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
   }
   // Counts entries and not keys, so a name that occurs twice, which fills one key, still shows
   // here.
   state["environment entries"] = std::to_string(count);
}

void addFolderMaskAndLimits(Snapshot& state)
{
   char folder[4096];
   state["working folder"] = getcwd(folder, sizeof(folder)) != nullptr ? folder : "(unreadable)";

   std::ifstream status("/proc/self/status");
   std::string line;
   // Set first, so that the fallback stays when the file cannot be opened or has no such line.
   state["umask"] = "(unreadable)";
   while (std::getline(status, line))
      if (line.rfind("Umask:", 0) == 0) state["umask"] = line.substr(6);

   const std::pair<int, const char*> limits[] = {
       {RLIMIT_CPU, "CPU"},           {RLIMIT_FSIZE, "FSIZE"},
       {RLIMIT_DATA, "DATA"},         {RLIMIT_STACK, "STACK"},
       {RLIMIT_CORE, "CORE"},         {RLIMIT_RSS, "RSS"},
       {RLIMIT_NPROC, "NPROC"},       {RLIMIT_NOFILE, "NOFILE"},
       {RLIMIT_MEMLOCK, "MEMLOCK"},   {RLIMIT_AS, "AS"},
       {RLIMIT_LOCKS, "LOCKS"},       {RLIMIT_SIGPENDING, "SIGPENDING"},
       {RLIMIT_MSGQUEUE, "MSGQUEUE"}, {RLIMIT_NICE, "NICE"},
       {RLIMIT_RTPRIO, "RTPRIO"},     {RLIMIT_RTTIME, "RTTIME"},
   };
   // The table is written by hand; a system whose headers know another number of limits stops the
   // build here.
   static_assert(std::size(limits) == RLIM_NLIMITS, "every limit of the system");
   for (const auto& [resource, name] : limits)
   {
      struct rlimit limit
      {
      };
      std::string text = "unreadable";
      // The soft limit comes first, then the hard one; an unlimited value appears as the largest
      // number of its type.
      if (getrlimit(static_cast<__rlimit_resource_t>(resource), &limit) == 0)
         text = std::to_string(limit.rlim_cur) + " / " + std::to_string(limit.rlim_max);
      state[std::string("limit RLIMIT_") + name] = text;
   }
}

} // namespace

Snapshot take()
{
   Snapshot state;
   addSignals(state);
   addLocale(state);
   addEnvironment(state);
   addFolderMaskAndLimits(state);
   return state;
}

std::string differences(const Snapshot& before, const Snapshot& after)
{
   std::ostringstream text;
   auto valueIn = [](const Snapshot& state, const std::string& key)
   {
      const auto found = state.find(key);
      // A text of its own keeps a missing item apart from an empty one, so unsetting a variable
      // that was empty still shows.
      return found == state.end() ? std::string("(absent)") : found->second;
   };
   // The union of both key sets: insert() keeps the entries already there, so the values in it are
   // not used and both sides are looked up again below.
   Snapshot keys = before;
   keys.insert(after.begin(), after.end());
   for (const auto& [key, ignored] : keys)
   {
      const std::string was = valueIn(before, key);
      const std::string is = valueIn(after, key);
      if (was != is) text << key << ": " << was << " -> " << is << "\n";
   }
   return text.str();
}

} // namespace ProcessWideState
