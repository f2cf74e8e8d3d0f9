/*
 * Finds modules by multicast: one non-blocking UDP socket per discovery group sends the same
 * flattened query again and again, and the replies that match are gathered in a table.
 * DiscoverModuleIPAddresses() does all of this on the caller's thread and returns when enough
 * modules answered, the deadline passed or the wait failed. Each reply is unflattened, tested by
 * ModuleReplyMatches(), then stored under its sender's address and port key if the limits allow.
 * DiscoverModuleIPAddress() is the same search stopped at its first result.
 */
#include "qorvcommon/glue/ModuleAddressDiscovery.h"

#include "corvid/regex/StringMatcher.h"
#include "corvid/util/AddressShares.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/SocketMultiplexer.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

namespace qorvcommon
{

namespace
{

constexpr uint32 QUERY_WHAT = 0x21506339; // '!Pc9'
constexpr uint32 MODULE_REPLY_BUFFER_SIZE = 4096;

// A criterion that is not set adds no field to the query. A null result covers both an empty pool
// and a failed add, so a query that lacks one of its criteria is never sent.
MessageRef MakeModuleQuery(const String& systemName, const String& moduleName, uint32 moduleType)
{
   MessageRef q = GetMessageFromPool(QUERY_WHAT);
   if (q() == nullptr) return q;
   if (((moduleType != 0) && (q()->AddInt32("mltype", static_cast<int32>(moduleType)).IsError())) ||
       ((systemName.HasChars()) && (q()->AddString("systemname", systemName).IsError())) ||
       ((moduleName.HasChars()) && (q()->AddString("mlname", moduleName).IsError())))
      return MessageRef();
   return q;
}

// A socket for one destination group, or a null socket after logging why.
ConstSocketRef OpenQuerySocket(const IPAddressAndPort& dest)
{
   const String groupText = dest.GetIPAddress().ToString(true);
   ConstSocketRef s = CreateUDPSocket();
   status_t ret = (s() == nullptr) ? B_ERRNO : B_NO_ERROR;
   // Port 0 lets the system pick a free port. Replies are read from this same socket.
   if (ret.IsOK()) ret = BindUDPSocket(s, 0, nullptr, invalidIP, false);
   // The caller reads after a readiness check; if the datagram is gone by then, a blocking read
   // would hold the search past its deadline.
   if (ret.IsOK()) ret = SetSocketBlockingEnabled(s, false);
   if (ret.IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "DiscoverModuleIPAddress: Couldn't set up socket for multicast group [%s] [%s]\n",
              groupText.Cstr(), ret());
      return ConstSocketRef();
   }
   if ((ret = AddSocketToMulticastGroup(s, dest.GetIPAddress())).IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "DiscoverModuleIPAddress: Couldn't add socket to multicast group [%s] [%s]\n",
              groupText.Cstr(), ret());
      return ConstSocketRef();
   }
   return s;
}

} // namespace

bool ModuleReplyMatches(const Message& reply, const StringMatcher& systemNameMatcher,
                        const StringMatcher& moduleNameMatcher, uint32 moduleType)
{
   String systemName, moduleName;
   (void)reply.FindString("systemname", systemName);
   (void)reply.FindString("mlname", moduleName);
   int32 type = 0;
   (void)reply.FindInt32("mltype", type);
   // The type travels as int32, so it is cast back before comparing: 0x80000001 arrives as
   // -2147483647 and still matches. A reply without "mltype" counts as type 0 and passes only when
   // any type is wanted.
   return systemNameMatcher.Match(systemName) && moduleNameMatcher.Match(moduleName) &&
          ((moduleType == 0) || (static_cast<uint32>(type) == moduleType));
}

