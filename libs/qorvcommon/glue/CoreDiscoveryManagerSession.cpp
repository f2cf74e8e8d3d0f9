/*
 * Pings the discovery groups and turns the raw replies into one result for each system. Each
 * stream of replies, known by group, source and serial number, has an entry in _rawResults and, if
 * its reply names a system, a place in that system's _streams. A changed reply or an expired
 * stream marks its system in _changedSystems and sets _resultsChanged, which brings on a pulse.
 * That pulse calls UpdateResultSet(), which reduces just the marked systems, compares them with
 * _reportedResults and passes the differences to the implementation. All of this runs on the
 * worker thread's event loop.
 */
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
   // The first field that differs decides. Equal address bits on interfaces 2 and 3 give -1
   // whatever the ports are, so the same address seen on two interfaces stays two keys.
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
   // This settles both the same message and two nulls, without comparing contents.
   if (a() == b()) return false;
   if ((a() == nullptr) || (b() == nullptr)) return true;
   return !(*a() == *b());
}

uint64 ExpiryTimeFrom(uint64 now, uint64 interval)
{
   // "Never" must stay as it is, since adding to it would wrap round to an early time. Otherwise,
   // with an interval of 1000000, a time of 10000000 gives 13000000, so a stream outlives two
   // missed replies.
   return (now == CORVID_TIME_NEVER) ? CORVID_TIME_NEVER : (now + (3 * interval));
}

} // namespace

bool CoreDiscoveryManagerSession::RawDiscoveryKey::operator<(const RawDiscoveryKey& rhs) const
{
   int c = CompareAddressAndPort(_group, rhs._group);
   // The source matters only within one group, and the serial number only within one source.
   if (c == 0) c = CompareAddressAndPort(_source, rhs._source);
   if (c != 0) return c < 0;
   return _serialNumber < rhs._serialNumber;
}

void CoreDiscoveryManagerSession::RawDiscoveryKey::AddHashParts(HashParts& parts) const
{
   // The hash takes the same three parts that operator< compares, so keys that tie in the order
   // also hash alike.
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

   // Made before any group is joined: if it fails, the attach fails, and Pulse() never runs
   // attached without a ping to broadcast.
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
   // What arrives on this session's socket is a mere wake-up signal; the messages themselves wait
   // in the thread's queue.
   AbstractMessageIOGatewayRef ret(newnothrow SignalMessageIOGateway(MessageRef()));
   if (ret() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ret;
}

void CoreDiscoveryManagerSession::MessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/)
{
   // An error here is the owner's quit request, and ending the server lets the thread's event loop
   // return.
   if ((_implementation) && (_implementation->HandleMessagesFromOwner().IsError())) EndServer();
}

