// The library wants its set-up objects (CompleteSetupSystem and its parts) made and destroyed on one thread at a
// time, and a host makes and deletes plug-in instances on threads of its own. An owner therefore makes and destroys
// its set-up member in the process's one turn for set-up objects: it declares a Take member just before it and a Give
// member just after it. The turn is held only while set-up objects are made or destroyed, never while a step of the
// message thread is waited for.
#pragma once

#include <mutex>

class LibrarySetupTurn
{
public:
   /** Declared just before the set-up member: takes the turn when made, gives it back when destroyed. */
   class Take
   {
   public:
      Take() { turn().lock(); }
      ~Take() { turn().unlock(); }
      Take(const Take&) = delete;
      Take& operator=(const Take&) = delete;
   };

   /** Declared just after the set-up member: gives the turn back when made, takes it when destroyed. */
   class Give
   {
   public:
      Give() { turn().unlock(); }
      ~Give() { turn().lock(); }
      Give(const Give&) = delete;
      Give& operator=(const Give&) = delete;
   };

private:
   /** Never destroyed: a host may delete an instance while the process exits. */
   static std::mutex& turn()
   {
      static std::mutex* const held = new std::mutex;
      return *held;
   }
};
