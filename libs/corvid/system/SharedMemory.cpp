/*
 * Implements a reader/writer lock between processes on one System V semaphore, and attaches the
 * memory segment it guards. The semaphore's value is the free capacity, from which readers and
 * writers take different amounts through AdjustSemaphoreAux(). SetArea() gets the semaphore first
 * and holds the exclusive lock while it finds or creates the segment, so two processes starting
 * together cannot both create it. UnsetArea() returns the object to its empty state before each
 * attach, after a failed one and on destruction.
 */
#include "corvid/system/SharedMemory.h"

#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>
#include <utility>

#include "corvid/util/CalculateHashCode.h"

namespace corvid
{

namespace
{

constexpr int LOCK_READ_SIZE = 1;
// A writer takes the whole capacity. Three readers leave 9997, so a writer waits until all three
// have given back their 1; a writer leaves 0, so even a single reader waits. The amount must fit
// the short of sem_op.
constexpr int LOCK_WRITE_SIZE = 10000;

// Readable and writable by the owning user only: another user can neither block nor read our area.
constexpr int AREA_PERMISSIONS = 0600;

// The semaphore's value argument (the caller must define it).
union SemUnion
{
   int val;
   struct semid_ds* buf;
   unsigned short* array;
};

} // namespace

status_t SharedMemory::SetArea(const char* keyString, uint32 createSize, bool returnLocked)
{
   UnsetArea();

   key_t key = IPC_PRIVATE;
   if (keyString)
   {
      // The user's id seeds the hash, so each user has an area of their own under the same name.
      key = static_cast<key_t>(
          CalculateHashCode(keyString, static_cast<uint32>(strlen(keyString)), static_cast<uint32>(geteuid())));
      // A hash equal to IPC_PRIVATE would make a new, unshared set on each call instead of meeting
      // the other processes.
      if (key == IPC_PRIVATE) key = 1;
   }
   _areaName = keyString;

   status_t ret = B_BAD_OBJECT;
   // IPC_EXCL tells the creator apart, and only the creator sets the starting value. Setting it on
   // an existing set would wipe out the holds of other processes.
   _semID = semget(key, 1, IPC_CREAT | IPC_EXCL | AREA_PERMISSIONS);
   if (_semID >= 0)
   {
      SemUnion arg;
      arg.val = LOCK_WRITE_SIZE;
      if (semctl(_semID, 0, SETVAL, arg) != 0)
      {
         // Nobody can ever lock a set left at 0: remove it rather than leave a trap behind.
         (void)semctl(_semID, 0, IPC_RMID);
         _semID = -1;
      }
   }
   else
      _semID = semget(key, 1, AREA_PERMISSIONS);

   if (_semID >= 0)
   {
      _key = key;
      bool keyOkay = true;
      if (keyString == nullptr)
      {
         struct semid_ds ds;
         SemUnion arg;
         arg.buf = &ds;
         if (semctl(_semID, 0, IPC_STAT, arg) == 0) _key = ds.sem_perm.__key;
         _areaName = "private";
         keyOkay = (_key != 0);
      }

      if (keyOkay)
      {
         ret = LockArea(false);
         if (ret.IsOK())
         {
            // Size 0 accepts an existing segment of whatever size; createSize counts only when
            // there is none.
            _areaID = shmget(_key, 0, AREA_PERMISSIONS);
            if ((_areaID < 0) && (createSize > 0))
            {
               _areaID = shmget(_key, createSize, IPC_CREAT | IPC_EXCL | AREA_PERMISSIONS);
               _isCreatedLocally = (_areaID >= 0);
            }

            ret = B_BAD_OBJECT;
            if (_areaID >= 0)
            {
               void* area = shmat(_areaID, nullptr, 0);
               if ((area != reinterpret_cast<void*>(-1)) && (area != nullptr))
               {
                  _area = area;
                  struct shmid_ds ds;
                  if (shmctl(_areaID, IPC_STAT, &ds) == 0)
                  {
                     // Asked of the system, since an existing segment may differ from createSize.
                     _areaSize = static_cast<uint32>(ds.shm_segsz);
                     if (!returnLocked) UnlockArea();
                     return B_NO_ERROR;
                  }
               }
            }
         }
         else if (ret != B_TIMED_OUT)
            ret = B_BAD_OBJECT;
      }
   }

   UnsetArea();
   return ret;
}

void SharedMemory::UnsetArea()
{
   // Comes first because giving back the hold still needs _semID, which is reset below.
   UnlockArea();
   if (_area) (void)shmdt(_area);
   _area = nullptr;
   _key = 0;
   _areaID = -1;
   _semID = -1;
   _areaName.Clear();
   _areaSize = 0;
   _isCreatedLocally = false;
}

status_t SharedMemory::AdjustSemaphoreAux(int delta)
{
   if (_semID < 0) return B_BAD_OBJECT;

   struct sembuf op;
   op.sem_num = 0;
   op.sem_op = static_cast<short>(delta);
   op.sem_flg = SEM_UNDO;

   // Fixed once, so a wait interrupted by a signal (EINTR) resumes with only the time that is
   // left.
   const uint64 deadline = AddTimeSaturated(GetRunTime64(), _lockTimeout);
   while (true)
   {
      int r;
      if (deadline == CORVID_TIME_NEVER)
         r = semop(_semID, &op, 1);
      else
      {
         const uint64 now = GetRunTime64();
         const uint64 left = (deadline > now) ? (deadline - now) : 0;
         struct timespec ts;
         // 2500000 microseconds left become 2 s and 500000000 ns. With nothing left, the call
         // tries once without waiting and reports EAGAIN, which becomes B_TIMED_OUT.
         ts.tv_sec = static_cast<time_t>(left / 1000000);
         ts.tv_nsec = static_cast<long>((left % 1000000) * 1000);
         r = semtimedop(_semID, &op, 1, &ts);
      }
      if (r == 0) return B_NO_ERROR;
      if (errno == EAGAIN) return B_TIMED_OUT;
      if (errno != EINTR) return B_BAD_OBJECT;
   }
}

status_t SharedMemory::AdjustSemaphore(int16 delta)
{
   return AdjustSemaphoreAux(delta);
}

status_t SharedMemory::LockArea(bool readOnly)
{
   if (_isLocked) return B_LOCK_FAILED;

   _isLocked = true;
   _isLockedReadOnly = readOnly;
   const status_t ret = AdjustSemaphoreAux(readOnly ? -LOCK_READ_SIZE : -LOCK_WRITE_SIZE);
   if (ret.IsError())
   {
      _isLocked = _isLockedReadOnly = false;
      return (ret == B_TIMED_OUT) ? ret : B_BAD_OBJECT;
   }
   return B_NO_ERROR;
}

void SharedMemory::UnlockArea()
{
   if ((_isLocked) && (_semID >= 0))
   {
      // Giving back never waits, so the time-out cannot cut it short.
      const uint64 timeout = std::exchange(_lockTimeout, CORVID_TIME_NEVER);
      (void)AdjustSemaphoreAux(_isLockedReadOnly ? LOCK_READ_SIZE : LOCK_WRITE_SIZE);
      _lockTimeout = timeout;
   }
   _isLocked = _isLockedReadOnly = false;
}

status_t SharedMemory::DeleteArea()
{
   if (_semID < 0) return B_BAD_OBJECT;

   // The upgrade is not atomic: another process may take the lock and change the area before the
   // exclusive hold is had.
   if (_isLocked && _isLockedReadOnly) UnlockArea(); // upgrade: give the shared hold back first
   if (!_isLocked)
   {
      const status_t ret = LockArea(false);
      if (ret.IsError()) return ret;
   }

   // Processes still attached keep the segment until they detach. The semaphore set goes at once,
   // so lock requests waiting on it fail.
   if (_areaID >= 0) (void)shmctl(_areaID, IPC_RMID, nullptr);
   (void)semctl(_semID, 0, IPC_RMID);
   _isLocked = _isLockedReadOnly = false; // the set is gone, with our hold
   UnsetArea();
   return B_NO_ERROR;
}

} // namespace corvid
