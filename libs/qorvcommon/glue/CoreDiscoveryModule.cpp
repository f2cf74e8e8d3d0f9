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
   if ((_handingOn) && (target != _current) && (_untold.IndexOf(target) < 0) && (_untold.AddTail(target).IsError()))
      CORVID_WARN_OUT_OF_MEMORY;
   RequestBits(DISCOVERY_CALLBACK_BIT_UPDATES, 0);
}

void CoreDiscoveryModule::UnregisterTarget(IDiscoveryNotificationTarget* target)
{
   (void)_targets.Remove(target);
   (void)_untold.RemoveFirstInstanceOf(target);
   if (target == _current) _current = nullptr; // its turn ends: it may be gone already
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
         if (!TellCurrentTarget(slice)) return true;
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
   _position = 0;
   _report = 0;
   _replay.Clear();
   _tellNoInterface = false;
   bool* isNew = _targets.Get(_current);
   _currentIsNew = (isNew) && (*isNew);
   if (_currentIsNew)
   {
      *isNew = false;
      // The targets attached before it were told when it was found; this one learns it with the known systems.
      _tellNoInterface = _noInterface;
      for (auto it = _systemCache.GetIterator(); it.HasCurrent(); it++)
         if (_replay.AddTail(it.CurrentKey()).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   }
   return true;
}

const MessageRef* CoreDiscoveryModule::KnownPlaceReport(const String& name) const
{
   const SystemReports* reports = _batch.Get(name);
   if ((reports == nullptr) || (reports->GetNumReports() == 0) || (reports->GetReport(0)() == nullptr)) return nullptr;
   return &reports->GetReport(0);
}

bool CoreDiscoveryModule::TellCurrentTarget(const DispatchSlice& slice)
{
   // After every call: the slice, then whether the call ended the turn (the target left, perhaps destroyed, or the
   // batch was stopped). Copies of each name and result: the call may take them away.
   const auto turnGoesOn = [&] { return (_handingOn) && (_current != nullptr); };
   while ((turnGoesOn()) && (_replay.HasItems()))
   {
      String name;
      (void)_replay.RemoveHead(name);
      const MessageRef* known = _systemCache.Get(name);
      if (known == nullptr) continue;
      // A system the batch changes is told in its known place with the change, once.
      const MessageRef* changed = KnownPlaceReport(name);
      const MessageRef result = changed ? *changed : *known;
      _current->DiscoveryUpdate(name, result);
      if (slice.IsSpent()) return false;
   }
   if ((turnGoesOn()) && (_tellNoInterface))
   {
      _tellNoInterface = false;
      _current->NoInterfaceCanCarryDiscovery();
      if (slice.IsSpent()) return false;
   }
   while ((turnGoesOn()) && (_position < _batchOrder.GetNumItems()))
   {
      const String name = _batchOrder[_position];
      const SystemReports* reports = _batch.Get(name);
      if ((reports == nullptr) || (_report >= reports->GetNumReports()))
      {
         _position++;
         _report = 0;
         continue;
      }
      if ((_report == 0) && (_currentIsNew) && (_systemCache.ContainsKey(name)) && (KnownPlaceReport(name)))
      {
         _report = 1; // told with the known systems
         continue;
      }
      const MessageRef result = reports->GetReport(_report++);
      _current->DiscoveryUpdate(name, result);
      if (slice.IsSpent()) return false;
   }
   return true;
}

void CoreDiscoveryModule::FinishBatch()
{
   // A system that went and came back is seen anew: it moves to the end of the order.
   for (auto bIt = _batch.GetIterator(); bIt.HasCurrent(); bIt++)
   {
      const SystemReports& reports = bIt.CurrentValue();
      if (reports.SaysGone()) (void)_systemCache.Remove(bIt.CurrentKey());
      const MessageRef& latest = reports.GetLatest();
      if ((latest()) && (_systemCache.Put(bIt.CurrentKey(), latest).IsError())) CORVID_WARN_OUT_OF_MEMORY;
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
   _currentIsNew = false;
   _replay.Clear();
   _position = 0;
   _report = 0;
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
