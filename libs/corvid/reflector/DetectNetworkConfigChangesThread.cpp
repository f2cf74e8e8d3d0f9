#include "corvid/reflector/DetectNetworkConfigChangesThread.h"

#include <poll.h>
#include <utility>

#include "corvid/reflector/DetectNetworkConfigChangesSession.h"
#include "corvid/system/NetlinkInterfaceMonitor.h"
#include "corvid/system/SleepWakeMonitor.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

/** The one watcher and the lock that guards it and its sessions. Built when the library loads (so the lock is
 *  always active) and never destroyed. */
class WatcherSingleton
{
public:
   Mutex _lock;
   DetectNetworkConfigChangesThread* _thread = nullptr;
};

WatcherSingleton& GetWatcherSingleton()
{
   static WatcherSingleton* singleton = new WatcherSingleton;
   return *singleton;
}

[[maybe_unused]] WatcherSingleton& _watcherSingletonAtLoad = GetWatcherSingleton();

/** The shared field-less messages; made on first use and never destroyed. */
const MessageRef& GetConstantMessage(uint32 what)
{
   static Message* const interfacesChanged = newnothrow Message(DNCCS_MESSAGE_INTERFACES_CHANGED);
   static Message* const aboutToSleep = newnothrow Message(DNCCS_MESSAGE_ABOUT_TO_SLEEP);
   static Message* const justWokeUp = newnothrow Message(DNCCS_MESSAGE_JUST_WOKE_UP);
   static const MessageRef refs[3] = {MessageRef(interfacesChanged, false), MessageRef(aboutToSleep, false),
                                      MessageRef(justWokeUp, false)};
   switch (what)
   {
   case DNCCS_MESSAGE_ABOUT_TO_SLEEP:
      return refs[1];
   case DNCCS_MESSAGE_JUST_WOKE_UP:
      return refs[2];
   default:
      return refs[0];
   }
}

} // namespace

DetectNetworkConfigChangesThread::DetectNetworkConfigChangesThread() : Thread(nullptr, false) {}

DetectNetworkConfigChangesThread::~DetectNetworkConfigChangesThread()
{
   CORVID_ASSERT(_sessions.IsEmpty(),
                 "DetectNetworkConfigChangesThread destroyed while sessions were still registered");
}

status_t DetectNetworkConfigChangesThread::StartInternalThread()
{
   if (IsInternalThreadRunning()) return B_BAD_OBJECT;

   // A fresh stop pair per run, so that the byte of an earlier stop cannot end this one.
   status_t ret = CreateConnectedSocketPair(_stopSocket, _stopNotifySocket, false);
   if (ret.IsError()) return ret;

   // This thread reads no owner messages: drop the quit requests of earlier runs.
   LockAndReturnMessageQueue()->Clear();
   (void)UnlockMessageQueue();

   _keepGoing.store(true);
   ret = Thread::StartInternalThread();
   if (ret.IsError()) _keepGoing.store(false);
   return ret;
}

void DetectNetworkConfigChangesThread::ShutdownInternalThread(bool waitForThread)
{
   _keepGoing.store(false);
   const char byte = 'S';
   (void)SendData(_stopNotifySocket, &byte, 1, false); // stays readable until the thread polls it
   Thread::ShutdownInternalThread(waitForThread);
}

void DetectNetworkConfigChangesThread::PowerCallback(void* cookie, bool isGoingToSleep)
{
   static_cast<DetectNetworkConfigChangesThread*>(cookie)->SleepCallback(isGoingToSleep);
}

void DetectNetworkConfigChangesThread::InternalThreadEntry()
{
   NetlinkInterfaceMonitor interfaces;
   status_t ret = interfaces.Open();
   if (ret.IsError())
   {
      LogTime(LOG_LEVEL_ERRORS,
              "DetectNetworkConfigChangesThread::InternalThreadEntry():  Unable to watch the network interfaces [%s]\n",
              ret());
      return;
   }

   SleepWakeMonitor power(PowerCallback, this);
   ret = power.Open();
   if (ret.IsError())
   {
      // The machine's state, not this watcher's: said once for as long as the library is loaded, however often the
      // watcher starts again (a host's every plug-in instance in use may start it). A machine that runs no system
      // bus has no announcements to give, and nobody can act on that: a debug line; a bus that refuses us is a
      // warning.
      static std::atomic<bool> said{false};
      const int level = (said.exchange(true) || power.FoundNoBus()) ? LOG_LEVEL_DEBUG : LOG_LEVEL_WARNINGS;
      LogTime(level,
              "DetectNetworkConfigChangesThread::InternalThreadEntry():  Unable to watch for sleep and wake on the "
              "system bus [%s]\n",
              ret());
   }

   while (_keepGoing.load())
   {
      struct pollfd fds[3];
      memset(fds, 0, sizeof(fds));
      fds[0].fd = _stopSocket.GetFileDescriptor();
      fds[0].events = POLLIN;
      fds[1].fd = interfaces.GetSocket().GetFileDescriptor();
      fds[1].events = POLLIN;
      nfds_t numFds = 2;
      if (power.IsOpen())
      {
         fds[2].fd = power.GetFileDescriptor();
         fds[2].events = power.GetPollEvents();
         numFds = 3;
      }

      if (poll(fds, numFds, power.IsOpen() ? power.GetTimeoutMillis() : -1) < 0)
      {
         if (errno == EINTR) continue;
         LogTime(LOG_LEVEL_ERRORS, "DetectNetworkConfigChangesThread::InternalThreadEntry():  poll() failed [%s]\n",
                 B_ERRNO());
         break;
      }
      if (fds[0].revents != 0) break; // asked to stop (or the stop pair broke)

      if (fds[1].revents != 0)
      {
         Hashtable<String, Void> names;
         bool allChanged = false;
         ret = interfaces.ReadChanges(names, allChanged);
         if (allChanged)
            SignalInterfacesChanged(Hashtable<String, Void>());
         else if (names.HasItems())
            SignalInterfacesChanged(names);
         if (ret.IsError())
         {
            LogTime(LOG_LEVEL_ERRORS,
                    "DetectNetworkConfigChangesThread::InternalThreadEntry():  Lost the network-interface "
                    "notifications [%s]\n",
                    ret());
            break;
         }
      }

      if (power.IsOpen())
      {
         ret = power.Process();
         if (ret.IsError())
            LogTime(LOG_LEVEL_WARNINGS,
                    "DetectNetworkConfigChangesThread::InternalThreadEntry():  Lost the sleep and wake notifications "
                    "[%s]\n",
                    ret());
      }
   }
}

