// The library wants its set-up objects (CompleteSetupSystem and its parts) made and destroyed on one thread at a
// time, and a host makes and deletes plug-in instances on threads of its own. An owner therefore holds its set-up
// object in a LibrarySetupTurn::Held, which makes and destroys it in the process's one turn for set-up objects. The
// turn is held only while set-up objects are made or destroyed, never while a step of the message thread is waited
// for.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

class LibrarySetupTurn
{
public:
   /** A set-up object, made and destroyed in the turn. */
   template <typename SetupObject>
   class Held
   {
   public:
      template <typename... Args>
      explicit Held(Args&&... args)
      {
         const std::lock_guard<std::mutex> inTurn(turn());
         object.emplace(std::forward<Args>(args)...);
      }
      ~Held()
      {
         const std::lock_guard<std::mutex> inTurn(turn());
         object.reset();
      }
      Held(const Held&) = delete;
      Held& operator=(const Held&) = delete;

   private:
      std::optional<SetupObject> object;
   };

private:
   /** Never destroyed: a host may delete an instance while the process exits. */
   static std::mutex& turn()
   {
      static std::mutex* const held = new std::mutex;
      return *held;
   }
};