void CoreDiscoveryManagerSession::AddNewCoreDiscoverySessions()
{
   Queue<IPAddressAndPort> groups;
   if ((GetDiscoveryMulticastAddresses(groups).IsError()) || (groups.IsEmpty())) return;

   uint32 numJoined = 0;
   for (uint32 i = 0; i < groups.GetNumItems(); i++)
   {
      CoreDiscoverySession* discovery = newnothrow CoreDiscoverySession(groups[i], this);
      AbstractReflectSessionRef session(discovery);
      if (session() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      // One group that cannot be added does not stop the others. A session may also be added
      // without having joined its group, and then it does not count below.
      const status_t ret = AddNewSession(session);
      if (ret.IsError())
         LogTime(LOG_LEVEL_ERRORS, "Could not create discovery session for [%s] [%s]\n",
                 groups[i].ToString(true, true).Cstr(), ret());
      else if (discovery->IsJoined())
         numJoined++;
   }
   if (numJoined == 0)
      LogTime(LOG_LEVEL_DEBUG, "CoreDiscoveryManagerSession:  No network interface can carry discovery (%u groups)\n",
              groups.GetNumItems());
   if (_implementation) _implementation->ReportInterfaces(numJoined > 0);
}

void CoreDiscoveryManagerSession::EndExistingCoreDiscoverySessions()
{
   if (!IsAttachedToServer()) return;
   for (auto it = GetSessions().GetIterator(); it.HasCurrent(); it++)
   {
      AbstractReflectSession* s = it.CurrentValue()();
      // The server's table also holds this manager and the network watcher, which must live on;
      // the cast picks out the discovery sessions.
      if (dynamic_cast<CoreDiscoverySession*>(s)) s->EndSession();
   }
}

void CoreDiscoveryManagerSession::NetworkInterfacesChanged(const Hashtable<String, Void>& /*interfaceNames*/)
{
   LogTime(LOG_LEVEL_DEBUG,
           "CoreDiscoveryManagerSession:  NetworkInterfacesChanged!  Recreating CoreDiscoverySessions...\n");
   // The raw results are kept, so a system that answers the new sessions before its last stream
   // expires is not reported as gone.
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
      // The table's limit is tested before a share is taken, so a full table costs the address
      // nothing. A share taken here is given back if the entry cannot be made, or else when the
      // stream expires.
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

   // Renewed before the comparison, because an unchanged reply must keep its stream alive too.
   r->_expiryTime = ExpiryTimeFrom(GetRunTime64(), _pingIntervalMicros);
   if (!RepliesDiffer(r->_reply, reply)) return;

   r->_reply = reply;
   ReplyChanged(key, *r);
   // Later changes before that pulse find the flag set, so a burst of replies leads to a single
   // update.
   if (!_resultsChanged)
   {
      _resultsChanged = true;
      InvalidatePulseTime();
   }
}

void CoreDiscoveryManagerSession::ReplyChanged(const RawDiscoveryKey& key, RawDiscoveryResult& r)
{
   int32 unit = 0;
   String name;
   // A reply counts towards a system only with both a serial number and a system name; a null
   // reply counts towards none.
   const bool counted = (r._reply() != nullptr) && (r._reply()->FindInt32("sernum", unit).IsOK()) &&
                        (r._reply()->FindString("systemname", name).IsOK());
   if ((counted) && (r._counted) && (name == r._systemName))
   {
      r._unit = static_cast<uint32>(unit);
      SystemStreams* system = _systems.Get(name);
      if (system) SystemChanged(name, *system);
      return;
   }

   // The old system is left before the new one is joined. If joining fails, the entry is marked as
   // not counted, so its expiry will not try to remove it from a system it is not in.
   if (r._counted) LeaveSystem(key, r._systemName);
   r._counted = (counted) && (JoinSystem(key, name));
   r._systemName = r._counted ? name : String();
   r._unit = r._counted ? static_cast<uint32>(unit) : 0;
}

bool CoreDiscoveryManagerSession::JoinSystem(const RawDiscoveryKey& key, const String& systemName)
{
   SystemStreams* system = _systems.GetOrPut(systemName);
   if ((system == nullptr) || (system->_streams.Put(key, Void()).IsError()))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return false;
   }
   SystemChanged(systemName, *system);
   return true;
}

void CoreDiscoveryManagerSession::LeaveSystem(const RawDiscoveryKey& key, const String& systemName)
{
   SystemStreams* system = _systems.Get(systemName);
   if ((system == nullptr) || (system->_streams.Remove(key).IsError())) return;
   // The system stays in the table even without streams, because UpdateResultSet() still has to
   // report it gone from its former place.
   SystemChanged(systemName, *system);
}

void CoreDiscoveryManagerSession::SystemChanged(const String& systemName, SystemStreams& system)
{
   // The flag keeps a name in the queue at most once, however many of its streams change.
   if (system._changed) return;
   if (_changedSystems.AddTail(systemName).IsError())
      CORVID_WARN_OUT_OF_MEMORY; // reduced at the next update that finds room
   else
      system._changed = true;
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
         // Expiry is checked just at pings. With an interval of 1 s and pings on the full second,
         // a last reply at 0.2 s expires at 3.2 s and is removed at 4 s. The system and the share
         // are settled first, while the entry still holds the key and name they need.
         if (now >= it.CurrentValue()._expiryTime)
         {
            if (it.CurrentValue()._counted) LeaveSystem(it.CurrentKey(), it.CurrentValue()._systemName);
            _streamShares.Give(it.CurrentKey().GetSource().GetIPAddress());
            (void)_rawResults.Remove(it.CurrentKey());
            _resultsChanged = true;
         }
      }
      // Counted from now and not from the planned time, so a late pulse is not followed by a burst
      // of pings to catch up.
      _nextPingTime = now + _pingIntervalMicros;
   }

   if (_resultsChanged)
   {
      _resultsChanged = false;
      UpdateResultSet();
   }
}

