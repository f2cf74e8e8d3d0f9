// The control points of the simulated system: their values, which link subscribed to which, and the events.
#ifndef SIMSYSTEM_CONTROLPOINTSTORE_H
#define SIMSYSTEM_CONTROLPOINTSTORE_H

#include <functional>

#include "corvid/util/Hashtable.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "simsystem/ILinkSender.h"

namespace simsystem
{

using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;

/** Control points that the system itself publishes. */
inline constexpr ControlPointAddress METER_GEOMETRY_ADDRESS(0x8009, 0x801E, 0x8017); // [System, Meter, Geometry]
inline constexpr ControlPointAddress METER_FAULT_ADDRESS(0x8009, 0x801E, 0x80C6);    // [System, Meter, Fault]
inline constexpr ControlPointAddress TIME_BASE_ADDRESS(0x8009, 0x8030, 0x8034);      // [System, LowLevel, TimeBase]

/** Requests naming more addresses than this are refused, so that no client can make the store grow unbounded, nor
 *  hold it for long: every address named is answered with a value looked up in the address catalogue (104 bytes of
 *  set naming 37 000 addresses took 2 s when the catalogue was scanned). A client subscribes a channel's few hundred
 *  points at once. */
inline constexpr uint32 MAX_ADDRESSES_PER_REQUEST = 16384;
/** The most subscriptions (addresses or events) one link may hold, and the most values the store keeps. */
inline constexpr uint32 MAX_SUBSCRIPTIONS_PER_LINK = 200000;
inline constexpr uint32 MAX_STORED_VALUES = 1000000;

class ControlPointStore
{
public:
   ControlPointStore() = default;

   /** Where replies and notifications go; set before any message is handled. */
   void SetSender(ILinkSender* sender) { _sender = sender; }

   /** Called with every value a client writes, after it is stored and sent on. */
   void SetWriteObserver(std::function<void(const ControlPointAddress&, const ControlPointValue&)> observer)
   {
      _writeObserver = std::move(observer);
   }

   /** Handles one message of a control-point link: 'qnt1' to 'qntN'. B_BAD_DATA for another what-code or a
    *  malformed request (nothing changes then), B_BAD_ARGUMENT when a limit is hit. */
   status_t HandleMessage(uint32 sessionID, const MessageRef& msg);

   /** Drops every subscription of a link that went away. */
   void ForgetLink(uint32 sessionID);

   /** The current value: the stored one, else the catalogue's default for the address. */
   ControlPointValue GetValue(const ControlPointAddress& address) const;

   /** Who hears of stored values: every subscribed link, or the other links than the one that wrote them. */
   enum class Echo
   {
      ToAllLinks,     // the system's own changes and copies: every subscribed link hears the values
      ToOtherLinks,   // a relative add: every subscribed link but the writer's hears the values
      ChangedToOthers // a write: only values that changed, and not to the writer's link
   };

   /** Stores the values and sends 'qnr1' with them to the subscribed links that the echo rule names. */
   status_t SetValues(const Queue<ControlPointAddress>& addresses, const Queue<ControlPointValue>& values,
                      uint32 originSessionID = 0, Echo echo = Echo::ToAllLinks);
   status_t SetValue(const ControlPointAddress& address, const ControlPointValue& value);

   /** A flood: sends every subscribed link numMessages values-updated messages ('qnr1'), each a list of every
    *  address the link follows and, up to listSize addresses, the same points of other instances (an index token
    *  moved), with their values: one message, queued that many times. Returns the links flooded. */
   uint32 Flood(uint32 numMessages, uint32 listSize);

   bool IsSubscribed(uint32 sessionID, const ControlPointAddress& address) const;
   uint32 GetNumStoredValues() const { return _values.GetNumItems(); }

private:
   status_t HandleSubscribe(uint32 sessionID, const Message& msg);
   status_t HandleUnsubscribe(uint32 sessionID, const Message& msg);
   status_t HandleWrite(uint32 sessionID, const Message& msg);
   status_t HandleAdd(uint32 sessionID, const Message& msg);
   status_t HandleRequest(uint32 sessionID, const Message& msg);
   status_t HandleCopy(uint32 sessionID, const Message& msg);
   status_t HandleEvent(uint32 what, uint32 sessionID, const Message& msg);
   status_t SendValues(uint32 sessionID, uint32 what, const Queue<ControlPointAddress>& addresses,
                       const char* requestTag);
   status_t Send(uint32 sessionID, const MessageRef& msg);

   ILinkSender* _sender = nullptr;
   std::function<void(const ControlPointAddress&, const ControlPointValue&)> _writeObserver;
   Hashtable<ControlPointAddress, ControlPointValue> _values;
   Hashtable<uint32, Hashtable<ControlPointAddress, bool>> _subscriptions;
   Hashtable<uint32, Hashtable<String, bool>> _eventSubscriptions;
};

/** Reads item index of the message field as an address set (its archive), appending its addresses; B_BAD_DATA
 *  when missing or malformed, B_BAD_ARGUMENT beyond MAX_ADDRESSES_PER_REQUEST. */
status_t ReadAddressSet(const Message& msg, const char* field, uint32 index, Queue<ControlPointAddress>& appendTo);

/** Reads the value set archived in item 0 of the field, at most maxValues values, appending them. */
status_t ReadValueSet(const Message& msg, const char* field, uint32 maxValues, Queue<ControlPointValue>& appendTo);

/** Adds the addresses and values as set archives under "a" and "v". */
status_t AddAddressAndValueSets(Message& msg, const Queue<ControlPointAddress>& addresses,
                                const Queue<ControlPointValue>& values);

} // namespace simsystem

#endif
