/*
 * Runs one internal thread per object and passes messages both ways through two locked queues,
 * each woken through one end of a socket pair. SendMessageAux() queues a message and writes a
 * wake-up byte if the queue was empty; WaitForNextMessageAux() checks the queue, then polls its
 * wake-up end along with that side's registered sockets. Starting makes the pair if needed and
 * joining closes it, so the order is start, shut down or wait, then destroy. A registry maps
 * running thread ids to their objects for GetCurrentThread() and the stack check.
 */
#include "corvid/system/Thread.h"

#include <cstdio>
#include <pthread.h>
#include <system_error>

#include "corvid/util/DefaultObject.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

/** The internal threads that are running. Built when the library loads and never destroyed, so that its lock is
 *  always active and threads still running at exit find it intact. */
class ThreadRegistry
{
public:
   Mutex _lock;
   Hashtable<std::thread::id, Thread*> _threads;
};

ThreadRegistry& GetThreadRegistry()
{
   static ThreadRegistry* registry = new ThreadRegistry;
   return *registry;
}

// Forces the registry to be built during static initialization; otherwise the first caller of
// GetThreadRegistry() would build it.
[[maybe_unused]] ThreadRegistry& _registryAtLoad = GetThreadRegistry();

const char WAKEUP_BYTE = 'S';

// The thread text of the stack-check lines: byte i of the thread's handle times ten to the power i.
unsigned long GetThreadText()
{
   const pthread_t self = pthread_self();
   uint8 bytes[8] = {};
   memcpy(bytes, &self, (sizeof(self) < sizeof(bytes)) ? sizeof(self) : sizeof(bytes));
   unsigned long sum = 0, factor = 1;
   // Handle bytes 1, 2, 3 followed by zeros give 1 + 20 + 300 = 321. Bytes above 9 carry into the
   // next digits, so different handles can give the same number.
   for (uint32 i = 0; i < sizeof(bytes); i++, factor *= 10) sum += bytes[i] * factor;
   return sum;
}

} // namespace

Thread::Thread(ICallbackMechanism* optCallbackMechanism, bool useMessagingSockets)
    : ICallbackSubscriber(optCallbackMechanism), _useMessagingSockets(useMessagingSockets),
      _messageSocketsAllocated(!useMessagingSockets)
{
}

Thread::~Thread()
{
   CORVID_ASSERT(!IsInternalThreadRunning(),
                 "You must not delete a Thread object while its internal thread is still running! (i.e. You must call "
                 "thread.ShutdownInternalThread() or thread.WaitForThreadToExit() before deleting the Thread object)");
   // Matters for a pair made by GetOwnerWakeupSocket() on a thread that was never started; a
   // joined thread has closed its pair already.
   CloseSockets();
}

// ---- starting and stopping ----

status_t Thread::StartInternalThread()
{
   // The flag is cleared by joining, not by the thread's return, so a thread that has finished but
   // was not joined still counts as running here.
   if (IsInternalThreadRunning()) return B_BAD_OBJECT;

   uint32 numQueued;
   {
      MutexGuard mg(_threadData[INTERNAL_SIDE]._queueLock);
      numQueued = _threadData[INTERNAL_SIDE]._messages.GetNumItems();
   }

   if ((!_messageSocketsAllocated) && (AllocateSockets().IsError())) return B_BAD_OBJECT;

   // The pair must exist by now, because the new thread may wait on its end at once.
   const status_t ret = StartInternalThreadAux();
   if (ret.IsError()) return ret;

   // Those messages could not signal a pair that did not exist yet.
   if (numQueued > 0) SignalInternalThread();
   return B_NO_ERROR;
}

status_t Thread::StartInternalThreadAux()
{
   // Set before the thread exists, so that the thread finds itself marked as running from its
   // first instruction; IsCallerInternalThread() depends on that. A failed start takes it back.
   _threadRunning.store(true, std::memory_order_release);
   const status_t ret = StartInternalThreadAuxAux();
   if (ret.IsError()) _threadRunning.store(false, std::memory_order_release);
   return ret;
}

status_t Thread::StartInternalThreadAuxAux()
{
   try
   {
      _thread = std::thread([this] { InternalThreadEntryAux(); });
   }
   catch (const std::system_error& e)
   {
      LogTime(LOG_LEVEL_ERRORS, "Thread %p:  Unable to start the internal thread [%s]\n", this, e.what());
      return B_OUT_OF_MEMORY;
   }
   _threadID.store(_thread.get_id(), std::memory_order_release);
   return B_NO_ERROR;
}

