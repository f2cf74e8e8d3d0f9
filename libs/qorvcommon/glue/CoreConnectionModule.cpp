/*
 * Ties one system connection to its owner's thread. Both constructors lead to Init(), which makes
 * the implementation and keeps the two gateway pointers it hands out. Start() and Stop() run the
 * implementation's thread, with _started making repeated calls harmless. The mechanism's callbacks
 * arrive in DispatchCallbacks() and go straight on to the implementation.
 */
#include "qorvcommon/glue/CoreConnectionModule.h"

#include "qorvcommon/glue/CoreConnectionImplementation.h"

namespace qorvcommon
{

CoreConnectionModule::CoreConnectionModule(ICallbackMechanism* mechanism, const String& systemName,
                                           CoreConnectionGatewaysFactory factory)
    : _systemName(systemName)
{
   Init(mechanism, factory);
}

CoreConnectionModule::CoreConnectionModule(ICallbackMechanism* mechanism, const IPAddressAndPortKey& key,
                                           CoreConnectionGatewaysFactory factory)
    : _key(key)
{
   Init(mechanism, factory);
}

void CoreConnectionModule::Init(ICallbackMechanism* mechanism, CoreConnectionGatewaysFactory factory)
{
   SetCallbackMechanism(mechanism);
   _implementation = newnothrow CoreConnectionImplementation(*this, mechanism, factory);
   // Without an implementation both gateways stay null: Start() then gives B_BAD_OBJECT, and the
   // other calls do nothing or return defaults.
   if (_implementation == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return;
   }
   _automationGateway = _implementation->GetAutomationGateway();
   _mixerGateway = _implementation->GetMixerGateway();
}

CoreConnectionModule::~CoreConnectionModule()
{
   // The implementation holds a reference to this object and the mechanism, so it goes before the
   // mechanism is detached.
   delete _implementation;
   _implementation = nullptr;
   SetCallbackMechanism(nullptr);
}

status_t CoreConnectionModule::Start()
{
   if (_started) return B_NO_ERROR;
   if ((_implementation == nullptr) || (!_implementation->HasGateways())) return B_BAD_OBJECT;
   _implementation->Stop();
   const status_t ret = _implementation->StartInternalThread();
   // A failed start leaves _started false, so a later Start() tries again instead of reporting
   // success.
   if (ret.IsOK()) _started = true;
   return ret;
}

void CoreConnectionModule::Stop()
{
   if (!_started) return;
   _implementation->Stop();
   _started = false;
}

void CoreConnectionModule::DispatchCallbacks(uint32 bits)
{
   if (_implementation) _implementation->DispatchCallbacks(bits);
}

IPAddressAndPortKey CoreConnectionModule::GetConnectionAddress() const
{
   if (_implementation == nullptr) return IPAddressAndPortKey();
   const IPAddressAndPortKey& cp = _implementation->GetControlPointLinkAddress();
   if (cp.GetIPAddress() != invalidIP) return cp;
   const IPAddressAndPortKey& au = _implementation->GetAutomationLinkAddress();
   if (au.GetIPAddress() != invalidIP) return au;
   return IPAddressAndPortKey();
}

void CoreConnectionModule::SetReceivedSetCpuCeiling(uint64 nanos)
{
   // The factory chooses the gateway's type; for another type, or a null gateway, the cast gives
   // null and the ceiling is dropped without an error.
   if (BasicControlPointValueUpdateGateway* hub = dynamic_cast<BasicControlPointValueUpdateGateway*>(_mixerGateway))
      hub->SetReceivedSetCpuCeiling(nanos);
}

void CoreConnectionModule::SetTCPFallbackConditionFlags(const TCPFallbackConditionFlags& flags)
{
   if (_implementation) _implementation->SetTCPFallbackConditionFlags(flags);
}

TCPFallbackConditionFlags CoreConnectionModule::GetTCPFallbackConditionFlags() const
{
   return _implementation ? _implementation->GetTCPFallbackConditionFlags() : TCPFallbackConditionFlags();
}

} // namespace qorvcommon
