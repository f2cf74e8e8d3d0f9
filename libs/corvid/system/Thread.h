// Worker threads that talk to their owner through two message queues, each side woken through its end of one
// socket pair, so that a side waiting on its own network sockets also wakes when a message arrives.
#ifndef CORVID_SYSTEM_THREAD_H
#define CORVID_SYSTEM_THREAD_H

#include <atomic>
#include <thread>

#include "corvid/message/Message.h"
#include "corvid/support/Mutex.h"
#include "corvid/system/CallbackMechanism.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/Socket.h"
#include "corvid/util/SocketMultiplexer.h"

namespace corvid
{

/** Owns one internal thread and two queues of MessageRefs: messages from the owner to the internal thread and
 *  replies back. A null MessageRef is a valid message: the request to quit.
 *
 *  Times are absolute GetRunTime64() microseconds: 0 means do not wait, CORVID_TIME_NEVER wait for ever.
 *  Socket sets: 0 reading, 1 writing, 2 exceptions; each side registers and waits on its own sockets only.
 *
 *  As an ICallbackSubscriber, a Thread given a callback mechanism asks for a dispatch with every signal to the
 *  owner, and its DispatchCallbacks() hands the queued replies to MessageReceivedFromInternalThread() on the
 *  owner's dispatch thread. A Thread must be shut down and joined before it is destroyed. */
class Thread : public ICallbackSubscriber
{
public:
   enum
   {
      SOCKET_SET_READ = 0,
      SOCKET_SET_WRITE,
      SOCKET_SET_EXCEPTION,
      NUM_SOCKET_SETS
   };

   /** Without messaging sockets no wake-up pair is ever made: waits on an empty queue return at once and signals
    *  are skipped, so such a thread overrides InternalThreadEntry(). */
   explicit Thread(ICallbackMechanism* optCallbackMechanism = nullptr, bool useMessagingSockets = true);

   /** Fatal while the internal thread runs. */
   ~Thread() override;

   /** Drains the replies (the bits are not looked at), calling MessageReceivedFromInternalThread() for each. */
   void DispatchCallbacks(uint32 eventBits) override;

   // ---- owner side ----

   /** B_BAD_OBJECT when the thread runs already or the wake-up pair cannot be made. Messages queued before the
    *  start are signalled now. */
   virtual status_t StartInternalThread();

   /** Queues the null message and, with waitForThread, joins the thread and closes the wake-up pair. Nothing
    *  when the thread does not run. */
   virtual void ShutdownInternalThread(bool waitForThread = true);

   /** Joins the thread, marks it stopped and closes the wake-up pair; B_BAD_OBJECT when it does not run (or when
    *  the internal thread itself calls). */
   status_t WaitForInternalThreadToExit();

   /** B_OUT_OF_MEMORY when the queue cannot grow. Signals the internal thread when its queue was empty. */
   virtual status_t SendMessageToInternalThread(const MessageRef& msg);

   /** The next reply, waiting until wakeupTime; returns the number of replies still queued, or -1 when none came
    *  in time, another registered socket became ready, or the wait failed. */
   virtual int32 GetNextReplyFromInternalThread(MessageRef& retMsg, uint64 wakeupTime = 0);

   virtual status_t RegisterOwnerThreadSocket(const ConstSocketRef& sock, uint32 socketSet);
   virtual status_t UnregisterOwnerThreadSocket(const ConstSocketRef& sock, uint32 socketSet);
   virtual void UnregisterAllOwnerThreadSocketsInSet(uint32 socketSet);

   /** Whether the owner-side socket was ready in the set's sense after the last owner wait. */
   bool IsOwnerThreadSocketReady(const ConstSocketRef& sock, uint32 socketSet) const;

   /** The owner's end of the wake-up pair (made on first use; the shared null socket when it cannot be made). */
   const ConstSocketRef& GetOwnerWakeupSocket() { return GetThreadWakeupSocketAux(OWNER_SIDE); }

   /** The queues with their locks held, for batch work; pair each with its unlock. */
   Queue<MessageRef>* LockAndReturnReplyQueue();
   status_t UnlockReplyQueue();
   Queue<MessageRef>* LockAndReturnMessageQueue();
   status_t UnlockMessageQueue();

   bool IsInternalThreadRunning() const { return _threadRunning.load(std::memory_order_acquire); }

   /** True when the thread runs and the caller is it. */
   bool IsCallerInternalThread() const;

   /** Applying a priority is not supported here: while running, any value but -1 gives B_UNIMPLEMENTED; otherwise
    *  the value is kept for the next start (which logs that it could not be applied). */
   status_t SetThreadPriority(int32 priority);
   int32 GetThreadPriority() const { return _threadPriority; }

   /** The limit for CheckThreadStackUsage(), in 32-bit words; 0 switches the check off. */
   void SetSuggestedStackSize(uint32 numWords) { _suggestedStackSize = numWords; }
   uint32 GetSuggestedStackSize() const { return _suggestedStackSize; }

