/*
 * Routes traffic on the connection thread between the owner's message queue and the two link
 * sessions. Attaching creates both links, the control-point one first, and detaching ends them. A
 * wake-up from the owner drains its queue toward the links, while what a link receives goes up
 * through the port, tagged with the link it came from. The pulse methods share one due time and
 * the port's wanted flag to pace the local pulse.
 */
#include "qorvcommon/glue/CoreConnectionManagerSession.h"

#include "corvid/iogateway/SignalMessageIOGateway.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreLinkPorts.h"

namespace qorvcommon
{

// With pulse-driven events the first local pulse is due at once; otherwise its due time is never,
// so the pulse methods leave it out.
CoreConnectionManagerSession::CoreConnectionManagerSession(const String& systemName, const IPAddressAndPortKey& key,
                                                           ICoreConnectionThreadPort* port, bool pulseDrivenEvents)
    : _systemName(systemName), _key(key), _port(port),
      _nextLocalPulse(pulseDrivenEvents ? GetRunTime64() : CORVID_TIME_NEVER)
{
}

CoreConnectionManagerSession::~CoreConnectionManagerSession()
{
   _controlPointSession.Reset();
   _automationSession.Reset();
}

status_t CoreConnectionManagerSession::AttachedToServer()
{
   status_t ret;
   if ((ret = AbstractReflectSession::AttachedToServer()).IsError()) return ret;

   // One session per link, each reaching its own port of the system's bank.
   const auto addLink = [this](Ref<CoreConnectionSession>& slot, uint16 basePort) -> status_t
   {
      CoreConnectionSession* s = newnothrow CoreConnectionSession(_systemName, _key, basePort, this);
      if (s == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      // The slot is filled before the session is added, because links are told apart by comparing
      // pointers with the slots.
      slot.SetRef(s);
      return AddNewCoreClientSession(slot);
   };
   if ((ret = addLink(_controlPointSession, CORE_CONTROL_POINT_LINK_BASE_PORT)).IsError()) return ret;
   return addLink(_automationSession, CORE_AUTOMATION_LINK_BASE_PORT);
}

status_t CoreConnectionManagerSession::AddNewCoreClientSession(const Ref<CoreConnectionSession>& session)
{
   const AbstractReflectSessionRef ref(session.GetItemPointer(), true);
   const IPAddress& a = _key.GetIPAddress();
   // Without an address there is nothing to connect to, so the session is added with no socket. An
   // invalid IP that carries a different interface index still takes the connect path.
   if ((a == invalidIP) && (a.GetInterfaceIndex() == invalidIP.GetInterfaceIndex()))
      return AddNewSession(ref, ConstSocketRef());
   return AddNewConnectSession(ref, a, ComputeCoreLinkPort(session()->GetBasePort(), _key.GetPortKey()),
                               CORVID_TIME_NEVER, CORVID_TIME_NEVER);
}

void CoreConnectionManagerSession::AboutToDetachFromServer()
{
   if (_automationSession()) _automationSession()->EndSession();
   if (_controlPointSession()) _controlPointSession()->EndSession();
   AbstractReflectSession::AboutToDetachFromServer();
}

void CoreConnectionManagerSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                              void* /*userData*/)
{
   // Whatever is not the automation session counts as the control-point link.
   if (_port) _port->EnqueueReplyMessage(&from == _automationSession(), msg);
}

AbstractMessageIOGatewayRef CoreConnectionManagerSession::CreateGateway()
{
   SignalMessageIOGateway* gw = newnothrow SignalMessageIOGateway(MessageRef());
   if (gw == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return AbstractMessageIOGatewayRef(gw);
}

uint64 CoreConnectionManagerSession::GetPulseTime(const PulseArgs& args)
{
   const uint64 base = AbstractReflectSession::GetPulseTime(args);
   if ((_port) && (!_port->IsLocalPulseWanted())) return base; // nobody needs it: the thread sleeps
   return (base < _nextLocalPulse) ? base : _nextLocalPulse;
}

void CoreConnectionManagerSession::Pulse(const PulseArgs& args)
{
   AbstractReflectSession::Pulse(args);
   const uint64 now = args.GetCallTime();
   if (now >= _nextLocalPulse)
   {
      // Unwanted, the pulse stays due, so the first one after the owner needs it again comes at once.
      if ((_port) && (!_port->IsLocalPulseWanted())) return;
      // Counted from now, not from the missed due time, so a late pulse causes no burst: due at
      // 1000000 but run at 1030000, the next is due at 1080000.
      _nextLocalPulse = now + CORE_LOCAL_PULSE_PERIOD;
      if (_port) _port->RequestLocalPulse();
   }
}

void CoreConnectionManagerSession::MessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/)
{
   if (_port == nullptr) return;
   MessageRef next;
   // The wake-up only signals that something waits, so the queue is drained until the port reports
   // none left.
   while (_port->TakeNextOwnerMessage(next) >= 0)
   {
      // A null message is the owner's order to stop; what is queued behind it is not handed on.
      if (next() == nullptr)
      {
         EndServer();
         return;
      }
      if (next()->what == CONNECTION_COMMAND_PULSE_DEMAND)
         InvalidatePulseTime(); // the local pulse is wanted again: its time is asked anew
      else if (next()->what == CONNECTION_COMMAND_WRAPPED)
      {
         MessageRef inner;
         if ((next()->FindMessage(WRAPPER_NAME_WRAPPEDMESSAGE, 0, inner).IsOK()) && (inner()) && (_automationSession()))
            _automationSession()->MessageReceivedFromSession(*this, inner, nullptr);
      }
      else if (_controlPointSession())
         _controlPointSession()->MessageReceivedFromSession(*this, next, nullptr);
      next.Reset();
   }
}

} // namespace qorvcommon
