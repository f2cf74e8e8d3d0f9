/*
 * Groups a subscriber's subscriptions by matcher key and derives from each group the one path
 * entry that the inherited matcher holds. Adding and removing both edit the group first and then
 * rebuild the entry from what the group holds, so the two stay in step. Separately, a table of
 * delivered paths in insertion order is kept together with a running byte count, and new paths
 * push out the oldest ones when either bound is reached.
 */
#include "qorvcommon/automation/BasicSubscriberInfo.h"

#include "corvid/regex/MultiQueryFilter.h"
#include "corvid/util/SysLog.h"

namespace qorvcommon
{

using corvid::ConstRef;
using corvid::OrQueryFilter;
using corvid::QueryFilter;
using corvid::Queue;
using corvid::Ref;
using corvid::status_t;
using corvid::String;

BasicSubscriberInfo::~BasicSubscriberInfo()
{
   _deliveredPaths.Clear();
   Clear();
}

String BasicSubscriberInfo::MatcherKey(const String& path)
{
   // One slash goes at most: "/a/b" and "a/b" share the key "a/b", while "//a" becomes "/a".
   return path.StartsWith('/') ? path.Substring(1) : path;
}

status_t BasicSubscriberInfo::RebuildEntry(const String& key, const Queue<SubscribedPathAndFilter>& subs)
{
   // A subscription without a filter accepts whatever is at the path, so merged stays null for the
   // whole entry however many filtered ones stand beside it.
   ConstRef<QueryFilter> merged;
   bool allFiltered = true;
   for (uint32 i = 0; i < subs.GetNumItems(); i++)
      if (subs[i].filter() == nullptr) allFiltered = false;

   // A single filter is used as it is, without a wrapper; two filters F and G become the children
   // of one OR filter. Callers must pass at least one subscription, as allFiltered is also true
   // for an empty queue.
   if ((allFiltered) && (subs.GetNumItems() == 1))
      merged = subs[0].filter;
   else if (allFiltered)
   {
      Ref<OrQueryFilter> orFilter(newnothrow OrQueryFilter);
      if (orFilter() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return corvid::B_OUT_OF_MEMORY;
      }
      // A failure here returns before PutPathString, so the entry already in the matcher is left
      // as it was.
      for (uint32 i = 0; i < subs.GetNumItems(); i++)
         if (orFilter()->GetChildren().AddTail(subs[i].filter).IsError()) return corvid::B_OUT_OF_MEMORY;
      merged = orFilter;
   }
   return PutPathString(key, merged);
}

status_t BasicSubscriberInfo::AddSubscription(const String& path, const ConstRef<QueryFilter>& filter)
{
   const String key = MatcherKey(path);
   // Has to be read before GetOrPut creates the key. The failure paths need it to tell a queue
   // made by this call, which must go again, from one that holds earlier subscriptions.
   const bool isNewKey = !_subscriptions.ContainsKey(key);
   Queue<SubscribedPathAndFilter>* subs = _subscriptions.GetOrPut(key);
   if (subs == nullptr) return corvid::B_OUT_OF_MEMORY;
   if (subs->AddTail(SubscribedPathAndFilter{path, filter}).IsError())
   {
      if (isNewKey) (void)_subscriptions.Remove(key);
      return corvid::B_OUT_OF_MEMORY;
   }

   const status_t r = RebuildEntry(key, *subs);
   // The new subscription is still the tail, so dropping the tail gives back the queue as it was
   // before the call.
   if (r.IsError())
   {
      (void)subs->RemoveTail();
      if (isNewKey) (void)_subscriptions.Remove(key);
   }
   return r;
}

status_t BasicSubscriberInfo::RemoveSubscription(const String& path, const ConstRef<QueryFilter>& filter,
                                                 bool fromNewest)
{
   const String key = MatcherKey(path);
   Queue<SubscribedPathAndFilter>* subs = _subscriptions.Get(key);
   if (subs == nullptr) return corvid::B_DATA_NOT_FOUND;

   const uint32 n = subs->GetNumItems();
   // The value n is no valid index and so means "not found".
   uint32 found = n;
   for (uint32 j = 0; j < n; j++)
   {
      // With n = 3, fromNewest visits 2, 1, 0; otherwise the order is 0, 1, 2.
      const uint32 i = fromNewest ? (n - 1 - j) : j;
      // The path is compared as it was given, so "a" does not remove a subscription made as "/a"
      // although both sit in the same queue. Filters are compared by address: an equal filter in
      // another object does not match, two null ones do.
      if (((*subs)[i].path == path) && ((*subs)[i].filter() == filter()))
      {
         found = i;
         break;
      }
   }
   if (found == n) return corvid::B_DATA_NOT_FOUND;

   (void)subs->RemoveItemAt(found);
   // The queue lives inside the table, so subs must not be used once its key has been removed.
   if (subs->IsEmpty())
   {
      (void)_subscriptions.Remove(key);
      (void)RemovePathString(key);
      return corvid::B_NO_ERROR;
   }

   // Narrowing cannot need more memory than the entry held; should the OR filter not be had, the entry is
   // dropped rather than left wider than the remaining subscriptions.
   if (RebuildEntry(key, *subs).IsError()) (void)RemovePathString(key);
   return corvid::B_NO_ERROR;
}

void BasicSubscriberInfo::GetSubscriptions(Queue<SubscribedPathAndFilter>& ret) const
{
   ret.Clear();
   for (auto it = _subscriptions.GetIterator(); it.HasCurrent(); it++)
   {
      const Queue<SubscribedPathAndFilter>& subs = it.CurrentValue();
      for (uint32 i = 0; i < subs.GetNumItems(); i++) (void)ret.AddTail(subs[i]);
   }
}

bool BasicSubscriberInfo::NoteDeliveredPath(const String& path)
{
   // A path already followed keeps its place, so being given again does not save it from eviction.
   if (_deliveredPaths.ContainsKey(path)) return true;
   const uint32 bytes = path.Length() + 1;
   // Without this test the loop below would evict everything for a path that still could not fit.
   // The terminator counts: 1048575 characters make 1048576 bytes, which is just accepted.
   if (bytes > AUTOMATION_MAX_DELIVERED_PATH_BYTES)
   {
      if (!_warnedTooLong)
      {
         _warnedTooLong = true;
         LogTime(corvid::LOG_LEVEL_WARNINGS,
                 "BasicSubscriberInfo %p:  A node path of %u bytes is longer than the %u bytes of paths followed; such "
                 "nodes are not passed on.\n",
                 static_cast<void*>(this), static_cast<unsigned>(path.Length()),
                 static_cast<unsigned>(AUTOMATION_MAX_DELIVERED_PATH_BYTES));
      }
      return false;
   }
   // One long path may push out many short ones. The sum cannot wrap, as both parts are at most
   // 1048576.
   while ((_deliveredPaths.HasItems()) && ((_deliveredPaths.GetNumItems() >= AUTOMATION_MAX_DELIVERED_PATHS) ||
                                           (_deliveredPathBytes + bytes > AUTOMATION_MAX_DELIVERED_PATH_BYTES)))
   {
      if (!_warnedFull)
      {
         _warnedFull = true;
         LogTime(corvid::LOG_LEVEL_WARNINGS,
                 "BasicSubscriberInfo %p:  Following the most node paths it follows (%u, or %u bytes of them); those "
                 "given first are followed no more, and their removal is not passed on.\n",
                 static_cast<void*>(this), static_cast<unsigned>(AUTOMATION_MAX_DELIVERED_PATHS),
                 static_cast<unsigned>(AUTOMATION_MAX_DELIVERED_PATH_BYTES));
      }
      // The length is taken first because the key goes with its entry.
      _deliveredPathBytes -= _deliveredPaths.GetFirstKey()->Length() + 1;
      (void)_deliveredPaths.RemoveFirstEntry();
   }
   // Out of memory, the node is still given; only its removal will not be.
   if (_deliveredPaths.Put(path, corvid::Void()).IsOK()) _deliveredPathBytes += bytes;
   return true;
}

bool BasicSubscriberInfo::ForgetDeliveredPath(const String& path)
{
   // Subtracting for a path that was not in the table would make the unsigned byte count wrap.
   if (_deliveredPaths.Remove(path).IsError()) return false;
   _deliveredPathBytes -= path.Length() + 1;
   return true;
}

uint32 BasicSubscriberInfo::GetSubscriptionCount(const String& path) const
{
   const Queue<SubscribedPathAndFilter>* subs = _subscriptions.Get(MatcherKey(path));
   return subs ? subs->GetNumItems() : 0;
}

} // namespace qorvcommon
