/*
 * Keeps the values of control points and tells the links that follow them about changes.
 * HandleMessage picks a handler by what-code; the handler unpacks address and value sets into
 * queues whose entries pair up by position, and writes, adds and copies all end in SetValues. That
 * method stores everything first and then sends each subscribed link one message, filtered by the
 * echo rule. SendValues reads the values back from the store, so replies and notes show what is
 * held at that moment. Event subscriptions live in a table of their own and carry names without
 * values.
 */
#include "simsystem/ControlPointStore.h"

#include "corvid/util/SysLog.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/ListAddressSet.h"

namespace simsystem
{

using namespace qorvcommon;

// What-codes of the control-point protocol: requests from the clients, replies and notes from the system.
enum : uint32
{
   CP_SUBSCRIBE = 0x716E7431,             // 'qnt1'
   CP_UNSUBSCRIBE = 0x716E7432,           // 'qnt2'
   CP_UNSUBSCRIBE_ALL = 0x716E7433,       // 'qnt3'
   CP_SET_VALUES = 0x716E7434,            // 'qnt4'
   CP_REQUEST_VALUES = 0x716E7437,        // 'qnt7'
   CP_CANCEL_REQUEST = 0x716E743B,        // 'qnt;'
   CP_COPY_VALUES = 0x716E7441,           // 'qntA'
   CP_ADD_VALUES = 0x716E7444,            // 'qntD'
   CP_TRIGGER_EVENT = 0x716E7448,         // 'qntH'
   CP_EVENT_SUBSCRIBE = 0x716E744C,       // 'qntL'
   CP_EVENT_UNSUBSCRIBE = 0x716E744D,     // 'qntM'
   CP_EVENT_UNSUBSCRIBE_ALL = 0x716E744E, // 'qntN'
   CP_VALUES_UPDATED = 0x716E7231,        // 'qnr1'
   CP_REQUEST_RETURNED = 0x716E7232,      // 'qnr2'
   CP_EVENTS_OCCURRED = 0x716E7235,       // 'qnr5'
};

// Rebuilds the set from its archive through the factory, then walks it and appends each address.
// After an error in the walk, appendTo may already hold some of them.
status_t ReadAddressSet(const Message& msg, const char* field, uint32 index, Queue<ControlPointAddress>& appendTo)
{
   MessageRef archive;
   if (msg.FindMessage(field, index, archive).IsError() || archive() == nullptr) return B_BAD_DATA;
   const AddressSetRef set = GetDefaultAddressSetFactory()->GetControlPointAddressSet(*archive());
   if (set() == nullptr) return B_BAD_DATA;
   // The size is checked before the walk, because a small archive can name a huge number of
   // addresses. A set of 16384 passes, one of 16385 is refused.
   if (set()->GetSize() > MAX_ADDRESSES_PER_REQUEST) return B_BAD_ARGUMENT;
   ControlPointAddressSetIterator it;
   status_t ret;
   if ((ret = set()->GetIterator(it)).IsError()) return ret;
   for (const ControlPointAddress* a = it.GetNextAddress(); a != nullptr; a = it.GetNextAddress())
   {
      if ((ret = appendTo.AddTail(*a)).IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t ReadValueSet(const Message& msg, const char* field, uint32 maxValues, Queue<ControlPointValue>& appendTo)
{
   MessageRef archive;
   if (msg.FindMessage(field, 0, archive).IsError() || archive() == nullptr) return B_BAD_DATA;
   const ValueSetRef set = GetDefaultValueSetFactory()->GetControlPointValueSet(*archive());
   if (set() == nullptr) return B_BAD_DATA;
   uint32 numValues = 0;
   status_t ret;
   if ((ret = set()->GetNumValues(numValues)).IsError()) return ret;
   // Surplus values are ignored: with 3 addresses and 5 values, 3 are read. With 2 values, 2 are
   // read, so callers must expect a shorter queue than they asked for.
   if (numValues > maxValues) numValues = maxValues;
   ControlPointValueSetIterator it;
   if ((ret = set()->GetIterator(it)).IsError()) return ret;
   for (uint32 i = 0; i < numValues; i++)
   {
      const ControlPointValue* v = it.GetNextValue();
      if (v == nullptr) break;
      if ((ret = appendTo.AddTail(*v)).IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t AddAddressAndValueSets(Message& msg, const Queue<ControlPointAddress>& addresses,
                                const Queue<ControlPointValue>& values)
{
   ListAddressSet addressSet;
   ListValueSet valueSet;
   status_t ret;
   if ((ret = addressSet.GetAddresses().CopyFrom(addresses)).IsError()) return ret;
   if ((ret = valueSet.GetValues().CopyFrom(values)).IsError()) return ret;
   // Both archives are completed before msg is touched, so a set that cannot be saved leaves msg
   // as it was. Empty queues still produce both fields.
   MessageRef a = GetMessageFromPool(), v = GetMessageFromPool();
   if ((a() == nullptr) || (v() == nullptr)) return B_OUT_OF_MEMORY;
   if ((ret = addressSet.SaveToArchive(*a())).IsError()) return ret;
   if ((ret = valueSet.SaveToArchive(*v())).IsError()) return ret;
   if ((ret = msg.AddMessage("a", a)).IsError()) return ret;
   return msg.AddMessage("v", v);
}

ControlPointValue ControlPointStore::GetValue(const ControlPointAddress& address) const
{
   // A default is returned without being stored, so reading does not count towards
   // MAX_STORED_VALUES.
   const ControlPointValue* v = _values.Get(address);
   return v ? *v : GetAddressInfo(address).GetDefaultValue();
}

bool ControlPointStore::IsSubscribed(uint32 sessionID, const ControlPointAddress& address) const
{
   const Hashtable<ControlPointAddress, bool>* subs = _subscriptions.Get(sessionID);
   return (subs != nullptr) && subs->ContainsKey(address);
}

void ControlPointStore::ForgetLink(uint32 sessionID)
{
   (void)_subscriptions.Remove(sessionID);
   (void)_eventSubscriptions.Remove(sessionID);
}

// Requests are answered within this call, before it returns. Ending all value subscriptions leaves
// the link's event subscriptions alone, and the other way round.
status_t ControlPointStore::HandleMessage(uint32 sessionID, const MessageRef& msgRef)
{
   if (msgRef() == nullptr) return B_BAD_ARGUMENT;
   const Message& msg = *msgRef();
   switch (msg.what)
   {
   case CP_SUBSCRIBE:
      return HandleSubscribe(sessionID, msg);
   case CP_UNSUBSCRIBE:
      return HandleUnsubscribe(sessionID, msg);
   case CP_UNSUBSCRIBE_ALL:
      (void)_subscriptions.Remove(sessionID);
      return B_NO_ERROR;
   case CP_SET_VALUES:
      return HandleWrite(sessionID, msg);
   case CP_ADD_VALUES:
      return HandleAdd(sessionID, msg);
   case CP_REQUEST_VALUES:
      return HandleRequest(sessionID, msg);
   case CP_CANCEL_REQUEST:
      return B_NO_ERROR; // requests are answered at once: nothing left to cancel
   case CP_COPY_VALUES:
      return HandleCopy(sessionID, msg);
   case CP_TRIGGER_EVENT:
   case CP_EVENT_SUBSCRIBE:
   case CP_EVENT_UNSUBSCRIBE:
   case CP_EVENT_UNSUBSCRIBE_ALL:
      return HandleEvent(msg.what, sessionID, msg);
   default:
      return B_BAD_DATA;
   }
}

status_t ControlPointStore::HandleSubscribe(uint32 sessionID, const Message& msg)
{
   Queue<ControlPointAddress> addresses;
   status_t ret;
   if ((ret = ReadAddressSet(msg, "a", 0, addresses)).IsError()) return ret;
   Hashtable<ControlPointAddress, bool>* subs = _subscriptions.GetOrPut(sessionID);
   if (subs == nullptr) return B_OUT_OF_MEMORY;
   // Each requested address is counted as new, even one the link already follows, so the table
   // cannot pass the limit whatever the overlap. A link holding 190000 may ask for 10000 more, but
   // not 10001.
   if (subs->GetNumItems() + addresses.GetNumItems() > MAX_SUBSCRIPTIONS_PER_LINK) return B_BAD_ARGUMENT;
   for (uint32 i = 0; i < addresses.GetNumItems(); i++)
   {
      if ((ret = subs->Put(addresses[i], true)).IsError()) return ret;
   }
   // The new subscriber learns the current values at once, in the same kind of message that later
   // brings the changes.
   return SendValues(sessionID, CP_VALUES_UPDATED, addresses, nullptr);
}

status_t ControlPointStore::HandleUnsubscribe(uint32 sessionID, const Message& msg)
{
   Queue<ControlPointAddress> addresses;
   status_t ret;
   if ((ret = ReadAddressSet(msg, "a", 0, addresses)).IsError()) return ret;
   Hashtable<ControlPointAddress, bool>* subs = _subscriptions.Get(sessionID);
   if (subs != nullptr)
   {
      // Addresses the link does not follow are passed over, and no reply is sent.
      for (uint32 i = 0; i < addresses.GetNumItems(); i++) (void)subs->Remove(addresses[i]);
   }
   return B_NO_ERROR;
}

status_t ControlPointStore::HandleWrite(uint32 sessionID, const Message& msg)
{
   Queue<ControlPointAddress> addresses;
   Queue<ControlPointValue> values;
   status_t ret;
   if ((ret = ReadAddressSet(msg, "a", 0, addresses)).IsError()) return ret;
   // With 3 addresses and 2 values, 2 pairs are left after the cut below and the third address
   // keeps its value. SetValues needs queues of equal length.
   if ((ret = ReadValueSet(msg, "v", addresses.GetNumItems(), values)).IsError()) return ret;
   // A value set shorter than the address set leaves the remaining addresses unwritten.
   (void)addresses.EnsureSize(values.GetNumItems(), true);
   // One line per value received, so that whoever runs the system sees what its clients send.
   for (uint32 i = 0; i < addresses.GetNumItems(); i++)
      LogTime(LOG_LEVEL_INFO, "Received %s = %s\n", addresses[i].ToString(true).Cstr(), values[i].ToString().Cstr());
   if ((ret = SetValues(addresses, values, sessionID, Echo::ChangedToOthers)).IsError()) return ret;
   // Only plain writes reach the observer, not adds or copies. It also hears values equal to the
   // old ones, which the links do not, but nothing of a write that SetValues refused.
   if (_writeObserver)
      for (uint32 i = 0; i < addresses.GetNumItems(); i++) _writeObserver(addresses[i], values[i]);
   return B_NO_ERROR;
}

// Turns relative changes into absolute values: the current value, or the default if none is
// stored, plus the delta, held within the optional limits.
status_t ControlPointStore::HandleAdd(uint32 sessionID, const Message& msg)
{
   Queue<ControlPointAddress> addresses;
   Queue<ControlPointValue> deltas, minimums, maximums;
   status_t ret;
   if ((ret = ReadAddressSet(msg, "a", 0, addresses)).IsError()) return ret;
   if ((ret = ReadValueSet(msg, "v", addresses.GetNumItems(), deltas)).IsError()) return ret;
   // The limits pair with the deltas by position and may be missing or shorter; deltas beyond
   // their end are not limited. A field that is present but malformed fails the request before
   // anything is stored.
   if (msg.GetInfo("minv").IsOK() && (ret = ReadValueSet(msg, "minv", deltas.GetNumItems(), minimums)).IsError())
      return ret;
   if (msg.GetInfo("maxv").IsOK() && (ret = ReadValueSet(msg, "maxv", deltas.GetNumItems(), maximums)).IsError())
      return ret;

   Queue<ControlPointValue> sums;
   for (uint32 i = 0; i < deltas.GetNumItems(); i++)
   {
      ControlPointValue v = GetValue(addresses[i]);
      v += deltas[i];
      if ((i < minimums.GetNumItems()) && (v < minimums[i])) v = minimums[i];
      // The maximum is applied last and wins if the two limits cross. A value of 5 with a delta of
      // 10 and a maximum of 12 ends at 12.
      if ((i < maximums.GetNumItems()) && (maximums[i] < v)) v = maximums[i];
      if ((ret = sums.AddTail(v)).IsError()) return ret;
   }
   (void)addresses.EnsureSize(sums.GetNumItems(), true);
   // Unlike a write, each sum goes out even if the value stayed the same.
   return SetValues(addresses, sums, sessionID, Echo::ToOtherLinks);
}

status_t ControlPointStore::HandleRequest(uint32 sessionID, const Message& msg)
{
   String tag;
   (void)msg.FindString("k", tag);
   Queue<ControlPointAddress> addresses;
   // Without an address field the request is still answered, with empty sets. The tag goes back in
   // the reply, as an empty string if none came.
   if (msg.GetInfo("a").IsOK())
   {
      status_t ret;
      if ((ret = ReadAddressSet(msg, "a", 0, addresses)).IsError()) return ret;
   }
   return SendValues(sessionID, CP_REQUEST_RETURNED, addresses, tag.Cstr());
}

// Source and destination sets are items 0 and 1 of the same field, paired by position; the surplus
// of the longer one is ignored.
status_t ControlPointStore::HandleCopy(uint32 sessionID, const Message& msg)
{
   Queue<ControlPointAddress> sources, destinations;
   status_t ret;
   if ((ret = ReadAddressSet(msg, "a", 0, sources)).IsError()) return ret;
   if ((ret = ReadAddressSet(msg, "a", 1, destinations)).IsError()) return ret;
   Queue<ControlPointValue> values;
   const uint32 n =
       (sources.GetNumItems() < destinations.GetNumItems()) ? sources.GetNumItems() : destinations.GetNumItems();
   // All sources are read before anything is stored, so overlapping sets copy the old values.
   // Copying points 1, 2 to 2, 3 gives point 3 the old value of 2, not that of 1.
   for (uint32 i = 0; i < n; i++)
   {
      if ((ret = values.AddTail(GetValue(sources[i]))).IsError()) return ret;
   }
   (void)destinations.EnsureSize(n, true);
   // The requesting link hears the result too, as it named only addresses and did not send the
   // values.
   return SetValues(destinations, values, sessionID, Echo::ToAllLinks);
}

status_t ControlPointStore::HandleEvent(uint32 what, uint32 sessionID, const Message& msg)
{
   // This request is handled before the name is read because it needs none.
   if (what == CP_EVENT_UNSUBSCRIBE_ALL)
   {
      (void)_eventSubscriptions.Remove(sessionID);
      return B_NO_ERROR;
   }
   String name;
   if (msg.FindString("evn", name).IsError()) return B_BAD_DATA;
   if (what == CP_EVENT_SUBSCRIBE)
   {
      Hashtable<String, bool>* events = _eventSubscriptions.GetOrPut(sessionID);
      if (events == nullptr) return B_OUT_OF_MEMORY;
      // At the limit even a name already held is refused, as the check does not look for it.
      if (events->GetNumItems() >= MAX_SUBSCRIPTIONS_PER_LINK) return B_BAD_ARGUMENT;
      return events->Put(name, true);
   }
   if (what == CP_EVENT_UNSUBSCRIBE)
   {
      Hashtable<String, bool>* events = _eventSubscriptions.Get(sessionID);
      if (events) (void)events->Remove(name);
      return B_NO_ERROR;
   }
   // A trigger: every link subscribed to that event hears of it.
   for (auto [linkID, events] : _eventSubscriptions)
   {
      // Names are compared exactly, and the link that triggered the event hears of it too if it is
      // subscribed.
      if (!events.ContainsKey(name)) continue;
      MessageRef note = GetMessageFromPool(CP_EVENTS_OCCURRED);
      if ((note() == nullptr) || note()->AddString("evn", name).IsError()) return B_OUT_OF_MEMORY;
      (void)Send(linkID, note);
   }
   return B_NO_ERROR;
}

status_t ControlPointStore::SetValue(const ControlPointAddress& address, const ControlPointValue& value)
{
   Queue<ControlPointAddress> a;
   Queue<ControlPointValue> v;
   if (a.AddTail(address).IsError() || v.AddTail(value).IsError()) return B_OUT_OF_MEMORY;
   // With the default arguments no link is the writer, so each subscribed link is told, even of an
   // unchanged value.
   return SetValues(a, v);
}

status_t ControlPointStore::SetValues(const Queue<ControlPointAddress>& addresses,
                                      const Queue<ControlPointValue>& values, uint32 originSessionID, Echo echo)
{
   if (addresses.GetNumItems() != values.GetNumItems()) return B_BAD_ARGUMENT;
   status_t ret;
   // A write echoes only what it changed, as the value compares (the context does not count).
   Queue<bool> changed;
   for (uint32 i = 0; i < addresses.GetNumItems(); i++)
   {
      // A full store still accepts new values for addresses it already holds.
      if (!_values.ContainsKey(addresses[i]) && (_values.GetNumItems() >= MAX_STORED_VALUES)) return B_BAD_ARGUMENT;
      // The comparison must come before the Put below, or each value would equal itself. An
      // address not yet stored compares by its default: writing that default stores it but tells
      // no link. Under the other echo rules everything counts as changed.
      const bool differs = (echo != Echo::ChangedToOthers) || !(GetValue(addresses[i]) == values[i]);
      if ((ret = changed.AddTail(differs)).IsError()) return ret;
      if ((ret = _values.Put(addresses[i], values[i])).IsError()) return ret;
   }
   // The writer's link already shows what it wrote: an echo of it would arrive after newer writes of its own and
   // move the value back for a while. Only the other subscribed links hear of a client's write or add.
   const bool skipWriter = (echo != Echo::ToAllLinks) && (originSessionID != 0);
   // This second pass starts once all values are stored, since SendValues reads them from the
   // store. Each link gets one message with just the addresses it follows.
   for (auto [linkID, subs] : _subscriptions)
   {
      if (skipWriter && (linkID == originSessionID)) continue;
      Queue<ControlPointAddress> toSend;
      for (uint32 i = 0; i < addresses.GetNumItems(); i++)
      {
         if (changed[i] && subs.ContainsKey(addresses[i]) && (ret = toSend.AddTail(addresses[i])).IsError()) return ret;
      }
      // A failed send is ignored: the values are stored already, and the remaining links still
      // have to hear of them.
      if (toSend.HasItems()) (void)SendValues(linkID, CP_VALUES_UPDATED, toSend, nullptr);
   }
   return B_NO_ERROR;
}

namespace
{

/** The followed addresses, then others beside them (an index token moved) until the list holds listSize. */
status_t ListForFlood(const Hashtable<ControlPointAddress, bool>& followed, uint32 listSize,
                      Queue<ControlPointAddress>& retList)
{
   // Mirrors retList as a table, so that a duplicate is found without searching the list.
   Hashtable<ControlPointAddress, bool> listed;
   status_t ret;
   for (auto [address, unused] : followed)
   {
      (void)unused;
      // The followed addresses all go in, even when there are more of them than listSize.
      if ((ret = retList.AddTail(address)).IsError() || (ret = listed.Put(address, true)).IsError()) return ret;
   }
   // Each round moves the followed addresses one step further. Following the indices 0 and 1 with
   // a listSize of 4, round 1 skips 1 as listed and adds 2, round 2 skips 2 and adds 3.
   for (int32 step = 1; (retList.GetNumItems() < listSize) && (step <= 30000); step++)
   {
      bool moved = false;
      for (auto [address, unused] : followed)
      {
         (void)unused;
         if (retList.GetNumItems() >= listSize) break;
         for (uint32 t = 0; t < ControlPointAddress::NUM_TOKENS; t++)
         {
            // Category tokens have the top bit set and so are negative as int16. The sum is formed
            // as int, and the bound of 30000 keeps it within int16 for the cast.
            const int16 token = address.GetToken(t);
            if ((token < 0) || (token + step > 30000)) continue; // a category token, or an index past the end
            ControlPointAddress other = address;
            other.SetToken(t, static_cast<int16>(token + step));
            // Set before the duplicate check, so that a round yielding only listed addresses does
            // not end the search.
            moved = true;
            if (!listed.ContainsKey(other) &&
                ((ret = retList.AddTail(other)).IsError() || (ret = listed.Put(other, true)).IsError()))
               return ret;
            // Only the first token that can move is moved; the other tokens stay as followed.
            break;
         }
      }
      if (!moved) break; // no followed address has an index to move
   }
   return B_NO_ERROR;
}

} // namespace

// Works link by link and builds the list once for each. If building fails, it stops and returns
// the number of links done so far.
uint32 ControlPointStore::Flood(uint32 numMessages, uint32 listSize)
{
   uint32 flooded = 0;
   for (auto [linkID, subs] : _subscriptions)
   {
      Queue<ControlPointAddress> addresses;
      Queue<ControlPointValue> values;
      if (ListForFlood(subs, listSize, addresses).IsError()) return flooded;
      for (uint32 i = 0; i < addresses.GetNumItems(); i++)
         if (values.AddTail(GetValue(addresses[i])).IsError()) return flooded;
      // A link that dropped its last address still has an empty table here; it is neither sent
      // anything nor counted.
      if (subs.IsEmpty()) continue;
      MessageRef list = GetMessageFromPool(CP_VALUES_UPDATED);
      if ((list() == nullptr) || AddAddressAndValueSets(*list(), addresses, values).IsError()) return flooded;
      // The link's queue refuses what is past its bound: the rest of this link's flood is dropped with it.
      for (uint32 i = 0; (i < numMessages) && Send(linkID, list).IsOK(); i++)
      {
      }
      flooded++;
   }
   return flooded;
}

// Looks up the value of each address at the time of sending, so the message holds the stored
// values or the defaults. A null requestTag leaves out the "k" field, as notes to subscribers do.
status_t ControlPointStore::SendValues(uint32 sessionID, uint32 what, const Queue<ControlPointAddress>& addresses,
                                       const char* requestTag)
{
   Queue<ControlPointValue> values;
   status_t ret;
   for (uint32 i = 0; i < addresses.GetNumItems(); i++)
   {
      if ((ret = values.AddTail(GetValue(addresses[i]))).IsError()) return ret;
   }
   MessageRef reply = GetMessageFromPool(what);
   if (reply() == nullptr) return B_OUT_OF_MEMORY;
   if ((requestTag != nullptr) && (ret = reply()->AddString("k", requestTag)).IsError()) return ret;
   if ((ret = AddAddressAndValueSets(*reply(), addresses, values)).IsError()) return ret;
   return Send(sessionID, reply);
}

status_t ControlPointStore::Send(uint32 sessionID, const MessageRef& msg)
{
   // Without a sender, requests and subscriptions return this error, while SetValues ignores it
   // and still stores.
   return _sender ? _sender->SendToLink(sessionID, msg) : B_BAD_OBJECT;
}

} // namespace simsystem