   /** The Thread whose internal thread is the caller, or null. */
   static Thread* GetCurrentThread();

   /** The calling thread's handle. */
   static std::thread::id GetCurrentThreadKey() { return std::this_thread::get_id(); }

   // ---- internal side ----

   /** The body of the internal thread. The default passes every message to MessageReceivedFromOwner() until that
    *  returns an error (as it does for the null message). */
   virtual void InternalThreadEntry();

   /** As GetNextReplyFromInternalThread(), on the internal side. */
   virtual int32 WaitForNextMessageFromOwner(MessageRef& retMsg, uint64 wakeupTime = CORVID_TIME_NEVER);

   /** Queues a reply; B_OUT_OF_MEMORY when the queue cannot grow. Signals the owner when its queue was empty. */
   status_t SendMessageToOwner(const MessageRef& msg);

   /** Write one wake-up byte for the other side (signalling the owner also requests a dispatch). */
   virtual void SignalInternalThread();
   virtual void SignalOwner();

   virtual status_t RegisterInternalThreadSocket(const ConstSocketRef& sock, uint32 socketSet);
   virtual status_t UnregisterInternalThreadSocket(const ConstSocketRef& sock, uint32 socketSet);
   virtual void UnregisterAllInternalThreadSocketsInSet(uint32 socketSet);

   /** Whether the internal-side socket was ready in the set's sense after the last internal wait. */
   bool IsInternalThreadSocketReady(const ConstSocketRef& sock, uint32 socketSet) const;

   /** The internal thread's end of the wake-up pair, for an event loop run by the internal thread. */
   const ConstSocketRef& GetInternalThreadWakeupSocket() { return GetThreadWakeupSocketAux(INTERNAL_SIDE); }

   /** Called from the internal thread: its stack use so far in 32-bit words; 0 from any other thread. */
   uint32 GetCurrentStackUsage() const;

protected:
   /** Called for each message by the default InternalThreadEntry(); an error ends the loop. The default returns
    *  B_ERROR for the null message and B_NO_ERROR otherwise. */
   virtual status_t MessageReceivedFromOwner(const MessageRef& msg, uint32 numLeft);

   /** Called for each reply by the default DispatchCallbacks(); does nothing by default. */
   virtual void MessageReceivedFromInternalThread(const MessageRef& /*msg*/, uint32 /*numLeft*/) {}

   /** The platform hook of SetThreadPriority(); B_UNIMPLEMENTED for every value but -1. */
   virtual status_t SetThreadPriorityAux(int32 priority);

private:
   friend void CheckThreadStackUsage(const char* file, uint32 line);

   enum
   {
      INTERNAL_SIDE = 0,
      OWNER_SIDE
   };

   /** One side's queue (read by this side), its wake-up end and the extra sockets it waits on. */
   class ThreadSpecificData
   {
   public:
      Mutex _queueLock;
      ConstSocketRef _wakeupSocket;
      Queue<MessageRef> _messages;
      Hashtable<ConstSocketRef, bool> _socketSets[NUM_SOCKET_SETS];
      SocketMultiplexer _multiplexer;
   };

   status_t SendMessageAux(int whichQueue, const MessageRef& msg);
   void SignalAux(int whichSocket);
   int32 WaitForNextMessageAux(ThreadSpecificData& tsd, MessageRef& retMsg, uint64 wakeupTime);
   const ConstSocketRef& GetThreadWakeupSocketAux(int whichSide);
   status_t AllocateSockets();
   void CloseSockets();
   status_t StartInternalThreadAux();
   status_t StartInternalThreadAuxAux();
   void InternalThreadEntryAux();
   static status_t RegisterSocketAux(ThreadSpecificData& tsd, const ConstSocketRef& sock, uint32 socketSet);
   static status_t UnregisterSocketAux(ThreadSpecificData& tsd, const ConstSocketRef& sock, uint32 socketSet);
   static bool IsSocketReadyAux(const ThreadSpecificData& tsd, const ConstSocketRef& sock, uint32 socketSet);

   const bool _useMessagingSockets;
   bool _messageSocketsAllocated;
   ThreadSpecificData _threadData[2];
   std::atomic<bool> _threadRunning{false};
   std::thread _thread;
   std::atomic<std::thread::id> _threadID{};
   uint32 _suggestedStackSize = 0;
   std::atomic<const uint32*> _threadStackBase{nullptr};
   int32 _threadPriority = -1;
};

/** Fatal when the calling library thread has used more stack than its suggested size (when one is set). From a
 *  thread that is no library thread it prints a warning to stdout. */
void CheckThreadStackUsage(const char* file, uint32 line);

#define CORVID_CHECK_THREAD_STACK_USAGE corvid::CheckThreadStackUsage(__FILE__, __LINE__)

} // namespace corvid

#endif