void DetectNetworkConfigChangesThread::SleepCallback(bool isGoingToSleep)
{
   MutexGuard mg(GetWatcherSingleton()._lock);
   if (isGoingToSleep == _computerIsSleeping) return;
   _computerIsSleeping = isGoingToSleep;
   ThreadSafeSendMessageToSessions(
       GetConstantMessage(isGoingToSleep ? DNCCS_MESSAGE_ABOUT_TO_SLEEP : DNCCS_MESSAGE_JUST_WOKE_UP));
}

void DetectNetworkConfigChangesThread::SignalInterfacesChanged(const Hashtable<String, Void>& interfaceNames)
{
   MessageRef msg;
   if (interfaceNames.HasItems())
   {
      msg = GetMessageFromPool(DNCCS_MESSAGE_INTERFACES_CHANGED);
      for (auto it = interfaceNames.GetIterator(); (msg()) && (it.HasCurrent()); it++)
         if (msg()->AddString(DNCCS_NAME_INTERFACE, it.CurrentKey()).IsError()) msg.Reset();
   }
   // No names, or no memory for them: the field-less message says that any interface may have changed.
   ThreadSafeSendMessageToSessions(msg() ? msg : GetConstantMessage(DNCCS_MESSAGE_INTERFACES_CHANGED));
}

void DetectNetworkConfigChangesThread::ThreadSafeSendMessageToSessions(const MessageRef& msg)
{
   MutexGuard mg(GetWatcherSingleton()._lock);
   for (auto it = _sessions.GetIterator(); it.HasCurrent(); it++)
      (void)it.CurrentKey()->ThreadSafeMessageReceivedFromSingletonThread(msg);
}

void DetectNetworkConfigChangesThread::ReportSleepState(bool isGoingToSleep)
{
   WatcherSingleton& s = GetWatcherSingleton();
   MutexGuard mg(s._lock);
   if (s._thread) s._thread->SleepCallback(isGoingToSleep);
}

void DetectNetworkConfigChangesThread::ReportInterfacesChanged(const Hashtable<String, Void>& interfaceNames)
{
   WatcherSingleton& s = GetWatcherSingleton();
   MutexGuard mg(s._lock);
   if (s._thread) s._thread->SignalInterfacesChanged(interfaceNames);
}

status_t RegisterWithSingletonThread(DetectNetworkConfigChangesSession* session)
{
   if (session == nullptr) return B_BAD_ARGUMENT;

   WatcherSingleton& s = GetWatcherSingleton();
   MutexGuard mg(s._lock);
   if (s._thread == nullptr)
   {
      s._thread = newnothrow DetectNetworkConfigChangesThread;
      if (s._thread == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
   }

   DetectNetworkConfigChangesThread* t = s._thread;
   const bool isFirst = t->_sessions.IsEmpty();
   status_t ret = t->_sessions.Put(session, Void());
   if ((ret.IsOK()) && (isFirst)) ret = t->StartInternalThread();
   if (ret.IsError())
   {
      (void)t->_sessions.Remove(session);
      if (t->_sessions.IsEmpty())
      {
         // Never started, so there is nothing to join.
         delete t;
         s._thread = nullptr;
      }
   }
   return ret;
}

status_t UnRegisterFromSingletonThread(DetectNetworkConfigChangesSession* session)
{
   WatcherSingleton& s = GetWatcherSingleton();
   DetectNetworkConfigChangesThread* toStop = nullptr;
   {
      MutexGuard mg(s._lock);
      if ((s._thread == nullptr) || (s._thread->_sessions.Remove(session).IsError())) return B_DATA_NOT_FOUND;
      if (s._thread->_sessions.IsEmpty()) toStop = std::exchange(s._thread, nullptr);
   }

   // Stopped and joined without the lock: the thread takes it to deliver, so joining under it could deadlock.
   if (toStop)
   {
      toStop->ShutdownInternalThread(true);
      delete toStop;
   }
   return B_NO_ERROR;
}

} // namespace corvid
