// Process set-up: what every user of the library constructs first and keeps alive while it uses the library.
#ifndef CORVID_SYSTEM_SETUPSYSTEM_H
#define CORVID_SYSTEM_SETUPSYSTEM_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/Queue.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"

namespace corvid
{

class SetupSystem
{
public:
   SetupSystem() = default;
   virtual ~SetupSystem() = default;
   SetupSystem(const SetupSystem&) = delete;
   SetupSystem& operator=(const SetupSystem&) = delete;
};

/** Checks that the clock's time base can be read (fatal when it cannot). */
class TimeSetupSystem : public SetupSystem
{
public:
   TimeSetupSystem();
};

/** Whose process the library runs in. A program's set-up also ignores SIGPIPE for the whole process (the library
 *  always did). A guest in another program's process (a plug-in in its host) changes no process-wide state that is
 *  not the library's own: it leaves the signal dispositions as it found them. The library needs no SIGPIPE
 *  disposition either way: every send passes MSG_NOSIGNAL, and a write to another kind of descriptor keeps the
 *  signal from the process (WriteData()). */
enum class ProcessRole
{
   Program,
   Guest,
};

/** The first program's one makes a write to a closed socket or pipe fail with an error instead of raising SIGPIPE
 *  anywhere in the process; that stays so. A guest's one changes nothing. */
class NetworkSetupSystem : public SetupSystem
{
public:
   explicit NetworkSetupSystem(ProcessRole role = ProcessRole::Program);
   ~NetworkSetupSystem() override;

private:
   const ProcessRole _role;
};

/** The first one records the main thread and the single-thread switch and publishes the global lock; the last one
 *  retires the lock. */
class ThreadSetupSystem : public SetupSystem
{
public:
   explicit ThreadSetupSystem(bool singleThreadOnly = false);
   ~ThreadSetupSystem() override;
};

class MathSetupSystem : public SetupSystem
{
};

/** Checks the byte-swap routines; a wrong build ends the process with exit code 10. */
class SanitySetupSystem : public SetupSystem
{
public:
   SanitySetupSystem();
};

/** A counted callback, as run when the library is torn down. */
class GenericCallback : public RefCountable
{
public:
   virtual status_t Invoke(void* argument) = 0;
};

using GenericCallbackRef = Ref<GenericCallback>;

/** Sets up the process for the library. Several may live at once (one per plug-in instance in a host) and be
 *  destroyed in any order: the process-wide set-up belongs to the first, and the global lock stays valid until the
 *  last is gone. Destruction runs this instance's clean-up callbacks, newest first, then empties every object pool.
 *  A guest (ProcessRole) sets up only the library's own state. */
class CompleteSetupSystem : public SetupSystem
{
public:
   explicit CompleteSetupSystem(bool singleThreadOnly = false, ProcessRole role = ProcessRole::Program);
   ~CompleteSetupSystem() override;

   /** The most recently constructed live instance, or null. */
   static CompleteSetupSystem* GetCurrentCompleteSetupSystem();

   /** Callbacks appended here are invoked (with a null argument) when this instance is destroyed. */
   Queue<GenericCallbackRef>& GetCleanupCallbacks() { return _cleanupCallbacks; }

   /** The process's resident memory size when this instance was constructed. */
   uint64 GetInitialMemoryUsage() const { return _initialMemoryUsage; }

private:
   TimeSetupSystem _time;
   NetworkSetupSystem _network;
   ThreadSetupSystem _threads;
   MathSetupSystem _math;
   SanitySetupSystem _sanity;
   Queue<GenericCallbackRef> _cleanupCallbacks;
   CompleteSetupSystem* _prevInstance;
   uint64 _initialMemoryUsage;
};

/** Whether the calling thread constructed the first live set-up object; fatal when none lives. */
bool IsCurrentThreadMainThread();

/** Whether the main thread's event loop also handles the process's signals. */
void SetMainReflectServerCatchSignals(bool enabled);
bool GetMainReflectServerCatchSignals();

/** The process's resident memory size in bytes, 0 when it cannot be read. */
uint64 GetProcessMemoryUsage();

/** The texts of the settings the library was built with. */
Queue<String> GetBuildFlags();

/** Logs one line per build flag at the level (nothing when no threshold admits it). */
void LogBuildFlags(int logLevel);

/** Prints one line per build flag to stdout. */
void PrintBuildFlags();

} // namespace corvid

#endif
