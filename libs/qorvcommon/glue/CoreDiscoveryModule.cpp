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
   ForgetBatch();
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
   ForgetBatch();
   _systemCache.Clear();
}

void CoreDiscoveryModule::RegisterTarget(IDiscoveryNotificationTarget* target)
{
   if ((target == nullptr) || (_targets.Put(target, true).IsError())) return;
   // A batch under way is its too, after the known systems.
   if ((_handingOn) && (target != _current) && (_untold.IndexOf(target) < 0)) (void)_untold.AddTail(target);
   RequestBits(DISCOVERY_CALLBACK_BIT_UPDATES, 0);
}

void CoreDiscoveryModule::UnregisterTarget(IDiscoveryNotificationTarget* target)
{
   (void)_targets.Remove(target);
   (void)_untold.RemoveFirstInstanceOf(target);
   if (target == _current) _currentDetached = true;
}

void CoreDiscoveryModule::RequestBits(uint32 setBits, uint32 clearBits)
{
   ICallbackMechanism* m = GetCallbackMechanism();
   if (m) m->RequestCallbackInDispatchThread(this, setBits, clearBits);
}

void CoreDiscoveryModule::DispatchCallbacks(uint32 eventBits)
{
   // The rest of a batch asks for the next callback; sleep, wake and the interfaces are told now all the same.
   if ((eventBits & DISCOVERY_CALLBACK_BIT_UPDATES) && (DispatchUpdates()))
      RequestBits(DISCOVERY_CALLBACK_BIT_UPDATES, 0);
   if (eventBits & DISCOVERY_CALLBACK_BIT_SLEEP) MainThreadNotifyAllOfSleepChange(true);
   if (eventBits & DISCOVERY_CALLBACK_BIT_WOKE_UP) MainThreadNotifyAllOfSleepChange(false);
   if (eventBits & DISCOVERY_CALLBACK_BIT_NO_INTERFACE)
   {
      _noInterface = true;
      _tellNoInterface = false; // a target whose turn is under way is told here with the others
      for (auto it = _targets.GetIterator(); it.HasCurrent(); it++) it.CurrentKey()->NoInterfaceCanCarryDiscovery();
   }
   if ((eventBits & DISCOVERY_CALLBACK_BIT_INTERFACE_UP) && (_noInterface))
   {
      _noInterface = false;
      _tellNoInterface = false; // what a target whose turn is under way was to learn holds no more
      for (auto it = _targets.GetIterator(); it.HasCurrent(); it++) it.CurrentKey()->InterfaceCanCarryDiscovery();
   }
}

bool CoreDiscoveryModule::DispatchUpdates()
{
   const DispatchSlice slice(_slice, GetDispatchTurn());
   while (true)
   {
      // Every batch taken here goes out before the next is taken; one taken in an earlier callback goes on first.
      if ((!_handingOn) && (!TakeBatch())) return false; // what comes later asks for a callback of its own
      while ((_handingOn) && ((_current != nullptr) || (BeginNextTurn())))
      {
         if (!TellCurrentTarget(slice))
         {
            if ((_currentDetached) || (!_handingOn)) _current = nullptr; // it left: its turn ends here
            return true;
         }
         _current = nullptr;
      }
      if (_handingOn) FinishBatch();
      // Updates whose request this callback took wait in the worker's table: the next callback takes them.
      if (slice.IsSpent()) return true;
   }
}

bool CoreDiscoveryModule::TakeBatch()
{
   ForgetBatch();
   if (_implementation) _implementation->SwapPendingUpdates(_batch);
   bool anyNew = false;
   for (auto it = _targets.GetIterator(); it.HasCurrent(); it++) anyNew = anyNew || it.CurrentValue();
   if ((_batch.IsEmpty()) && (!anyNew)) return false;
   for (auto it = _batch.GetIterator(); it.HasCurrent(); it++)
      if (_batchOrder.AddTail(it.CurrentKey()).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   for (auto it = _targets.GetIterator(); it.HasCurrent(); it++)
      if (((_batch.HasItems()) || (it.CurrentValue())) && (_untold.AddTail(it.CurrentKey()).IsError()))
         CORVID_WARN_OUT_OF_MEMORY;
   _handingOn = true;
   return true;
}

bool CoreDiscoveryModule::BeginNextTurn()
{
   if (_untold.RemoveHead(_current).IsError())
   {
      _current = nullptr;
      return false;
   }
   _currentDetached = false;
   _position = 0;
   _replay.Clear();
   _tellNoInterface = false;
   bool* isNew = _targets.Get(_current);
   if ((isNew) && (*isNew))
   {
      *isNew = false;
      // The targets attached before it were told when it was found; this one learns it with the known systems.
      _tellNoInterface = _noInterface;
      for (auto it = _systemCache.GetIterator(); it.HasCurrent(); it++)
         if ((!_batch.ContainsKey(it.CurrentKey())) && (_replay.AddTail(it.CurrentKey()).IsError()))
            CORVID_WARN_OUT_OF_MEMORY;
   }
   return true;
}

bool CoreDiscoveryModule::TellCurrentTarget(const DispatchSlice& slice)
{
   // Copies of each name and result: the call may end the batch (Stop()) and take them away.
   while ((_handingOn) && (_replay.HasItems()))
   {
      String name;
      (void)_replay.RemoveHead(name);
      const MessageRef* known = _systemCache.Get(name);
      if (known == nullptr) continue;
      const MessageRef result = *known;
      _current->DiscoveryUpdate(name, result);
      if (slice.IsSpent()) return false;
   }
   if ((_handingOn) && (_tellNoInterface))
   {
      _tellNoInterface = false;
      _current->NoInterfaceCanCarryDiscovery();
   }
   while ((_handingOn) && (_position < _batchOrder.GetNumItems()))
   {
      const String name = _batchOrder[_position++];
      const MessageRef* change = _batch.Get(name);
      if (change == nullptr) continue;
      const MessageRef result = *change;
      _current->DiscoveryUpdate(name, result);
      if (slice.IsSpent()) return false;
   }
   return true;
}

void CoreDiscoveryModule::FinishBatch()
{
   for (auto bIt = _batch.GetIterator(); bIt.HasCurrent(); bIt++)
   {
      if (bIt.CurrentValue()())
      {
         if (_systemCache.Put(bIt.CurrentKey(), bIt.CurrentValue()).IsError()) CORVID_WARN_OUT_OF_MEMORY;
      }
      else
         (void)_systemCache.Remove(bIt.CurrentKey());
   }
   ForgetBatch();
}

void CoreDiscoveryModule::ForgetBatch()
{
   _handingOn = false;
   _batch.Clear();
   _batchOrder.Clear();
   _untold.Clear();
   _current = nullptr;
   _currentDetached = false;
   _replay.Clear();
   _position = 0;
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
