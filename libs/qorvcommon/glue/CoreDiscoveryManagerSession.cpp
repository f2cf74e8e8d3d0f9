#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"

#include "corvid/iogateway/SignalMessageIOGateway.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"
#include "qorvcommon/glue/CoreDiscoverySession.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

namespace qorvcommon
{

namespace
{

// -1, 0 or 1 for the address and port in the key order.
int CompareAddressAndPort(const IPAddressAndPort& a, const IPAddressAndPort& b)
{
   const IPAddress& ia = a.GetIPAddress();
   const IPAddress& ib = b.GetIPAddress();
   if (ia.GetHighBits() != ib.GetHighBits()) return (ia.GetHighBits() < ib.GetHighBits()) ? -1 : 1;
   if (ia.GetLowBits() != ib.GetLowBits()) return (ia.GetLowBits() < ib.GetLowBits()) ? -1 : 1;
   if (ia.GetInterfaceIndex() != ib.GetInterfaceIndex())
      return (ia.GetInterfaceIndex() < ib.GetInterfaceIndex()) ? -1 : 1;
   if (a.GetPort() != b.GetPort()) return (a.GetPort() < b.GetPort()) ? -1 : 1;
   return 0;
}

// Two replies differ when exactly one is null or both are messages that are not equal.
bool RepliesDiffer(const MessageRef& a, const MessageRef& b)
{
   if (a() == b()) return false;
   if ((a() == nullptr) || (b() == nullptr)) return true;
   return !(*a() == *b());
}

uint64 ExpiryTimeFrom(uint64 now, uint64 interval)
{
   return (now == CORVID_TIME_NEVER) ? CORVID_TIME_NEVER : (now + (3 * interval));
}

} // namespace

bool CoreDiscoveryManagerSession::RawDiscoveryKey::operator<(const RawDiscoveryKey& rhs) const
{
   int c = CompareAddressAndPort(_group, rhs._group);
   if (c == 0) c = CompareAddressAndPort(_source, rhs._source);
   if (c != 0) return c < 0;
   return _serialNumber < rhs._serialNumber;
}

void CoreDiscoveryManagerSession::RawDiscoveryKey::AddHashParts(HashParts& parts) const
{
   parts.Key(_group).Key(_source, 3).Number(_serialNumber);
}

CoreDiscoveryManagerSession::CoreDiscoveryManagerSession(CoreDiscoveryImplementation* impl, uint64 pingIntervalMicros)
    : _implementation(impl), _pingIntervalMicros(pingIntervalMicros), _nextPingTime(GetRunTime64())
{
}

CoreDiscoveryManagerSession::~CoreDiscoveryManagerSession() = default;

status_t CoreDiscoveryManagerSession::AttachedToServer()
{
   status_t ret;
   if ((ret = AbstractReflectSession::AttachedToServer()).IsError()) return ret;

   _ping = GetMessageFromPool(DISCOVERY_PING_WHAT);
   if (_ping() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   if ((ret = _ping()->AddInt32("dtype", 1)).IsError()) return ret;

   AddNewCoreDiscoverySessions();
   return B_NO_ERROR;
}

void CoreDiscoveryManagerSession::AboutToDetachFromServer()
{
   EndExistingCoreDiscoverySessions();
   AbstractReflectSession::AboutToDetachFromServer();
}

AbstractMessageIOGatewayRef CoreDiscoveryManagerSession::CreateGateway()
{
   AbstractMessageIOGatewayRef ret(newnothrow SignalMessageIOGateway(MessageRef()));
   if (ret() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ret;
}

void CoreDiscoveryManagerSession::MessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/)
{
   if ((_implementation) && (_implementation->HandleMessagesFromOwner().IsError())) EndServer();
}

void CoreDiscoveryManagerSession::AddNewCoreDiscoverySessions()
{
   Queue<IPAddressAndPort> groups;
   if ((GetDiscoveryMulticastAddresses(groups).IsError()) || (groups.IsEmpty())) return;

   for (uint32 i = 0; i < groups.GetNumItems(); i++)
   {
      AbstractReflectSessionRef session(newnothrow CoreDiscoverySession(groups[i], this));
      if (session() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      const status_t ret = AddNewSession(session);
      if (ret.IsError())
         LogTime(LOG_LEVEL_ERRORS, "Could not create discovery session for [%s] [%s]\n",
                 groups[i].ToString(true, true).Cstr(), ret());
   }
}

void CoreDiscoveryManagerSession::EndExistingCoreDiscoverySessions()
{
   if (!IsAttachedToServer()) return;
   for (auto it = GetSessions().GetIterator(); it.HasCurrent(); it++)
   {
      AbstractReflectSession* s = it.CurrentValue()();
      if (dynamic_cast<CoreDiscoverySession*>(s)) s->EndSession();
   }
}

void CoreDiscoveryManagerSession::NetworkInterfacesChanged(const Hashtable<String, Void>& /*interfaceNames*/)
{
   LogTime(LOG_LEVEL_DEBUG,
           "CoreDiscoveryManagerSession:  NetworkInterfacesChanged!  Recreating CoreDiscoverySessions...\n");
   EndExistingCoreDiscoverySessions();
   AddNewCoreDiscoverySessions();
}

void CoreDiscoveryManagerSession::ComputerIsAboutToSleep()
{
   if (_implementation) _implementation->ReportSleepChange(true);
}

void CoreDiscoveryManagerSession::ComputerJustWokeUp()
{
   if (_implementation) _implementation->ReportSleepChange(false);
}

void CoreDiscoveryManagerSession::RawDiscoveryResultReceived(const IPAddressAndPort& group,
                                                             const IPAddressAndPort& source, uint32 serialNumber,
                                                             const MessageRef& reply)
{
   const RawDiscoveryKey key(group, source, serialNumber);
   RawDiscoveryResult* r = _rawResults.Get(key);
   if (r == nullptr)
   {
      const IPAddress& address = source.GetIPAddress();
      // Full, or no memory: this reply is dropped, the next one tries again.
      if ((_rawResults.GetNumItems() >= DISCOVERY_MAX_RAW_RESULTS) || (!_streamShares.Take(address))) return;
      r = _rawResults.PutAndGet(key);
      if (r == nullptr)
      {
         _streamShares.Give(address);
         return;
      }
   }

   r->_expiryTime = ExpiryTimeFrom(GetRunTime64(), _pingIntervalMicros);
   if (!RepliesDiffer(r->_reply, reply)) return;

   r->_reply = reply;
   if (!_resultsChanged)
   {
      _resultsChanged = true;
      InvalidatePulseTime();
   }
}

uint64 CoreDiscoveryManagerSession::GetPulseTime(const PulseArgs& args)
{
   if (_resultsChanged) return args.GetCallTime();
   const uint64 base = AbstractReflectSession::GetPulseTime(args);
   return (_nextPingTime < base) ? _nextPingTime : base;
}

void CoreDiscoveryManagerSession::Pulse(const PulseArgs& args)
{
   AbstractReflectSession::Pulse(args);

   const uint64 now = args.GetCallTime();
   if ((now >= args.GetScheduledTime()) && ((now - args.GetScheduledTime()) >= _pingIntervalMicros))
   {
      // Late (the computer slept or the thread stood still): every stream gets three fresh intervals.
      const uint64 expiry = ExpiryTimeFrom(now, _pingIntervalMicros);
      for (auto it = _rawResults.GetIterator(); it.HasCurrent(); it++) it.CurrentValue()._expiryTime = expiry;
   }

   if (now >= _nextPingTime)
   {
      if (IsAttachedToServer()) BroadcastToAllSessionsOfType<CoreDiscoverySession>(_ping);
      for (auto it = _rawResults.GetIterator(); it.HasCurrent(); it++)
      {
         if (now >= it.CurrentValue()._expiryTime)
         {
            _streamShares.Give(it.CurrentKey().GetSource().GetIPAddress());
            (void)_rawResults.Remove(it.CurrentKey());
            _resultsChanged = true;
         }
      }
      _nextPingTime = now + _pingIntervalMicros;
   }

   if (_resultsChanged)
   {
      _resultsChanged = false;
      UpdateResultSet();
   }
}

void CoreDiscoveryManagerSession::UpdateResultSet()
{
   _rawResults.SortEntriesByKey();
   Hashtable<String, MessageRef> newResults = CalculateCookedResults();

   if (_implementation)
   {
      for (auto it = _reportedResults.GetIterator(); it.HasCurrent(); it++)
         if (!newResults.ContainsKey(it.CurrentKey()))
            _implementation->ReportSystemUpdate(it.CurrentKey(), MessageRef());

      for (auto it = newResults.GetIterator(); it.HasCurrent(); it++)
      {
         const MessageRef* old = _reportedResults.Get(it.CurrentKey());
         if ((old == nullptr) || (RepliesDiffer(*old, it.CurrentValue())))
            _implementation->ReportSystemUpdate(it.CurrentKey(), it.CurrentValue());
      }
   }
   _reportedResults.SwapContents(newResults);
}

Hashtable<String, MessageRef> CoreDiscoveryManagerSession::CalculateCookedResults() const
{
   // name -> (serial number -> reply), both in the order first met
   Hashtable<String, Hashtable<uint32, MessageRef>> byName;
   for (auto it = _rawResults.GetIterator(); it.HasCurrent(); it++)
   {
      const MessageRef& reply = it.CurrentValue()._reply;
      if (reply() == nullptr) continue;
      int32 serial;
      String name;
      if ((reply()->FindInt32("sernum", serial).IsError()) || (reply()->FindString("systemname", name).IsError()))
         continue;
      Hashtable<uint32, MessageRef>* units = byName.GetOrPut(name);
      if ((units == nullptr) || (units->Put(static_cast<uint32>(serial), reply).IsError())) CORVID_WARN_OUT_OF_MEMORY;
   }

   Hashtable<String, MessageRef> ret;
   for (auto it = byName.GetIterator(); it.HasCurrent(); it++)
   {
      MessageRef result = GetMessageFromPool(0);
      if (result() == nullptr) continue; // the system is left out until the next update that succeeds
      for (auto uIt = it.CurrentValue().GetIterator(); uIt.HasCurrent(); uIt++)
         (void)result()->AddMessage("modinfo", uIt.CurrentValue());
      if (ret.Put(it.CurrentKey(), result).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   }
   return ret;
}

} // namespace qorvcommon
