// The session on the connection thread's wake-up socket: it creates the two link sessions, hands the owner's
// messages to them (unwrapping those for the automation link), passes what they receive up to the owner, and
// asks the owner's thread for a local pulse every 50 ms while the owner needs one.
#ifndef QORVCOMMON_GLUE_CORECONNECTIONMANAGERSESSION_H
#define QORVCOMMON_GLUE_CORECONNECTIONMANAGERSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "qorvcommon/glue/CoreConnectionNotices.h"
#include "qorvcommon/glue/CoreConnectionSession.h"

namespace qorvcommon
{

inline constexpr uint64 CORE_LOCAL_PULSE_PERIOD = 50000;

class CoreConnectionManagerSession : public AbstractReflectSession
{
public:
   CoreConnectionManagerSession(const String& systemName, const IPAddressAndPortKey& key,
                                ICoreConnectionThreadPort* port, bool pulseDrivenEvents);
   ~CoreConnectionManagerSession() override;

   status_t AttachedToServer() override;
   void AboutToDetachFromServer() override;
   void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
   AbstractMessageIOGatewayRef CreateGateway() override;
   uint64 GetPulseTime(const PulseArgs& args) override;
   void Pulse(const PulseArgs& args) override;
   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

   status_t AddNewCoreClientSession(const Ref<CoreConnectionSession>& session);

   /** Whether the link of this session must not be read now, as its replies wait for the owner. */
   bool IsLinkHeldBack(const CoreConnectionSession& session) const
   {
      return (_port != nullptr) && (_port->IsReplyQueueFull(&session == _automationSession()));
   }

   const Ref<CoreConnectionSession>& GetAutomationSession() const { return _automationSession; }
   const Ref<CoreConnectionSession>& GetControlPointSession() const { return _controlPointSession; }

private:
   String _systemName;
   const IPAddressAndPortKey _key;
   ICoreConnectionThreadPort* const _port;
   Ref<CoreConnectionSession> _automationSession;
   Ref<CoreConnectionSession> _controlPointSession;
   uint64 _nextLocalPulse;
};

} // namespace qorvcommon

#endif