void Thread::InternalThreadEntryAux()
{
   const uint32 stackBase = 0;
   // The address of this local marks where the thread's stack use is measured from; its value is
   // not used.
   _threadStackBase.store(&stackBase, std::memory_order_release);
   _threadID.store(std::this_thread::get_id(), std::memory_order_release); // the owner may not have stored it yet

   ThreadRegistry& reg = GetThreadRegistry();
   int32 priority;
   {
      // Makes GetCurrentThread() work before any overridable code runs on this thread. The same
      // lock covers _threadPriority, which SetThreadPriority() writes under it.
      MutexGuard mg(reg._lock);
      (void)reg._threads.Put(std::this_thread::get_id(), this);
      priority = _threadPriority; // the owner may be setting it as the thread starts
   }

   if (priority != -1)
   {
      const status_t ret = SetThreadPriorityAux(priority);
      if (ret.IsError())
         LogTime(LOG_LEVEL_ERRORS, "Thread %p:  Unable to set thread priority to %i [%s]\n", this,
                 static_cast<int>(priority), ret());
   }

   bool repliesQueued;
   {
      // Replies may have been queued before the pair existed, or left over from an earlier run
      // whose pair was closed. With the queue not empty, SendMessageAux() would not signal for
      // later replies either, so the owner is signalled once here.
      MutexGuard mg(_threadData[OWNER_SIDE]._queueLock);
      repliesQueued = _threadData[OWNER_SIDE]._messages.HasItems();
   }
   if (repliesQueued) SignalOwner();

   InternalThreadEntry();

   // The owner's end now sees the end of the stream (once nothing else holds this end).
   _threadData[INTERNAL_SIDE]._wakeupSocket.Reset();

   {
      MutexGuard mg(reg._lock);
      (void)reg._threads.Remove(std::this_thread::get_id());
   }
   // stackBase goes out of scope on return, so its address must not stay published.
   _threadStackBase.store(nullptr, std::memory_order_release);
}

void Thread::InternalThreadEntry()
{
   while (true)
   {
      MessageRef msg;
      const int32 numLeft = WaitForNextMessageFromOwner(msg, CORVID_TIME_NEVER);
      // A result of -1 brings no message, only a timeout, a ready socket or a failed wait, so the
      // handler is skipped.
      if ((numLeft >= 0) && (MessageReceivedFromOwner(msg, static_cast<uint32>(numLeft)).IsError())) break;
      if ((numLeft < 0) && (!_useMessagingSockets)) break; // nothing can ever arrive: do not spin
   }
}

status_t Thread::MessageReceivedFromOwner(const MessageRef& msg, uint32 /*numLeft*/)
{
   return msg() ? B_NO_ERROR : B_ERROR;
}

void Thread::ShutdownInternalThread(bool waitForThread)
{
   // The null message goes in behind what is already queued: with A and B waiting, the default
   // loop handles both before it quits. Without waitForThread the object still counts as running,
   // and WaitForInternalThreadToExit() must follow before it is destroyed or started again.
   if (!IsInternalThreadRunning()) return;
   (void)SendMessageToInternalThread(MessageRef());
   if (waitForThread) (void)WaitForInternalThreadToExit();
}

status_t Thread::WaitForInternalThreadToExit()
{
   // A thread cannot join itself, hence the second test. This call does not ask the thread to
   // quit; it blocks until InternalThreadEntry() has returned.
   if ((!IsInternalThreadRunning()) || (IsCallerInternalThread())) return B_BAD_OBJECT;
   if (_thread.joinable()) _thread.join();
   _threadID.store(std::thread::id(), std::memory_order_release);
   _threadRunning.store(false, std::memory_order_release);
   // Done after the join, when the internal thread can no longer be using its end. The next start
   // makes a new pair, so old wake-up bytes do not carry over, while messages still queued do.
   CloseSockets();
   return B_NO_ERROR;
}

// ---- sockets ----

status_t Thread::AllocateSockets()
{
   // Both ends are made in locals first, so a failure leaves the stored sockets and the flag as
   // they were.
   ConstSocketRef internalEnd, ownerEnd;
   const status_t ret = CreateConnectedSocketPair(internalEnd, ownerEnd, false);
   if (ret.IsError()) return ret;
   _threadData[INTERNAL_SIDE]._wakeupSocket = internalEnd;
   _threadData[OWNER_SIDE]._wakeupSocket = ownerEnd;
   _messageSocketsAllocated = true;
   return B_NO_ERROR;
}

