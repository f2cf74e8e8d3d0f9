// Helpers of the discovery tests: replies as units send them, and a target that records what it is told.
#ifndef TESTS_QORVCOMMON_GLUE_DISCOVERYTESTSUPPORT_H
#define TESTS_QORVCOMMON_GLUE_DISCOVERYTESTSUPPORT_H

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/IDiscoveryNotificationTarget.h"

namespace discovery_test
{

using namespace corvid;
using namespace qorvcommon;

/** A unit's reply; an empty systemName leaves the field out. */
inline MessageRef MakeReply(uint32 serial, const char* systemName, int32 extra = 0)
{
   MessageRef m = GetMessageFromPool(DISCOVERY_REPLY_WHAT);
   (void)m()->AddInt32("sernum", static_cast<int32>(serial));
   if (systemName[0]) (void)m()->AddString("systemname", systemName);
   (void)m()->AddInt32("extra", extra);
   return m;
}

/** A system's result as the module hands it on: one "modinfo" per unit, each with the extra value given. */
inline MessageRef MakeResult(int numUnits, int32 extra = 0)
{
   MessageRef r = GetMessageFromPool();
   for (int i = 0; i < numUnits; i++) (void)r()->AddMessage("modinfo", MakeReply(100 + i, "x", extra));
   return r;
}

/** The number of "modinfo" values of a result, -1 for a null one. */
inline int NumModInfos(const MessageRef& result)
{
   if (result() == nullptr) return -1;
   uint32 n = 0;
   return result()->GetInfo("modinfo", nullptr, &n).IsOK() ? static_cast<int>(n) : 0;
}

/** A report as text: "name:N" (N "modinfo" values) or "name:gone". */
inline std::string Describe(const String& systemName, const MessageRef& result)
{
   const int n = NumModInfos(result);
   return std::string(systemName.Cstr()) + ":" + ((n < 0) ? std::string("gone") : std::to_string(n));
}

/** Records every call as text: "name:N" (N "modinfo" values, or "gone"), "sleep", "wake", "no interface".
 *  Thread-safe to read. */
class RecordingTarget : public IDiscoveryNotificationTarget
{
public:
   explicit RecordingTarget(CoreDiscoveryModule* module = nullptr) : IDiscoveryNotificationTarget(module) {}

   void DiscoveryUpdate(const String& systemName, const MessageRef& result) override
   {
      {
         std::lock_guard<std::mutex> lg(_mutex);
         _calls.push_back(Describe(systemName, result));
         _results.push_back(result);
         _updates.emplace_back(systemName.Cstr(), result);
      }
      if (_onUpdate) _onUpdate(systemName, result);
   }
   void ComputerIsAboutToSleep() override { Record("sleep"); }
   void ComputerJustWokeUp() override { Record("wake"); }
   void NoInterfaceCanCarryDiscovery() override { Record("no interface"); }
   void InterfaceCanCarryDiscovery() override { Record("interface"); }

   std::vector<std::string> GetCalls() const
   {
      std::lock_guard<std::mutex> lg(_mutex);
      return _calls;
   }
   std::vector<MessageRef> GetResults() const
   {
      std::lock_guard<std::mutex> lg(_mutex);
      return _results;
   }
   /** The updates only, with the system's name. */
   std::vector<std::pair<std::string, MessageRef>> GetUpdates() const
   {
      std::lock_guard<std::mutex> lg(_mutex);
      return _updates;
   }
   void Clear()
   {
      std::lock_guard<std::mutex> lg(_mutex);
      _calls.clear();
      _results.clear();
      _updates.clear();
   }

   /** Called after each update is recorded. */
   std::function<void(const String&, const MessageRef&)> _onUpdate;

private:
   void Record(const std::string& s)
   {
      std::lock_guard<std::mutex> lg(_mutex);
      _calls.push_back(s);
   }

   mutable std::mutex _mutex;
   std::vector<std::string> _calls;
   std::vector<MessageRef> _results;
   std::vector<std::pair<std::string, MessageRef>> _updates;
};

} // namespace discovery_test

#endif
