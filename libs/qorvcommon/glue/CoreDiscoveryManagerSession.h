// The discovery thread's manager: pings every discovery group at each interval through one discovery session per
// group, keeps each stream of replies until it expires, reduces them to one result per system and reports every
// system that is new, changes or is gone. It keeps the streams of each system apart, so that a changed reply costs
// the reduction of its own system (and of the one it left), whatever the other systems hold.
#ifndef QORVCOMMON_GLUE_COREDISCOVERYMANAGERSESSION_H
#define QORVCOMMON_GLUE_COREDISCOVERYMANAGERSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/reflector/INetworkConfigChangesTarget.h"
#include "corvid/util/AddressShares.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/OrderedHashtable.h"
#include "corvid/util/PeerLogLimiter.h"

namespace qorvcommon
{

using namespace corvid;

class CoreDiscoveryImplementation;

/** What-code of the discovery ping. */
inline constexpr uint32 DISCOVERY_PING_WHAT = 0x21506339; // '!Pc9'

/** What-code of a unit's discovery reply. */
inline constexpr uint32 DISCOVERY_REPLY_WHAT = 0x21507235; // '!Pr5'

/** The most reply streams kept at once: replies of further streams are dropped until some expire, so that a
 *  flood of made-up senders or serial numbers cannot grow the table (and the work of each update) without bound. */
inline constexpr uint32 DISCOVERY_MAX_RAW_RESULTS = 4096;

/** The most reply streams kept at once from one address, whatever its ports and serial numbers (a unit answers
 *  through a few groups with one serial number): one host cannot fill the table and keep the others out. */
inline constexpr uint32 DISCOVERY_MAX_RAW_RESULTS_PER_ADDRESS = 64;

class CoreDiscoveryManagerSession : public AbstractReflectSession, public INetworkConfigChangesTarget
{
public:
   /** Names one stream of replies: the group it came through, its sender and the unit's serial number. */
   class RawDiscoveryKey
   {
   public:
      RawDiscoveryKey() = default;
      RawDiscoveryKey(const IPAddressAndPort& group, const IPAddressAndPort& source, uint32 serialNumber)
          : _group(group), _source(source), _serialNumber(serialNumber)
      {
      }

      bool operator==(const RawDiscoveryKey& rhs) const
      {
         return (_group == rhs._group) && (_source == rhs._source) && (_serialNumber == rhs._serialNumber);
      }
      bool operator!=(const RawDiscoveryKey& rhs) const { return !(*this == rhs); }

      /** Group, then source (high bits, low bits, interface index, port each), then serial number, unsigned. */
      bool operator<(const RawDiscoveryKey& rhs) const;

      /** The group's hash, 3 times the source's and the serial number, summed (an address and port hashes as
       *  IPAddressAndPort does). */
      uint32 HashCode() const { return HashParts::PlainHashOf(*this); }
      void AddHashParts(HashParts& parts) const;

      const IPAddressAndPort& GetGroup() const { return _group; }
      const IPAddressAndPort& GetSource() const { return _source; }
      uint32 GetSerialNumber() const { return _serialNumber; }

   private:
      IPAddressAndPort _group;
      IPAddressAndPort _source;
      uint32 _serialNumber = 0;
   };

   /** The latest reply of one stream and when the stream expires (CORVID_TIME_NEVER: never). A reply that names its
    *  system and unit counts in that system's result (_counted); the others are kept but shown nowhere. */
   class RawDiscoveryResult
   {
   public:
      MessageRef _reply;
      uint64 _expiryTime = 0;
      bool _counted = false;
      String _systemName; ///< the reply's "systemname", when counted
      uint32 _unit = 0;   ///< the reply's "sernum", when counted
   };

   CoreDiscoveryManagerSession(CoreDiscoveryImplementation* impl, uint64 pingIntervalMicros);
   ~CoreDiscoveryManagerSession() override;

