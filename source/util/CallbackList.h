// A list of callbacks in subscription order; each subscriber holds a Subscription that removes its own entry.
#pragma once

#include <functional>
#include <list>
#include <utility>

#include "util/Subscription.h"

template <typename... Args>
class CallbackList
{
public:
   using Callback = std::function<void(Args...)>;

   CallbackList() = default;
   CallbackList(const CallbackList&) = delete;
   CallbackList& operator=(const CallbackList&) = delete;

   /** Discards the entries without calling them. */
   virtual ~CallbackList() = default;

   /** Appends the callback; the returned Subscription removes exactly this entry. The list must outlive it. */
   Subscription subscribe(Callback&& callback)
   {
      const auto entry = callbacks.insert(callbacks.end(), std::move(callback));
      return Subscription([this, entry] { callbacks.erase(entry); });
   }

   /** Calls every entry in subscription order. */
   void call(Args... args) const
   {
      for (const auto& callback : callbacks)
         if (callback) callback(args...);
   }

   std::size_t size() const { return callbacks.size(); }

private:
   std::list<Callback> callbacks;
};