Hashtable<IPAddressAndPortKey, MessageRef> DiscoverModuleIPAddresses(const String& systemNamePattern,
                                                                     const String& moduleNamePattern, uint32 moduleType,
                                                                     uint32 maxResults, uint64 timeoutMicros)
{
   Hashtable<IPAddressAndPortKey, MessageRef> results;

   const MessageRef query = MakeModuleQuery(systemNamePattern, moduleNamePattern, moduleType);
   // Each setup failure from here on returns the empty table, which a caller cannot tell from a
   // search that nobody answered.
   if (query() == nullptr) return results;
   const ByteBufferRef flatQuery = query()->FlattenToByteBuffer();
   const ByteBufferRef receiveBuffer = GetByteBufferFromPool(MODULE_REPLY_BUFFER_SIZE);
   if ((flatQuery() == nullptr) || (receiveBuffer() == nullptr)) return results;

   Queue<IPAddressAndPort> destinations;
   if ((GetDiscoveryMulticastAddresses(destinations).IsError()) || (destinations.IsEmpty())) return results;

   Hashtable<IPAddressAndPort, ConstSocketRef> sockets;
   for (uint32 i = 0; i < destinations.GetNumItems(); i++)
   {
      // A group whose socket fails is left out and the search goes on with the others.
      const ConstSocketRef s = OpenQuerySocket(destinations[i]);
      if ((s()) && (sockets.Put(destinations[i], s).IsError())) CORVID_WARN_OUT_OF_MEMORY;
   }
   if (sockets.IsEmpty()) return results;

   StringMatcher systemMatcher, moduleMatcher;
   if ((systemMatcher.SetPattern(systemNamePattern.HasChars() ? systemNamePattern : String("*")).IsError()) ||
       (moduleMatcher.SetPattern(moduleNamePattern.HasChars() ? moduleNamePattern : String("*")).IsError()))
      return results;

   const uint64 start = GetRunTime64();
   // The never value is kept as it is, since adding the start time would change it. With a start
   // of 5000000 and a timeout of 250000 the deadline is 5250000, which leaves room for queries at
   // about 5000000, 5100000 and 5200000.
   const uint64 deadline = (timeoutMicros == CORVID_TIME_NEVER) ? CORVID_TIME_NEVER : (start + timeoutMicros);
   uint64 nextPingTime = 0;
   SocketMultiplexer multiplexer;
   AddressShares resultShares(MODULE_MAX_RESULTS_PER_ADDRESS);
   PeerLogLimiter replyLines;
   bool keepGoing = true;
   while (keepGoing)
   {
      uint64 now = GetRunTime64();
      // Tested ahead of the send, so a timeout of 0 returns without a single query.
      if (now >= deadline) break;

      if (now >= nextPingTime)
      {
         for (auto it = sockets.GetIterator(); it.HasCurrent(); it++)
         {
            const IPAddressAndPort& dest = it.CurrentKey();
            const int32 sent = SendDataUDP(it.CurrentValue(), flatQuery()->GetBuffer(), flatQuery()->GetNumBytes(),
                                           false, dest.GetIPAddress(), dest.GetPort());
            // The length is cast to signed so that an error result of -1 counts as short. A failed
            // send is only logged, as the next interval repeats it.
            if (sent < static_cast<int32>(flatQuery()->GetNumBytes()))
               LogTime(LOG_LEVEL_ERRORS, "DiscoverModuleIPAddress:  Error sending discovery ping to [%s] [%s]\n",
                       dest.ToString(true, true).Cstr(), B_ERRNO());
         }
         nextPingTime = now + MODULE_QUERY_INTERVAL_MICROS;
      }

      for (auto it = sockets.GetIterator(); it.HasCurrent(); it++)
         (void)multiplexer.RegisterForRead(it.CurrentValue().GetFileDescriptor());
      // Sleeps to the next query or the deadline, whichever is earlier; a reply ends the sleep
      // sooner.
      if (multiplexer.WaitForEvents((nextPingTime < deadline) ? nextPingTime : deadline) < 0)
      {
         LogTime(LOG_LEVEL_ERRORS, "DiscoverModuleIPAddress:  WaitForEvents() failed! [%s]\n", B_ERRNO());
         break;
      }

      for (auto it = sockets.GetIterator(); (keepGoing) && (it.HasCurrent()); it++)
      {
         const ConstSocketRef& s = it.CurrentValue();
         if (!multiplexer.IsReadyForRead(s.GetFileDescriptor())) continue;

         IPAddress from;
         uint16 fromPort = 0;
         const int32 numRead =
             ReceiveDataUDP(s, receiveBuffer()->GetBuffer(), MODULE_REPLY_BUFFER_SIZE, false, &from, &fromPort);
         if (numRead <= 0) continue;

         // Has to stay alive while Unflatten() runs below, as it ties what is logged there to this
         // sender.
         const PeerLogScope scope(replyLines, from, now);
         MessageRef reply = GetMessageFromPool();
         if (reply() == nullptr)
         {
            keepGoing = false;
            break;
         }
         if (reply()->Unflatten(receiveBuffer()->GetBuffer(), static_cast<uint32>(numRead)).IsError()) continue;
         if (!ModuleReplyMatches(*reply(), systemMatcher, moduleMatcher, moduleType)) continue;

         int32 portKey = 0;
         (void)reply()->FindInt32("portkey", portKey);
         const IPAddressAndPortKey key(from, static_cast<uint32>(portKey));
         // Known keys are handled ahead of the limits: a repeated answer takes no second share,
         // and a full table still gets fresh replies.
         MessageRef* held = results.Get(key);
         if (held != nullptr)
         {
            *held = reply;
            continue;
         }
         if (results.GetNumItems() >= MODULE_MAX_RESULTS) continue;
         // The 17th new key from one address stops here, while other addresses can still add
         // theirs.
         if (!resultShares.Take(from)) continue;
         // The share was taken for an entry that must now exist, so a failed Put() gives it back.
         // The count is compared only after a new entry, when it is at least 1, so a maxResults of
         // 0 never ends the search.
         if (results.Put(key, reply).IsError())
         {
            CORVID_WARN_OUT_OF_MEMORY;
            resultShares.Give(from);
         }
         else if (results.GetNumItems() == maxResults)
            keepGoing = false;
      }
   }
   return results; // the sockets close as the table goes
}

IPAddressAndPortKey DiscoverModuleIPAddress(const String& systemNamePattern, const String& moduleNamePattern,
                                            uint32 moduleType, uint64 timeoutMicros, Ref<Message>* optRetReply)
{
   const Hashtable<IPAddressAndPortKey, MessageRef> results =
       DiscoverModuleIPAddresses(systemNamePattern, moduleNamePattern, moduleType, 1, timeoutMicros);
   if (results.IsEmpty()) return IPAddressAndPortKey();
   auto it = results.GetIterator();
   if (optRetReply) *optRetReply = it.CurrentValue();
   return it.CurrentKey();
}

} // namespace qorvcommon