void Thread::CloseSockets()
{
   // Without messaging sockets the flag has to stay true, since that is what keeps
   // AllocateSockets() from being called.
   if (!_useMessagingSockets) return;
   _threadData[INTERNAL_SIDE]._wakeupSocket.Reset();
   _threadData[OWNER_SIDE]._wakeupSocket.Reset();
   _messageSocketsAllocated = false;
}

const ConstSocketRef& Thread::GetThreadWakeupSocketAux(int whichSide)
{
   // Making the pair on demand lets an owner put its end into an event loop before the start,
   // which then uses the same pair. Joining closes it, so fetch the socket again after a restart.
   if ((!_messageSocketsAllocated) && (AllocateSockets().IsError())) return GetDefaultObjectForType<ConstSocketRef>();
   return _threadData[whichSide]._wakeupSocket;
}

void Thread::SignalAux(int whichSocket)
{
   if (!_messageSocketsAllocated) return;
   const ConstSocketRef& sock = _threadData[whichSocket]._wakeupSocket;
   // A full buffer means unread bytes are waiting already, which wakes the reader just as well.
   if (sock.GetFileDescriptor() >= 0) (void)SendData(sock, &WAKEUP_BYTE, 1, false);
}

void Thread::SignalInternalThread()
{
   // The ends are crossed: a byte written into the owner's end comes out at the internal thread's
   // end, and the reverse for SignalOwner().
   SignalAux(OWNER_SIDE);
}

void Thread::SignalOwner()
{
   SignalAux(INTERNAL_SIDE);
   // Sets all 32 event bits; DispatchCallbacks() in this class ignores them and simply drains the
   // replies.
   RequestCallbackInDispatchThread(~static_cast<uint32>(0), 0);
}

// ---- queues ----

status_t Thread::SendMessageToInternalThread(const MessageRef& msg)
{
   return SendMessageAux(INTERNAL_SIDE, msg);
}

status_t Thread::SendMessageToOwner(const MessageRef& msg)
{
   return SendMessageAux(OWNER_SIDE, msg);
}

status_t Thread::SendMessageAux(int whichQueue, const MessageRef& msg)
{
   ThreadSpecificData& tsd = _threadData[whichQueue];
   uint32 numItems;
   {
      MutexGuard mg(tsd._queueLock);
      if (tsd._messages.AddTail(msg).IsError()) return B_OUT_OF_MEMORY;
      numItems = tsd._messages.GetNumItems();
   }
   // Only the step from empty to one item needs a byte: three sends with no read between them
   // count 1, 2, 3 and signal once. The reader checks the queue before it waits, so it finds the
   // other two without help. Signalling after the lock is released lets the woken side take it at
   // once.
   if (numItems == 1)
   {
      if (whichQueue == INTERNAL_SIDE)
         SignalInternalThread();
      else
         SignalOwner();
   }
   return B_NO_ERROR;
}

int32 Thread::GetNextReplyFromInternalThread(MessageRef& retMsg, uint64 wakeupTime)
{
   return WaitForNextMessageAux(_threadData[OWNER_SIDE], retMsg, wakeupTime);
}

int32 Thread::WaitForNextMessageFromOwner(MessageRef& retMsg, uint64 wakeupTime)
{
   return WaitForNextMessageAux(_threadData[INTERNAL_SIDE], retMsg, wakeupTime);
}

