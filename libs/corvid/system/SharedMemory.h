// A named shared-memory area between processes, guarded by a semaphore that works as a reader/writer lock.
#ifndef CORVID_SYSTEM_SHAREDMEMORY_H
#define CORVID_SYSTEM_SHAREDMEMORY_H

#include "corvid/support/NotCopyable.h"
#include "corvid/util/String.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

/** How long a lock request waits for the holders to let go before it fails with B_TIMED_OUT. */
inline constexpr uint64 DEFAULT_SHARED_MEMORY_LOCK_TIMEOUT_MICROS = 10000000;

/** Every process (of the same user) that attaches the same name meets the same segment and semaphore. Up to 10000
 *  shared holders at once, or one exclusive holder. The segment and the semaphore are readable and writable by
 *  their user only, and outlive every process until DeleteArea() removes them. A process that dies gives its holds
 *  back. One thread uses one SharedMemory object. */
class SharedMemory : private NotCopyable
{
public:
   SharedMemory() = default;
   ~SharedMemory() { UnsetArea(); }

   /** Attaches the area named keyString (null: a private area), creating a missing segment of createSize bytes
    *  when createSize is above 0. With returnLocked it returns holding the exclusive lock. B_BAD_OBJECT on failure
    *  (B_TIMED_OUT when the lock could not be had in time); the object is then empty. */
   status_t SetArea(const char* keyString, uint32 createSize = 0, bool returnLocked = false);

   /** Gives back any hold, detaches the segment and forgets it; the segment stays in the system. */
   void UnsetArea();

   /** Takes the shared (true) or exclusive (false) lock. B_LOCK_FAILED when this object holds a lock already,
    *  B_TIMED_OUT when the lock time-out passed first, B_BAD_OBJECT when the semaphore operation fails. */
   status_t LockArea(bool readOnly);

   /** Gives back the hold, if any. */
   void UnlockArea();

   /** Removes the segment and the semaphore from the system and empties this object. B_BAD_OBJECT when nothing is
    *  attached or the exclusive lock cannot be had (B_TIMED_OUT when the holders kept it past the time-out). */
   status_t DeleteArea();

   /** Adds delta to the semaphore (undone when the process dies); waits at most the lock time-out. */
   status_t AdjustSemaphore(int16 delta);

   /** Lock waits end with B_TIMED_OUT after this many microseconds (CORVID_TIME_NEVER: no limit). */
   void SetLockTimeout(uint64 micros) { _lockTimeout = micros; }
   uint64 GetLockTimeout() const { return _lockTimeout; }

   uint8* GetAreaPointer() const { return static_cast<uint8*>(_area); }
   uint32 GetAreaSize() const { return _areaSize; }
   const String& GetAreaName() const { return _areaName; }
   int32 GetKey() const { return _key; }
   bool IsLocked() const { return _isLocked; }
   bool IsLockedReadOnly() const { return _isLockedReadOnly; }
   bool IsCreatedLocally() const { return _isCreatedLocally; }

private:
   status_t AdjustSemaphoreAux(int delta);

   int32 _key = 0;
   int32 _areaID = -1;
   int32 _semID = -1;
   String _areaName;
   void* _area = nullptr;
   uint32 _areaSize = 0;
   bool _isLocked = false;
   bool _isLockedReadOnly = false;
   bool _isCreatedLocally = false;
   uint64 _lockTimeout = DEFAULT_SHARED_MEMORY_LOCK_TIMEOUT_MICROS;
};

} // namespace corvid

#endif
