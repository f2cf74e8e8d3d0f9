// A data I/O that finds a processor system on the local network by a multicast query (by system name, or in the
// replicated-database mode), connects TCP to the port its reply names, and from then on passes every operation
// through to that TCP connection. The search and the connect run on a worker thread of the object's own.
#ifndef QORVCOMMON_GLUE_SERVICEDISCOVERYDATAIO_H
#define QORVCOMMON_GLUE_SERVICEDISCOVERYDATAIO_H

#include "corvid/message/Message.h"
#include "corvid/support/Mutex.h"
#include "corvid/system/Thread.h"
#include "corvid/util/DataIO.h"
#include "corvid/util/IPAddress.h"

namespace corvid
{
class AbstractReflectSession;
}

namespace qorvcommon
{

using namespace corvid;

inline constexpr uint32 SERVICE_DISCOVERY_QUERY_WHAT = 0x21506339;  // '!Pc9'
inline constexpr uint32 SERVICE_DISCOVERY_PEERS_QUERY = 0x63726462; // 'crdb'
inline constexpr uint32 SERVICE_DISCOVERY_PEERS_REPLY = 0x72726462; // 'rrdb'

/** How long a search lasts, and the first gap between query rounds. */
inline constexpr uint64 SERVICE_DISCOVERY_SEARCH_TIME = 2000000;
inline constexpr uint64 SERVICE_DISCOVERY_FIRST_INTERVAL = 500000;

/** The shared field-less 'crdb' query of the replicated-database mode. */
extern const Message _peersInfoQueryMsg;

/** The next gap between query rounds: interval + 100 ms + randomMod100 ms, at most the search time. */
uint64 ComputeNextServiceDiscoveryInterval(uint64 interval, uint32 randomMod100);

/** The most bytes that a deflated peers reply may inflate to: a datagram of at most 64 KiB holds a few hundred
 *  peers, far less than this; a block that states more is refused unread. */
inline constexpr uint32 MAX_INFLATED_DISCOVERY_REPLY_SIZE = 1024 * 1024;

/** The TCP destination that a name-query reply from source names, or the invalid address with port 0. By name:
 *  the reply's int64 "tag" must equal tag (a reply without one never matches a search), and its int32 "portkey"
 *  (0 when missing) picks the bank; retReplyMsg gets the reply. Replicated-database mode: an 'rrdb' reply (maybe
 *  deflated, within MAX_INFLATED_DISCOVERY_REPLY_SIZE, else refused with a debug-level log line) whose first "pin"
 * entry with "sna" equal to systemName gives its "por"; retReplyMsg gets the inflated reply. */
IPAddressAndPort ParseServiceDiscoveryReply(bool byName, int64 tag, const String& systemName, uint16 basePort,
                                            const IPAddressAndPort& source, const MessageRef& reply,
                                            MessageRef& retReplyMsg);

class ServiceDiscoveryDataIO : public DataIO, public Thread
{
public:
   /** By system name: the query '!Pc9' with a random "tag" and the "systemname" goes to the discovery groups. */
   ServiceDiscoveryDataIO(const String& systemName, uint16 basePort, const MessageRef& queryTemplate,
                          AbstractReflectSession* session);

   /** Replicated-database mode: the query 'crdb' goes to the system's replicated-database groups. */
   ServiceDiscoveryDataIO(bool localHostOnly, const String& systemName, uint32 portKey, uint16 perSystemPort,
                          uint16 basePort, AbstractReflectSession* session);

   ~ServiceDiscoveryDataIO() override;

   int32 Read(void* buffer, uint32 size) override;
   int32 Write(const void* buffer, uint32 size) override;
   void FlushOutput() override;
   void Shutdown() override;
   const ConstSocketRef& GetReadSelectSocket() const override;
   const ConstSocketRef& GetWriteSelectSocket() const override;

   /** Tells the session once, on its own thread, that the connection is complete. */
   void FlushConnectedCallback() const;

   /** The reply that led to the connection; null until then. Owner thread, after the search. */
   MessageRef GetConnectedReplyMessage() const;

   /** The TCP destination that a reply from source names, or the invalid address with port 0. retReplyMsg gets the
    *  reply that was acted on (by name: the reply as given, before any test). */
   IPAddressAndPort ParseConnectDestinationFromReplyMessage(const IPAddressAndPort& source, const MessageRef& reply,
                                                            MessageRef& retReplyMsg) const;

   /** One non-blocking query socket on an ephemeral port, joined to destination's group; null on failure. */
   ConstSocketRef CreateDiscoveryUDPSocket(const IPAddressAndPort& destination) const;

   /** Appends the query destinations of the mode. */
   status_t GetQueryDestinations(Queue<IPAddressAndPort>& destinations) const;

   bool IsByName() const { return _byName; }
   int64 GetTag() const { return _tag; }
   const ConstMessageRef& GetQueryMessage() const { return _queryMsg; }

   /** While searching or connecting; false once the worker ended or Shutdown() ran. */
   bool IsSearching() const;

   /** Owner thread: where the TCP socket was connected; invalid until the worker ended with a connection. */
   IPAddressAndPort GetConnectDestination() const;

protected:
   void InternalThreadEntry() override;

private:
   void Init(bool byName, bool localHostOnly, const String& systemName, uint32 portKey, uint16 perSystemPort,
             uint16 basePort, const MessageRef& queryTemplate, AbstractReflectSession* session);

   /** Owner thread: takes the worker's results once it has ended. The TCP data I/O or null. */
   DataIO* GetOwnerTCPDataIO() const;

   bool _byName = true;
   bool _localHostOnly = false;
   uint32 _portKey = 0;
   String _systemName;
   uint16 _perSystemPort = 0;
   uint16 _basePort = 0;
   mutable AbstractReflectSession* _session = nullptr;

   // Written once by the worker, under the mutex, before it clears _searching; the owner reads them only once
   // it has seen _searching cleared (under the mutex) and keeps its own copies.
   mutable Mutex _mutex;
   DataIORef _tcpDataIO;
   IPAddressAndPort _connectDest;
   MessageRef _connectedReplyMsg;
   bool _searching = false;

   mutable bool _ownerHasResults = false;
   mutable DataIORef _ownerTCPDataIO;
   mutable IPAddressAndPort _ownerConnectDest;
   mutable MessageRef _ownerReplyMsg;

   bool _shutDown = false;
   int64 _tag = 0;
   ConstMessageRef _queryTemplate;
   ConstMessageRef _queryMsg;
};

} // namespace qorvcommon

#endif