namespace
{

/** A system to report, at its place among the systems. */
struct SystemReport
{
   CoreDiscoveryManagerSession::RawDiscoveryKey place;
   String name;
   MessageRef result;
};

class SystemReportOrder
{
public:
   int Compare(const SystemReport& a, const SystemReport& b, void* /*cookie*/) const
   {
      // Built on operator< alone: two places tie when neither comes before the other.
      if (a.place < b.place) return -1;
      return (b.place < a.place) ? 1 : 0;
   }
};

} // namespace

void CoreDiscoveryManagerSession::UpdateResultSet()
{
   // A system's place is its first stream as of its last reduction: the gone ones are reported at their former
   // places, the others at their new ones.
   Queue<SystemReport> gone, changed;
   Queue<String> reduced;
   // The queue is taken over whole, so a system marked again below after a failure goes into a
   // fresh queue and not into the one being walked.
   reduced.SwapContents(_changedSystems);
   for (uint32 i = 0; i < reduced.GetNumItems(); i++)
   {
      const String& name = reduced[i];
      SystemStreams* system = _systems.Get(name);
      if (system == nullptr) continue;
      // Cleared before any work, since SystemChanged() ignores a system whose flag is still set
      // and a retry would be lost.
      system->_changed = false;
      const MessageRef* reported = _reportedResults.Get(name);
      // A system that came and went between two updates was never reported, so there is nothing to
      // take back.
      if (system->_streams.IsEmpty())
      {
         if ((reported) && (gone.AddTail(SystemReport{system->_firstStream, name, MessageRef()}).IsError()))
         {
            CORVID_WARN_OUT_OF_MEMORY; // reported at the next update
            SystemChanged(name, *system);
         }
         continue;
      }

      system->_firstStream = *system->_streams.GetFirstKey();
      const MessageRef result = ReduceSystem(*system);
      // A null result means that memory ran out, not that the system is empty. An equal result is
      // dropped here, so the owner hears of real differences only.
      if ((result() == nullptr) || (((reported == nullptr) || (RepliesDiffer(*reported, result))) &&
                                    (changed.AddTail(SystemReport{system->_firstStream, name, result}).IsError())))
      {
         CORVID_WARN_OUT_OF_MEMORY; // reduced again at the next update
         SystemChanged(name, *system);
      }
   }
   // The names were queued in the order of their changes; sorting makes the reports follow the
   // streams' places instead.
   gone.Sort(SystemReportOrder());
   changed.Sort(SystemReportOrder());

   for (uint32 i = 0; i < gone.GetNumItems(); i++)
   {
      (void)_reportedResults.Remove(gone[i].name);
      if (_implementation) _implementation->ReportSystemUpdate(gone[i].name, MessageRef());
   }
   for (uint32 i = 0; i < changed.GetNumItems(); i++)
   {
      if (_reportedResults.Put(changed[i].name, changed[i].result).IsError()) CORVID_WARN_OUT_OF_MEMORY;
      if (_implementation) _implementation->ReportSystemUpdate(changed[i].name, changed[i].result);
   }
   // A system without streams is forgotten once it is reported gone (or was never reported).
   for (uint32 i = 0; i < reduced.GetNumItems(); i++)
   {
      const SystemStreams* system = _systems.Get(reduced[i]);
      // A system whose loss could not be queued is marked as changed again and kept, because its
      // former place is needed for the next attempt.
      if ((system) && (system->_streams.IsEmpty()) && (!system->_changed)) (void)_systems.Remove(reduced[i]);
   }
}

MessageRef CoreDiscoveryManagerSession::ReduceSystem(const SystemStreams& system)
{
   // serial number -> reply, in the order first met
   Hashtable<uint32, MessageRef> units;
   // Streams with the same unit number are one unit heard several ways, and the last reply wins.
   // Units 7, 9 and 7 give two entries: 7 with the third stream's reply, then 9.
   for (auto it = system._streams.GetIterator(); it.HasCurrent(); it++)
   {
      _numStreamsReduced++;
      const RawDiscoveryResult* r = _rawResults.Get(it.CurrentKey());
      if ((r) && (units.Put(r->_unit, r->_reply).IsError())) return MessageRef();
   }

   MessageRef result = GetMessageFromPool(0);
   // Each failure returns null and never a partly filled result, which the caller would report as
   // a real change.
   if (result() == nullptr) return result;
   for (auto it = units.GetIterator(); it.HasCurrent(); it++)
      if (result()->AddMessage("modinfo", it.CurrentValue()).IsError()) return MessageRef();
   return result;
}

} // namespace qorvcommon
