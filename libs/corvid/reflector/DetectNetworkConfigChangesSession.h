// The event-loop end of the network watcher: receives the watcher thread's reports and passes them, on the event
// loop's thread, to every session and factory of its loop that is an INetworkConfigChangesTarget.
#ifndef CORVID_REFLECTOR_DETECTNETWORKCONFIGCHANGESSESSION_H
#define CORVID_REFLECTOR_DETECTNETWORKCONFIGCHANGESSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/reflector/DetectNetworkConfigChangesThread.h"
#include "corvid/reflector/INetworkConfigChangesTarget.h"
#include "corvid/support/Mutex.h"

namespace corvid
{

/** The quiet time after the last interface change before it is reported. */
inline constexpr uint64 DEFAULT_NETWORK_CHANGE_REPORT_DELAY_MICROS = 3000000;

/** Sleep and wake are passed on at once; interface changes are collected and reported in one call once the
 *  network has been quiet for the report delay. Listens from AttachedToServer() until EndSession() or
 *  AboutToDetachFromServer(). */
class DetectNetworkConfigChangesSession : public AbstractReflectSession, public INetworkConfigChangesTarget
{
public:
   /** With tellServer the event loop itself is also told of sleep (first) and wake (last). */
   explicit DetectNetworkConfigChangesSession(bool tellServer = false) : _tellServer(tellServer) {}
   ~DetectNetworkConfigChangesSession() override;

   // It is a target of its own reports, and ignores them.
   void NetworkInterfacesChanged(const Hashtable<String, Void>& /*interfaceNames*/) override {}
   void ComputerIsAboutToSleep() override {}
   void ComputerJustWokeUp() override {}
   void MessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/) override {}

   /** One end of a new socket pair (the watcher writes to the other); null when it cannot be made. */
   ConstSocketRef CreateDefaultSocket() override;

   /** Registers with the watcher thread (starting it for the first session). */
   status_t AttachedToServer() override;
   void AboutToDetachFromServer() override;
   void EndSession() override;

   /** Takes the queued reports: sleep and wake go to the targets at once, interface changes (re)start the delay. */
   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;

   uint64 GetPulseTime(const PulseArgs& args) override;
   void Pulse(const PulseArgs& args) override;

   /** Called on the watcher thread: queues the message and wakes the event loop. */
   status_t ThreadSafeMessageReceivedFromSingletonThread(const MessageRef& msg);

   /** Makes the pending interface report due one report delay from now. */
   void ScheduleSendReport();

   /** While disabled no target is called; reports and power events are still consumed. */
   void SetEnabled(bool enabled) { _enabled = enabled; }
   bool IsEnabled() const { return _enabled; }

   /** The quiet time before an interface report, in microseconds; -1 (the default) means the default delay. */
   void SetExplicitDelayMicros(int64 delay) { _explicitDelay = delay; }
   int64 GetExplicitDelayMicros() const { return _explicitDelay; }
   uint64 GetReportDelayMicros() const
   {
      return (_explicitDelay >= 0) ? static_cast<uint64>(_explicitDelay) : DEFAULT_NETWORK_CHANGE_REPORT_DELAY_MICROS;
   }

   /** When the pending interface report is due, or CORVID_TIME_NEVER. */
   uint64 GetReportTime() const { return _reportTime; }

protected:
   void CallNetworkInterfacesChangedOnAllTargets(const Hashtable<String, Void>& interfaceNames);
   void CallComputerIsAboutToSleepOnAllTargets();
   void CallComputerJustWokeUpOnAllTargets();

private:
   template <typename Func>
   void CallOnSessions(const Func& func);
   template <typename Func>
   void CallOnFactories(const Func& func);

   Mutex _lock; // guards _incoming and _notifySocket
   Queue<MessageRef> _incoming;
   ConstSocketRef _notifySocket;
   ConstSocketRef _sessionSocket;
   int64 _explicitDelay = -1;
   uint64 _reportTime = CORVID_TIME_NEVER;
   bool _enabled = true;
   Hashtable<String, Void> _changedNames;
   bool _allChanged = false;
   const bool _tellServer;
};

using DetectNetworkConfigChangesSessionRef = Ref<DetectNetworkConfigChangesSession>;

} // namespace corvid

#endif