int32 Thread::WaitForNextMessageAux(ThreadSpecificData& tsd, MessageRef& retMsg, uint64 wakeupTime)
{
   // The queue comes first, so a waiting message is returned without polling, and the sockets'
   // ready flags then keep their earlier values. Going round again does not extend the wait,
   // because wakeupTime is an absolute time.
   while (true)
   {
      {
         MutexGuard mg(tsd._queueLock);
         if (tsd._messages.HasItems())
         {
            retMsg = tsd._messages.RemoveHeadWithDefault();
            // Counts what is left after the removal: with three queued this returns 2, and 0 means
            // the last one was taken, which is still a success.
            return static_cast<int32>(tsd._messages.GetNumItems());
         }
      }

      // There is no descriptor before the pair is made or when messaging sockets are off. The
      // registered sockets are then not polled either.
      const int wakeupFD = tsd._wakeupSocket.GetFileDescriptor();
      if (wakeupFD < 0) return -1;

      SocketMultiplexer& mux = tsd._multiplexer;
      // Registration is repeated on each pass from the side's tables. They are read without a
      // lock, so only the thread that waits on a side may change its sets while it runs.
      for (uint32 set = 0; set < NUM_SOCKET_SETS; set++)
      {
         for (auto it = tsd._socketSets[set].GetIterator(); it.HasCurrent(); it++)
         {
            const int fd = it.CurrentKey().GetFileDescriptor();
            if (fd < 0) continue;
            switch (set)
            {
            case SOCKET_SET_READ:
               (void)mux.RegisterForRead(fd);
               break;
            case SOCKET_SET_WRITE:
               (void)mux.RegisterForWrite(fd);
               break;
            default:
               (void)mux.RegisterForException(fd);
               break;
            }
         }
      }
      (void)mux.RegisterForRead(wakeupFD);

      if (mux.WaitForEvents(wakeupTime) < 0) return -1;

      for (uint32 set = 0; set < NUM_SOCKET_SETS; set++)
      {
         for (auto it = tsd._socketSets[set].GetIterator(); it.HasCurrent(); it++)
         {
            const int fd = it.CurrentKey().GetFileDescriptor();
            // An entry whose descriptor is no longer valid is marked not ready, instead of keeping
            // the result of an earlier wait.
            bool ready = false;
            if (fd >= 0)
            {
               switch (set)
               {
               case SOCKET_SET_READ:
                  ready = mux.IsReadyForRead(fd);
                  break;
               case SOCKET_SET_WRITE:
                  ready = mux.IsReadyForWrite(fd);
                  break;
               default:
                  ready = mux.HasException(fd);
                  break;
               }
            }
            it.CurrentValue() = ready;
         }
      }

      if (!mux.IsReadyForRead(wakeupFD)) return -1; // timed out, or another socket is ready

      char junk[256];
      // At the end of the stream the socket stays readable, so looping on an empty read would
      // spin. A byte can also be left from a message already taken; it is thrown away and the wait
      // resumes.
      if (ReceiveData(tsd._wakeupSocket, junk, sizeof(junk), false) <= 0) return -1;
      // Woken by the other side: look at the queue again.
   }
}

Queue<MessageRef>* Thread::LockAndReturnReplyQueue()
{
   // Senders and readers of this queue block until UnlockReplyQueue(). Adding through the pointer
   // writes no wake-up byte, so a caller who fills an empty queue this way must signal the other
   // side itself.
   _threadData[OWNER_SIDE]._queueLock.Lock();
   return &_threadData[OWNER_SIDE]._messages;
}

status_t Thread::UnlockReplyQueue()
{
   _threadData[OWNER_SIDE]._queueLock.Unlock();
   return B_NO_ERROR;
}

Queue<MessageRef>* Thread::LockAndReturnMessageQueue()
{
   // The same rules hold as for the reply queue, with SignalInternalThread() as the signal to send
   // after adding.
   _threadData[INTERNAL_SIDE]._queueLock.Lock();
   return &_threadData[INTERNAL_SIDE]._messages;
}

status_t Thread::UnlockMessageQueue()
{
   _threadData[INTERNAL_SIDE]._queueLock.Unlock();
   return B_NO_ERROR;
}

void Thread::DispatchCallbacks(uint32 /*eventBits*/)
{
   MessageRef msg;
   int32 numLeft;
   // A time of 0 polls without waiting. Replies that arrive during the loop are taken too, and the
   // final call, which finds the queue empty, also reads pending wake-up bytes.
   while ((numLeft = GetNextReplyFromInternalThread(msg, 0)) >= 0)
      MessageReceivedFromInternalThread(msg, static_cast<uint32>(numLeft));
}

// ---- socket sets ----