   /** Builds the ping and makes the discovery sessions. */
   status_t AttachedToServer() override;
   /** Ends the discovery sessions first. */
   void AboutToDetachFromServer() override;
   /** Signals only: every wake-up of the thread's socket calls MessageReceivedFromGateway() once. */
   AbstractMessageIOGatewayRef CreateGateway() override;
   uint64 GetPulseTime(const PulseArgs& args) override;
   void Pulse(const PulseArgs& args) override;

   void NetworkInterfacesChanged(const Hashtable<String, Void>& interfaceNames) override;
   void ComputerIsAboutToSleep() override;
   void ComputerJustWokeUp() override;

   /** The owner's messages are waiting; an error from them ends the event loop. */
   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

   /** A discovery session accepted a reply. Dropped when it opens a new stream while DISCOVERY_MAX_RAW_RESULTS
    *  are kept, or DISCOVERY_MAX_RAW_RESULTS_PER_ADDRESS of its source's address. */
   void RawDiscoveryResultReceived(const IPAddressAndPort& group, const IPAddressAndPort& source, uint32 serialNumber,
                                   const MessageRef& reply);

   /** Reduces again the systems whose streams changed since the last update, and reports the systems gone (in
    *  the order they were reported in), then those new or changed, in the order of each system's first stream by
    *  key: the reports that reducing every stream would give. A system's result is a message of what-code 0 with one
    *  "modinfo" per serial number its streams name, in the order of each serial number's first stream by key, the
    *  reply of its last one. */
   void UpdateResultSet();

   /** One discovery session per discovery group; the owner is told whether any of them joined its group, so that
    *  its targets learn when no interface can carry discovery, and when one can again. */
   void AddNewCoreDiscoverySessions();

   /** Ends every discovery session of the loop; the raw results stay. */
   void EndExistingCoreDiscoverySessions();

   const Hashtable<RawDiscoveryKey, RawDiscoveryResult>& GetRawResults() const { return _rawResults; }
   /** The result last reported of each system present, by name (in no particular order). */
   const Hashtable<String, MessageRef>& GetReportedResults() const { return _reportedResults; }

   /** Streams read by the reductions since the manager was made: the work that updates cost. */
   uint64 GetNumStreamsReduced() const { return _numStreamsReduced; }

   /** The rate of the log lines that each address's replies cause, for the discovery sessions. */
   PeerLogLimiter& GetLogLimiter() { return _logLimiter; }

private:
   /** The streams counted in one system, in key order, and its place among the systems at its last reduction. */
   class SystemStreams
   {
   public:
      OrderedKeysHashtable<RawDiscoveryKey, Void> _streams;
      RawDiscoveryKey _firstStream; ///< its first stream when it was last reduced
      bool _changed = false;        ///< waiting in _changedSystems
   };

   /** The stream counts in the system from now on; false when memory ran out (the stream is then counted nowhere). */
   bool JoinSystem(const RawDiscoveryKey& key, const String& systemName);
   /** The stream counts in the system no more. */
   void LeaveSystem(const RawDiscoveryKey& key, const String& systemName);
   /** The system is reduced again at the next update. */
   void SystemChanged(const String& systemName, SystemStreams& system);
   /** The reduction of the system's streams; null when memory ran out. */
   MessageRef ReduceSystem(const SystemStreams& system);
   /** The reply changed: the stream leaves the system it counted in and joins the one it names now. */
   void ReplyChanged(const RawDiscoveryKey& key, RawDiscoveryResult& r);

   Hashtable<RawDiscoveryKey, RawDiscoveryResult> _rawResults;
   Hashtable<String, SystemStreams>
       _systems;                  ///< every system that has counted streams, or had them since the last update
   Queue<String> _changedSystems; ///< to be reduced at the next update
   uint64 _numStreamsReduced = 0;
   AddressShares _streamShares{DISCOVERY_MAX_RAW_RESULTS_PER_ADDRESS}; ///< of the raw results, by source address
   PeerLogLimiter _logLimiter;
   Hashtable<String, MessageRef> _reportedResults;
   CoreDiscoveryImplementation* _implementation;
   const uint64 _pingIntervalMicros;
   MessageRef _ping;
   uint64 _nextPingTime;
   bool _resultsChanged = false;
};

} // namespace qorvcommon

#endif
