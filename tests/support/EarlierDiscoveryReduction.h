// The discovery manager's earlier reduction, kept only as the reference that its tests, its fuzz harness and its
// benchmark compare the manager with: at every update, every stream in key order reduced to one result per system,
// and the reports of what differs from the results before (the gone systems in their former order, then the new and
// changed ones). Its cost grows with every stream held, whatever changed: that is why the manager left it.
#ifndef TESTS_SUPPORT_EARLIERDISCOVERYREDUCTION_H
#define TESTS_SUPPORT_EARLIERDISCOVERYREDUCTION_H

#include <string>
#include <utility>
#include <vector>

#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"

namespace earlier_discovery
{

using namespace corvid;
using RawResults = Hashtable<qorvcommon::CoreDiscoveryManagerSession::RawDiscoveryKey,
                             qorvcommon::CoreDiscoveryManagerSession::RawDiscoveryResult>;

/** One message per system name, what-code 0, with one "modinfo" per serial number heard, in the order of the names'
 *  and serial numbers' first streams by key, each serial number with the reply of its last stream. Sorts the
 *  streams by key first, as the manager did. */
inline Hashtable<String, MessageRef> ReduceAll(RawResults& raw)
{
   raw.SortEntriesByKey();

   // name -> (serial number -> reply), both in the order first met
   Hashtable<String, Hashtable<uint32, MessageRef>> byName;
   for (auto it = raw.GetIterator(); it.HasCurrent(); it++)
   {
      const MessageRef& reply = it.CurrentValue()._reply;
      if (reply() == nullptr) continue;
      int32 serial;
      String name;
      if ((reply()->FindInt32("sernum", serial).IsError()) || (reply()->FindString("systemname", name).IsError()))
         continue;
      Hashtable<uint32, MessageRef>* units = byName.GetOrPut(name);
      if (units) (void)units->Put(static_cast<uint32>(serial), reply);
   }

   Hashtable<String, MessageRef> ret;
   for (auto it = byName.GetIterator(); it.HasCurrent(); it++)
   {
      MessageRef result = GetMessageFromPool(0);
      for (auto uIt = it.CurrentValue().GetIterator(); uIt.HasCurrent(); uIt++)
         (void)result()->AddMessage("modinfo", uIt.CurrentValue());
      (void)ret.Put(it.CurrentKey(), result);
   }
   return ret;
}

/** What an update reports: (name, result), a null result for a system gone. */
using Reports = std::vector<std::pair<std::string, MessageRef>>;

/** Whether the two results differ: one null and not the other, or both messages and not equal. */
inline bool ResultsDiffer(const MessageRef& a, const MessageRef& b)
{
   if (a() == b()) return false;
   if ((a() == nullptr) || (b() == nullptr)) return true;
   return !(*a() == *b());
}

/** Reduces every stream again and reports what differs from the results reported before, which it replaces. */
inline Reports Update(RawResults& raw, Hashtable<String, MessageRef>& reported)
{
   Hashtable<String, MessageRef> now = ReduceAll(raw);
   Reports ret;
   for (auto it = reported.GetIterator(); it.HasCurrent(); it++)
      if (!now.ContainsKey(it.CurrentKey())) ret.emplace_back(it.CurrentKey().Cstr(), MessageRef());
   for (auto it = now.GetIterator(); it.HasCurrent(); it++)
   {
      const MessageRef* before = reported.Get(it.CurrentKey());
      if ((before == nullptr) || (ResultsDiffer(*before, it.CurrentValue())))
         ret.emplace_back(it.CurrentKey().Cstr(), it.CurrentValue());
   }
   reported.SwapContents(now);
   return ret;
}

/** Update() over a copy of the streams (which it sorts). */
inline Reports UpdateFrom(const RawResults& raw, Hashtable<String, MessageRef>& reported)
{
   RawResults copy;
   (void)copy.Put(raw);
   return Update(copy, reported);
}

} // namespace earlier_discovery

#endif