status_t Thread::RegisterSocketAux(ThreadSpecificData& tsd, const ConstSocketRef& sock, uint32 socketSet)
{
   if (socketSet >= NUM_SOCKET_SETS) return B_BAD_ARGUMENT;
   if (sock() == nullptr) return B_BAD_ARGUMENT;
   // The flag starts as false, so a new socket is not reported ready until a wait has polled it.
   return tsd._socketSets[socketSet].GetOrPut(sock, false) ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

status_t Thread::UnregisterSocketAux(ThreadSpecificData& tsd, const ConstSocketRef& sock, uint32 socketSet)
{
   if (socketSet >= NUM_SOCKET_SETS) return B_BAD_ARGUMENT;
   return tsd._socketSets[socketSet].Remove(sock);
}

bool Thread::IsSocketReadyAux(const ThreadSpecificData& tsd, const ConstSocketRef& sock, uint32 socketSet)
{
   return (socketSet < NUM_SOCKET_SETS) && tsd._socketSets[socketSet].GetWithDefault(sock);
}

status_t Thread::RegisterOwnerThreadSocket(const ConstSocketRef& sock, uint32 socketSet)
{
   return RegisterSocketAux(_threadData[OWNER_SIDE], sock, socketSet);
}

status_t Thread::UnregisterOwnerThreadSocket(const ConstSocketRef& sock, uint32 socketSet)
{
   return UnregisterSocketAux(_threadData[OWNER_SIDE], sock, socketSet);
}

void Thread::UnregisterAllOwnerThreadSocketsInSet(uint32 socketSet)
{
   if (socketSet < NUM_SOCKET_SETS) _threadData[OWNER_SIDE]._socketSets[socketSet].Clear();
}

bool Thread::IsOwnerThreadSocketReady(const ConstSocketRef& sock, uint32 socketSet) const
{
   return IsSocketReadyAux(_threadData[OWNER_SIDE], sock, socketSet);
}

status_t Thread::RegisterInternalThreadSocket(const ConstSocketRef& sock, uint32 socketSet)
{
   return RegisterSocketAux(_threadData[INTERNAL_SIDE], sock, socketSet);
}

status_t Thread::UnregisterInternalThreadSocket(const ConstSocketRef& sock, uint32 socketSet)
{
   return UnregisterSocketAux(_threadData[INTERNAL_SIDE], sock, socketSet);
}

void Thread::UnregisterAllInternalThreadSocketsInSet(uint32 socketSet)
{
   if (socketSet < NUM_SOCKET_SETS) _threadData[INTERNAL_SIDE]._socketSets[socketSet].Clear();
}

bool Thread::IsInternalThreadSocketReady(const ConstSocketRef& sock, uint32 socketSet) const
{
   return IsSocketReadyAux(_threadData[INTERNAL_SIDE], sock, socketSet);
}

// ---- identity, priority, stack ----

bool Thread::IsCallerInternalThread() const
{
   // The running test comes first, as the stored id means nothing before a start.
   return IsInternalThreadRunning() && (_threadID.load(std::memory_order_acquire) == std::this_thread::get_id());
}

Thread* Thread::GetCurrentThread()
{
   ThreadRegistry& reg = GetThreadRegistry();
   MutexGuard mg(reg._lock);
   return reg._threads.GetWithDefault(std::this_thread::get_id());
}

status_t Thread::SetThreadPriority(int32 priority)
{
   if (IsInternalThreadRunning())
   {
      // While the thread runs, the hook must accept the value before it is stored, so a refusal
      // leaves the old priority in place.
      const status_t ret = SetThreadPriorityAux(priority);
      if (ret.IsError()) return ret;
   }
   MutexGuard mg(GetThreadRegistry()._lock); // read under it by the thread as it starts
   _threadPriority = priority;
   return B_NO_ERROR;
}

status_t Thread::SetThreadPriorityAux(int32 priority)
{
   return (priority == -1) ? B_NO_ERROR : B_UNIMPLEMENTED;
}

uint32 Thread::GetCurrentStackUsage() const
{
   const uint32* base = _threadStackBase.load(std::memory_order_acquire);
   // Distances between addresses on two different stacks mean nothing, so other threads get 0.
   if ((base == nullptr) || (!IsCallerInternalThread())) return 0;
   const uint32 here = 0;
   // The sign depends on which way the stack grows, so the distance is taken as positive. 8192
   // bytes apart gives 8192 / 4 = 2048 words.
   const intptr_t diff = reinterpret_cast<intptr_t>(&here) - reinterpret_cast<intptr_t>(base);
   return static_cast<uint32>(((diff < 0) ? -diff : diff) / static_cast<intptr_t>(sizeof(uint32)));
}

void CheckThreadStackUsage(const char* file, uint32 line)
{
   // The pointer outlives the registry's lock because it is the caller's own Thread, which may not
   // be destroyed while its thread runs.
   Thread* t = Thread::GetCurrentThread();
   if (t == nullptr)
   {
      printf("Warning, CheckThreadStackUsage() called from non-CORVID thread %lu at (%s:%u)\n", GetThreadText(), file,
             static_cast<unsigned>(line));
      return;
   }

   const uint32 limit = t->GetSuggestedStackSize();
   if ((limit == 0) || (!t->IsCallerInternalThread())) return;

   const uint32 used = t->GetCurrentStackUsage();
   // Use equal to the limit still passes; with a limit of 2048 words, 2049 is fatal.
   if (used > limit)
   {
      LogTime(LOG_LEVEL_CRITICAL,
              "Thread %lu exceeded its suggested stack usage (%u > %u) at (%s:%u), aborting program!\n",
              GetThreadText(), static_cast<unsigned>(used), static_cast<unsigned>(limit), file,
              static_cast<unsigned>(line));
      CORVID_CRASH("CORVID Thread exceeded its suggested stack allowance");
   }
}

} // namespace corvid
