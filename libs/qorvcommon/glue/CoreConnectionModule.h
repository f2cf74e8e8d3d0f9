// The owner's handle of one connection to one processor system, by name or by address: it starts and stops the
// connection thread and hands out the automation and mixer gateways that subscribers use.
#ifndef QORVCOMMON_GLUE_CORECONNECTIONMODULE_H
#define QORVCOMMON_GLUE_CORECONNECTIONMODULE_H

#include "corvid/system/CallbackMechanism.h"
#include "corvid/util/RefCount.h"
#include "qorvcommon/glue/ICoreConnectionGateways.h"
#include "qorvcommon/glue/TCPFallbackConditionFlags.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"

namespace qorvcommon
{

class CoreConnectionImplementation;

class CoreConnectionModule : public ICallbackSubscriber, public RefCountable
{
public:
   /** Connects by system name, found on the network by a name query. */
   CoreConnectionModule(ICallbackMechanism* mechanism, const String& systemName, CoreConnectionGatewaysFactory factory);

   /** Connects to an address; the port key selects the system's port bank. */
   CoreConnectionModule(ICallbackMechanism* mechanism, const IPAddressAndPortKey& key,
                        CoreConnectionGatewaysFactory factory);

   ~CoreConnectionModule() override;

   /** B_NO_ERROR and nothing else when started already; B_BAD_OBJECT when the gateways could not be made. */
   status_t Start();
   void Stop();
   bool IsStarted() const { return _started; }

   void DispatchCallbacks(uint32 bits) override;

   /** The control-point link's address when connected, else the automation link's, else invalid. */
   IPAddressAndPortKey GetConnectionAddress() const;

   /** When meter values come through the control-point link instead of the multicast streams. A change makes the
    *  connection choose its metering source again on the owner's thread; equal flags change nothing. */
   void SetTCPFallbackConditionFlags(const TCPFallbackConditionFlags& flags);
   TCPFallbackConditionFlags GetTCPFallbackConditionFlags() const;

   /** The ceiling of processor time that one received message's sets may take on the owner's thread (the hub's
    *  BasicControlPointValueUpdateGateway::SetReceivedSetCpuCeiling()); a host's message thread gives
    *  MESSAGE_THREAD_CPU_CEILING_NANOS. */
   void SetReceivedSetCpuCeiling(uint64 nanos);

   const String& GetSystemName() const { return _systemName; }
   const IPAddressAndPortKey& GetIPAddressAndPortKey() const { return _key; }
   IAutomationUpdateGateway* GetAutomationGateway() const { return _automationGateway; }
   IControlPointValueUpdateGateway* GetMixerGateway() const { return _mixerGateway; }
   CoreConnectionImplementation* GetImplementation() const { return _implementation; }

private:
   void Init(ICallbackMechanism* mechanism, CoreConnectionGatewaysFactory factory);

   String _systemName;
   IPAddressAndPortKey _key;
   CoreConnectionImplementation* _implementation = nullptr;
   IAutomationUpdateGateway* _automationGateway = nullptr;
   IControlPointValueUpdateGateway* _mixerGateway = nullptr;
   bool _started = false;
};

} // namespace qorvcommon

#endif
