// The protocol between a holder and the shared watchers of one kind: leaving the held watcher, and taking the
// watcher of an id from the gateway's table (or creating it there) and registering with it.
#ifndef QORVCOMMON_WATCHERS_SHAREDWATCHERHOLDING_H
#define QORVCOMMON_WATCHERS_SHAREDWATCHERHOLDING_H

#include "corvid/support/Void.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/gateways/SharedWatcher.h"

namespace qorvcommon
{

/** Removes the holder from the held watcher's holders and releases it. Returns true when the holder was the last
 *  one; with stampAbandonment the watcher then notes the time. */
template <class Watcher, class HolderKey>
bool LeaveSharedWatcher(corvid::Ref<Watcher>& held, HolderKey* holder, bool stampAbandonment)
{
   if (held() == nullptr) return false;
   const bool wasLast = held()->holders.Remove(holder).IsOK() && held()->holders.IsEmpty();
   if (wasLast && stampAbandonment) held()->SetAbandonedSinceTime(corvid::GetRunTime64());
   held.Reset();
   return wasLast;
}

/** Removes the table's entry under the key when it is that watcher. */
inline void RemoveSharedWatcherEntry(SharedWatcherTable* table, corvid::uint32 key, const SharedWatcher* watcher)
{
   const corvid::Ref<SharedWatcher>* entry = table ? table->Get(key) : nullptr;
   if ((entry) && ((*entry)() == watcher)) (void)table->Remove(key);
}

/** Holds the table's watcher under the key, or one that make() allocates (put into the table; kept private when
 *  that fails), and registers the holder with it. Holds nothing when the allocation or the registration fails. */
template <class Watcher, class HolderKey, class MakeWatcher>
void TakeSharedWatcher(corvid::Ref<Watcher>& held, SharedWatcherTable* table, corvid::uint32 key, HolderKey* holder,
                       MakeWatcher make)
{
   const corvid::Ref<SharedWatcher>* entry = table ? table->Get(key) : nullptr;
   Watcher* found = entry ? dynamic_cast<Watcher*>((*entry)()) : nullptr;
   if (found)
      held.SetRef(found);
   else
   {
      held.SetRef(make());
      if (held() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
      if ((table) && (table->Put(key, corvid::Ref<SharedWatcher>(held)).IsError())) CORVID_WARN_OUT_OF_MEMORY;
   }

   if (held()->holders.Put(holder, corvid::Void()).IsOK())
   {
      held()->SetAbandonedSinceTime(WATCHER_HELD);
      return;
   }
   if (held()->holders.IsEmpty()) RemoveSharedWatcherEntry(table, key, held());
   held.Reset();
}

} // namespace qorvcommon

#endif
