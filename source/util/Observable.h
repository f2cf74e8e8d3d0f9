// A value whose every assignment is reported to its subscribers.
#pragma once

#include <utility>

#include "util/CallbackList.h"

template <typename T>
class Observable : private CallbackList<T>
{
public:
   Observable() = default;
   explicit Observable(T initialValue) : value(std::move(initialValue)) {}

   /** Calls the function at once with the current value, then keeps it; an empty function is not kept. */
   Subscription subscribe(typename CallbackList<T>::Callback&& callback)
   {
      if (!callback) return {};
      callback(value);
      return CallbackList<T>::subscribe(std::move(callback));
   }

   /** Stores the value and reports it to every subscriber, also when it equals the old one. */
   void set(T newValue)
   {
      value = std::move(newValue);
      CallbackList<T>::call(value);
   }

   const T& get() const { return value; }

   using CallbackList<T>::size;

private:
   T value{};
};
