// Drives the control-point hub with what the network side may hand it: request results under arbitrary tags
// (forged subscriber names included), event messages with arbitrary names, and updates, mixed with requests,
// cancellations and re-registrations of three subscribers. The input is a sequence of records
// [op byte][subscriber byte][length byte][text]; a length byte of 255 is followed by a uint32 length, for tags and
// names as long as a link frame carries. A subscriber may only ever be handed the result of a tag it asked
// for and has not yet been answered, cancelled or dropped; an event reaches a subscriber at most once and only when
// its pattern matches; an update reaches only subscribers of the address.
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "corvid/regex/StringMatcher.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/util/PointerTags.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class Upstream : public ProxyControlPointValueUpdateGateway
{
public:
   Upstream() : ProxyControlPointValueUpdateGateway(B_NO_ERROR) {}
   bool IsConnected() const override { return true; }
};

class Subscriber : public IControlPointValueSubscriber
{
public:
   std::set<std::string> pending;
   std::string pattern;
   std::set<std::string> heardThisMessage;
   int subscribedIndex = 0;

   void ControlPointValuesRequestResultsReturned(const String& tag, const Ref<IControlPointAddressSet>&,
                                                 const Ref<IControlPointValueSet>&) override
   {
      FUZZ_CHECK(pending.erase(tag.Cstr()) == 1);
   }
   void EventOccurred(const String& name) override
   {
      FUZZ_CHECK(StringMatcher(pattern.c_str(), true).Match(name));
      FUZZ_CHECK(heardThisMessage.insert(name.Cstr()).second);
   }
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue&) override
   {
      FUZZ_CHECK(address == ControlPointAddress(1, subscribedIndex));
   }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   Ref<Upstream> up(newnothrow Upstream);
   Ref<BasicControlPointValueUpdateGateway> hub(
       newnothrow BasicControlPointValueUpdateGateway(nullptr, Ref<IControlPointValueUpdateGateway>(up), nullptr));
   hub()->GatewayConnected();
   Subscriber subs[3];
   const char* patterns[3] = {"*", "a*", "~b"};
   for (int i = 0; i < 3; i++)
   {
      subs[i].pattern = patterns[i];
      subs[i].subscribedIndex = i + 1;
      subs[i].SetMixerGateway(hub(), i == 0);
      FUZZ_CHECK(hub()->AddEventSubscription(patterns[i], &subs[i]).IsOK());
      FUZZ_CHECK(hub()->AddMixerSubscription(ListAddressSet(ControlPointAddress(1, i + 1)), &subs[i]).IsOK());
   }

   size_t pos = 0;
   while (pos + 3 <= size)
   {
      const uint8 op = data[pos] % 7;
      Subscriber& s = subs[data[pos + 1] % 3];
      size_t len = data[pos + 2];
      pos += 3;
      if ((len == 255) && (size - pos >= 4))
      {
         len = LoadLittleEndian<uint32>(data + pos);
         pos += 4;
      }
      if (len > size - pos) len = size - pos;
      const std::string text(reinterpret_cast<const char*>(data + pos), len);
      pos += len;
      const String tag(text.c_str());

      switch (op)
      {
      case 0: // a result under a tag made entirely of outside bytes
         hub()->ControlPointValuesRequestReturned(tag, Ref<IControlPointAddressSet>(), Ref<IControlPointValueSet>());
         break;
      case 1: // a result under a subscriber's own upstream tag
      {
         String full = PointerToASCII(&s);
         full += ':';
         full += tag;
         hub()->ControlPointValuesRequestReturned(full, Ref<IControlPointAddressSet>(newnothrow ListAddressSet()),
                                                  Ref<IControlPointValueSet>(newnothrow ListValueSet()));
         break;
      }
      case 2: // a request
         if (hub()
                 ->RequestControlPointValues(
                     tag, Ref<IControlPointAddressSet>(newnothrow ListAddressSet(ControlPointAddress(1, 9))),
                     MixerFlags(), &s)
                 .IsOK())
            s.pending.insert(tag.Cstr());
         break;
      case 3: // a cancellation
         if (hub()->CancelControlPointValuesRequest(tag, &s).IsOK()) FUZZ_CHECK(s.pending.erase(tag.Cstr()) == 1);
         break;
      case 4: // leaving and coming back drops everything pending
         s.SetMixerGateway(nullptr, false);
         s.pending.clear();
         s.SetMixerGateway(hub(), false);
         (void)hub()->AddEventSubscription(s.pattern.c_str(), &s);
         (void)hub()->AddMixerSubscription(ListAddressSet(ControlPointAddress(1, s.subscribedIndex)), &s);
         break;
      case 5: // events, each text byte run up to a comma being one name
      {
         MessageRef msg(newnothrow Message('qnr5'));
         size_t start = 0;
         while (start <= text.size())
         {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            (void)msg()->AddString("evn", text.substr(start, comma - start).c_str());
            start = comma + 1;
         }
         // Each name is checked once per message; a name repeated in one message is heard again.
         String name;
         for (uint32 i = 0; msg()->FindString("evn", i, name).IsOK(); i++)
         {
            MessageRef one(newnothrow Message('qnr5'));
            (void)one()->AddString("evn", name);
            for (Subscriber& x : subs) x.heardThisMessage.clear();
            hub()->EventsOccurred(one);
         }
         break;
      }
      case 6: // an update batch for the address the bytes name
      {
         ControlPointValue v;
         v.SetValueString(tag);
         hub()->BeginGatewayMessageReceivedBatch();
         hub()->ControlPointsUpdated(ListAddressSet(ControlPointAddress(1, len % 5)), ListValueSet(v));
         hub()->EndGatewayMessageReceivedBatch();
         break;
      }
      }
   }

   // Losing the link answers everything still pending, with empty results.
   hub()->GatewayDisconnected();
   for (const Subscriber& x : subs) FUZZ_CHECK(x.pending.empty());
   hub()->GatewayShutdown();
   return 0;
}
