/*
 * Carries reports from a watcher thread to the event loop over a locked queue and a socket pair:
 * the watcher appends a message and sends one byte, which makes the session's end readable.
 * DoInput() then empties the queue on the loop's thread. Sleep and wake go straight to the
 * targets, while interface changes are merged until Pulse() finds the network quiet for the report
 * delay. Only the queue and sockets are shared between threads and need the lock; the collected
 * changes and the report time belong to the loop.
 */
#include "corvid/reflector/DetectNetworkConfigChangesSession.h"

#include <utility>

#include "corvid/reflector/ReflectServer.h"
#include "corvid/util/NetworkUtilityFunctions.h"

namespace corvid
{

DetectNetworkConfigChangesSession::~DetectNetworkConfigChangesSession()
{
   (void)UnRegisterFromSingletonThread(this); // in case it was registered by hand
   _changedNames.Clear();
   MutexGuard mg(_lock);
   _notifySocket.Reset();
   _sessionSocket.Reset();
   _incoming.Clear();
}

ConstSocketRef DetectNetworkConfigChangesSession::CreateDefaultSocket()
{
   ConstSocketRef notifySocket, sessionSocket;
   if (CreateConnectedSocketPair(notifySocket, sessionSocket, false).IsError()) return ConstSocketRef();

   // The watcher thread sends on _notifySocket under this lock, so a reconnect must not swap the
   // pair during a send.
   MutexGuard mg(_lock);
   _notifySocket = notifySocket;
   _sessionSocket = sessionSocket;
   return sessionSocket;
}

status_t DetectNetworkConfigChangesSession::AttachedToServer()
{
   const status_t ret = AbstractReflectSession::AttachedToServer();
   return ret.IsError() ? ret : RegisterWithSingletonThread(this);
}

void DetectNetworkConfigChangesSession::AboutToDetachFromServer()
{
   (void)UnRegisterFromSingletonThread(this);
   AbstractReflectSession::AboutToDetachFromServer();
}

// The base class only asks for retirement at the next cycle, so unregistering here stops reports
// earlier; detaching later repeats the call and ignores its result.
void DetectNetworkConfigChangesSession::EndSession()
{
   (void)UnRegisterFromSingletonThread(this);
   AbstractReflectSession::EndSession();
}

status_t DetectNetworkConfigChangesSession::ThreadSafeMessageReceivedFromSingletonThread(const MessageRef& msg)
{
   MutexGuard mg(_lock);
   if (_incoming.AddTail(msg).IsError()) return B_OUT_OF_MEMORY;
   const char byte = 'S';
   (void)SendData(_notifySocket, &byte, 1, false); // a full pair already has the loop's attention
   return B_NO_ERROR;
}

int32 DetectNetworkConfigChangesSession::DoInput(AbstractGatewayMessageReceiver& /*receiver*/, uint32 /*maxBytes*/)
{
   const ConstSocketRef& sock = GetSessionReadSelectSocket();
   if (sock.GetFileDescriptor() < 0) return -1;

   char junk[128];
   // The bytes only wake the loop, so their values are dropped. They must be read before the queue
   // is taken: in the other order, a message queued in between could lose its byte and lie
   // unnoticed.
   const int32 numRead = ReceiveData(sock, junk, sizeof(junk), false);

   Queue<MessageRef> messages;
   {
      MutexGuard mg(_lock);
      // Swapping keeps the lock brief, and the targets are called without it.
      _incoming.SwapContents(messages);
   }

   bool changeSeen = false;
   for (uint32 i = 0; i < messages.GetNumItems(); i++)
   {
      const Message* msg = messages[i]();
      if (msg == nullptr) continue;
      switch (msg->what)
      {
      case DNCCS_MESSAGE_INTERFACES_CHANGED:
      {
         changeSeen = true;
         // Names add nothing once everything counts as changed; the break leaves only the switch,
         // and changeSeen still restarts the delay.
         if (_allChanged) break;
         const String* name;
         for (uint32 j = 0; msg->FindString(DNCCS_NAME_INTERFACE, j, &name).IsOK(); j++)
            (void)_changedNames.Put(*name, Void());
         // A change message without names stands for all interfaces and overrides names collected
         // before or after it.
         if (msg->GetNumValuesInName(DNCCS_NAME_INTERFACE, B_STRING_TYPE) == 0) _allChanged = true;
         break;
      }
      case DNCCS_MESSAGE_ABOUT_TO_SLEEP:
         if (_enabled) CallComputerIsAboutToSleepOnAllTargets();
         break;
      case DNCCS_MESSAGE_JUST_WOKE_UP:
         if (_enabled) CallComputerJustWokeUpOnAllTargets();
         break;
      default:
         break;
      }
   }

   // Every batch with a change pushes the report back, so it comes once the changes have been quiet.
   if (changeSeen) ScheduleSendReport();
   return numRead;
}

void DetectNetworkConfigChangesSession::ScheduleSendReport()
{
   // With the default delay, changes at 10 s and 12 s give one report at 15 s. The saturated sum
   // keeps a huge delay from wrapping round to an early time.
   _reportTime = AddTimeSaturated(GetRunTime64(), GetReportDelayMicros());
   InvalidatePulseTime();
}

uint64 DetectNetworkConfigChangesSession::GetPulseTime(const PulseArgs& args)
{
   const uint64 base = AbstractReflectSession::GetPulseTime(args);
   return (_reportTime < base) ? _reportTime : base;
}

void DetectNetworkConfigChangesSession::Pulse(const PulseArgs& args)
{
   if (args.GetCallTime() >= _reportTime)
   {
      // Cleared before the targets run, so that a report scheduled during their calls is not wiped
      // out.
      _reportTime = CORVID_TIME_NEVER;

      // Taken out first: a target may cause further changes to be collected meanwhile.
      Hashtable<String, Void> names;
      names.SwapContents(_changedNames);
      const bool allChanged = std::exchange(_allChanged, false);
      // An empty table tells the targets that any interface may have changed.
      if (_enabled) CallNetworkInterfacesChangedOnAllTargets(allChanged ? Hashtable<String, Void>() : names);
   }
   AbstractReflectSession::Pulse(args);
}

template <typename Func>
void DetectNetworkConfigChangesSession::CallOnSessions(const Func& func)
{
   for (auto it = GetSessions().GetIterator(); it.HasCurrent(); it++)
   {
      const AbstractReflectSessionRef session = it.CurrentValue(); // alive for the call even if it ends meanwhile
      if (INetworkConfigChangesTarget* t = dynamic_cast<INetworkConfigChangesTarget*>(session())) func(t);
   }
}

template <typename Func>
void DetectNetworkConfigChangesSession::CallOnFactories(const Func& func)
{
   for (auto it = GetFactories().GetIterator(); it.HasCurrent(); it++)
   {
      const ReflectSessionFactoryRef factory = it.CurrentValue();
      if (INetworkConfigChangesTarget* t = dynamic_cast<INetworkConfigChangesTarget*>(factory())) func(t);
   }
}

void DetectNetworkConfigChangesSession::CallNetworkInterfacesChangedOnAllTargets(
    const Hashtable<String, Void>& interfaceNames)
{
   if (!IsAttachedToServer()) return;
   const auto call = [&](INetworkConfigChangesTarget* t) { t->NetworkInterfacesChanged(interfaceNames); };
   CallOnSessions(call);
   CallOnFactories(call);
}

// Sleep goes to the server, then factories, then sessions; wake runs in the reverse order.
void DetectNetworkConfigChangesSession::CallComputerIsAboutToSleepOnAllTargets()
{
   if (!IsAttachedToServer()) return;
   if (_tellServer) GetOwner()->ComputerIsAboutToSleep();
   const auto call = [](INetworkConfigChangesTarget* t) { t->ComputerIsAboutToSleep(); };
   CallOnFactories(call);
   CallOnSessions(call);
}

void DetectNetworkConfigChangesSession::CallComputerJustWokeUpOnAllTargets()
{
   if (!IsAttachedToServer()) return;
   const auto call = [](INetworkConfigChangesTarget* t) { t->ComputerJustWokeUp(); };
   CallOnSessions(call);
   CallOnFactories(call);
   // A target may have caused this session to detach, so attachment is tested again before the
   // owner is used.
   if ((_tellServer) && (IsAttachedToServer())) GetOwner()->ComputerJustWokeUp();
}

} // namespace corvid
