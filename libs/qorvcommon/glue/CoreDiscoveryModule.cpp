#include "qorvcommon/glue/CoreDiscoveryModule.h"

#include "corvid/util/SysLog.h"
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"
#include "qorvcommon/settings/CoreSettings.h"

namespace qorvcommon
{

bool _debugDiscovery = IsDebugFlagEnabled("debug_discovery");

CoreDiscoveryModule::CoreDiscoveryModule(ICallbackMechanism* mechanism) : _implementation(nullptr)
{
   SetCallbackMechanism(mechanism);
   _implementation = newnothrow CoreDiscoveryImplementation(this);
   if (_implementation == nullptr) CORVID_WARN_OUT_OF_MEMORY;
}

CoreDiscoveryModule::~CoreDiscoveryModule()
{
   delete _implementation; // stops and joins the worker first
   _implementation = nullptr;
   _systemCache.Clear();

   // A target that outlives the module must not keep pointing at it.
   for (auto it = _targets.GetIterator(); it.HasCurrent(); it++) it.CurrentKey()->_module = nullptr;
   _targets.Clear();
   SetCallbackMechanism(nullptr);
}

status_t CoreDiscoveryModule::Start(uint64 pingIntervalMicros)
{
   Stop();
   if (_implementation == nullptr) return B_OUT_OF_MEMORY;
   _pingIntervalMicros = pingIntervalMicros;
   return _implementation->StartInternalThread();
}

void CoreDiscoveryModule::Stop()
{
   if (_implementation)
   {
      _implementation->ShutdownInternalThread(true);
      _implementation->ClearPendingUpdates();
   }
   _pingIntervalMicros = 0;
   _systemCache.Clear();
}

void CoreDiscoveryModule::RegisterTarget(IDiscoveryNotificationTarget* target)
{
   if ((target) && (_targets.Put(target, true).IsOK())) RequestBits(DISCOVERY_CALLBACK_BIT_UPDATES, 0);
}

void CoreDiscoveryModule::UnregisterTarget(IDiscoveryNotificationTarget* target)
{
   (void)_targets.Remove(target);
}

void CoreDiscoveryModule::RequestBits(uint32 setBits, uint32 clearBits)
{
   ICallbackMechanism* m = GetCallbackMechanism();
   if (m) m->RequestCallbackInDispatchThread(this, setBits, clearBits);
}

void CoreDiscoveryModule::DispatchCallbacks(uint32 eventBits)
{
   if (eventBits & DISCOVERY_CALLBACK_BIT_UPDATES)
   {
      Hashtable<String, MessageRef> batch;
      if (_implementation) _implementation->SwapPendingUpdates(batch);

      for (auto tIt = _targets.GetIterator(); tIt.HasCurrent(); tIt++)
      {
         IDiscoveryNotificationTarget* target = tIt.CurrentKey();
         if (tIt.CurrentValue())
         {
            for (auto cIt = _systemCache.GetIterator(); cIt.HasCurrent(); cIt++)
               if (!batch.ContainsKey(cIt.CurrentKey())) target->DiscoveryUpdate(cIt.CurrentKey(), cIt.CurrentValue());
            bool* flag = _targets.Get(target);
            if (flag) *flag = false;
            // The targets attached before it were told when it was found; this one learns it here.
            if (_noInterface) target->NoInterfaceCanCarryDiscovery();
         }
         for (auto bIt = batch.GetIterator(); bIt.HasCurrent(); bIt++)
            target->DiscoveryUpdate(bIt.CurrentKey(), bIt.CurrentValue());
      }

      for (auto bIt = batch.GetIterator(); bIt.HasCurrent(); bIt++)
      {
         if (bIt.CurrentValue()())
         {
            if (_systemCache.Put(bIt.CurrentKey(), bIt.CurrentValue()).IsError()) CORVID_WARN_OUT_OF_MEMORY;
         }
         else
            (void)_systemCache.Remove(bIt.CurrentKey());
      }
   }
   if (eventBits & DISCOVERY_CALLBACK_BIT_SLEEP) MainThreadNotifyAllOfSleepChange(true);
   if (eventBits & DISCOVERY_CALLBACK_BIT_WOKE_UP) MainThreadNotifyAllOfSleepChange(false);
   if (eventBits & DISCOVERY_CALLBACK_BIT_NO_INTERFACE)
   {
      _noInterface = true;
      for (auto it = _targets.GetIterator(); it.HasCurrent(); it++) it.CurrentKey()->NoInterfaceCanCarryDiscovery();
   }
   if ((eventBits & DISCOVERY_CALLBACK_BIT_INTERFACE_UP) && (_noInterface))
   {
      _noInterface = false;
      for (auto it = _targets.GetIterator(); it.HasCurrent(); it++) it.CurrentKey()->InterfaceCanCarryDiscovery();
   }
}

void CoreDiscoveryModule::MainThreadNotifyAllOfSleepChange(bool isAboutToSleep)
{
   for (auto it = _targets.GetIterator(); it.HasCurrent(); it++)
   {
      if (isAboutToSleep)
         it.CurrentKey()->ComputerIsAboutToSleep();
      else
         it.CurrentKey()->ComputerJustWokeUp();
   }
}

} // namespace qorvcommon
