// A held registration: the action that undoes it runs once, when the holder is destroyed or reassigned.
#pragma once

#include <functional>
#include <utility>

class Subscription
{
public:
   Subscription() = default;
   explicit Subscription(std::function<void()> releaseAction) : release(std::move(releaseAction)) {}

   Subscription(Subscription&& other) noexcept : release(std::exchange(other.release, nullptr)) {}

   /** Gives up what this holder held (running its action), then takes over the other one's action. */
   Subscription& operator=(Subscription&& other) noexcept
   {
      if (this != &other)
      {
         reset();
         release = std::exchange(other.release, nullptr);
      }
      return *this;
   }

   Subscription(const Subscription&) = delete;
   Subscription& operator=(const Subscription&) = delete;

   ~Subscription() { reset(); }

   /** Runs the held action, if any, and leaves the holder empty. */
   void reset()
   {
      if (auto action = std::exchange(release, nullptr)) action();
   }

   bool isActive() const { return static_cast<bool>(release); }

private:
   std::function<void()> release;
};
