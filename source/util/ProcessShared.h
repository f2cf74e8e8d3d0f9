// The process's one object of a kind that its holders share: made by the first holder and gone with the last, on
// whatever thread lets it go.
#pragma once

#include <memory>
#include <mutex>

/** Any thread but the audio thread: the living object, made (by its default constructor) when none lives. */
template <typename Shared>
std::shared_ptr<Shared> acquireProcessShared()
{
   static std::mutex lock;
   static std::weak_ptr<Shared> current; // guarded by lock
   const std::lock_guard<std::mutex> guard(lock);
   std::shared_ptr<Shared> held = current.lock();
   if (held == nullptr)
   {
      held = std::make_shared<Shared>();
      current = held;
   }
   return held;
}
