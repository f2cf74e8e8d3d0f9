#include "corvid/util/LogCallbackRegistry.h"

#include <new>

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"

namespace corvid
{

namespace
{
using LogCallbackTable = Hashtable<LogCallbackRef, Void>;

// Built on first use and never destroyed (it is emptied at exit), so that logging from any static destructor finds
// it intact. Guarded by the log lock.
LogCallbackTable& GetRegistry()
{
   alignas(LogCallbackTable) static unsigned char storage[sizeof(LogCallbackTable)];
   static LogCallbackTable* const table = new (storage) LogCallbackTable;
   return *table;
}

// Keeps the log locked for the life of the guard.
class LogLockGuard
{
public:
   LogLockGuard() { (void)LockLog(); }
   ~LogLockGuard() { (void)UnlockLog(); }
   LogLockGuard(const LogLockGuard&) = delete;
   LogLockGuard& operator=(const LogLockGuard&) = delete;
};

// The registry's own reference to the callback, or null.
LogCallbackRef GetRegisteredReference(const LogCallbackTable& table, const LogCallbackRef& callback)
{
   HashtableIterator<LogCallbackRef, Void> iter(table, callback, ITERATE_UNREGISTERED);
   return iter.HasCurrent() ? iter.CurrentKey() : LogCallbackRef();
}
} // namespace

void DeliverLogEvent(LogCallback& consumer, const LogCallbackArgs& args)
{
   va_list copy;
   va_copy(copy, *args.argList);
   LogCallbackArgs own = args;
   own.argList = &copy;
   consumer.Log(own);
   va_end(copy);
}

void DispatchToLogCallbacks(const LogCallbackArgs& args)
{
   const LogCallbackTable& table = GetRegistry();
   if (table.IsEmpty()) return;
   for (HashtableIterator<LogCallbackRef, Void> iter(table); iter.HasCurrent(); iter++)
   {
      // A copy of the registry's reference (counted when the registry's is) held for the whole call: a callback
      // removed meanwhile, by itself or by another, stays alive until its call returns.
      const LogCallbackRef callback = iter.CurrentKey();
      if (callback.IsValid()) DeliverLogEvent(*callback(), args);
   }
}

status_t PutLogCallback(const LogCallbackRef& callback)
{
   LogLockGuard lg;
   return GetRegistry().Put(callback, Void());
}

status_t RemoveLogCallback(const LogCallbackRef& callback)
{
   LogLockGuard lg;
   LogCallbackTable& table = GetRegistry();
   // Released only after the table is consistent again: the callback's destructor may log.
   const LogCallbackRef held = GetRegisteredReference(table, callback);
   return table.Remove(callback);
}

status_t ClearLogCallbacks()
{
   LogLockGuard lg;
   LogCallbackTable& table = GetRegistry();
   while (const LogCallbackRef* first = table.GetFirstKey())
   {
      const LogCallbackRef held = *first; // released after the removal, as above
      (void)table.RemoveFirstEntry();
   }
   return B_NO_ERROR;
}

status_t LogFlush()
{
   LogLockGuard lg;
   for (HashtableIterator<LogCallbackRef, Void> iter(GetRegistry()); iter.HasCurrent(); iter++)
   {
      const LogCallbackRef callback = iter.CurrentKey();
      if (callback.IsValid()) callback()->Flush();
   }
   return B_NO_ERROR;
}

} // namespace corvid
