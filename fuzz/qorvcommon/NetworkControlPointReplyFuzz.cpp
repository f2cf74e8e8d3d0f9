// Reads arbitrary bytes as the flat form of a message from the system and feeds it to the network control-point
// gateway between the receive-batch calls. The answer must follow the what-code, the reverse proxy must hear
// exactly what the message carries (an update or a request result only when both sets rebuild, a result only
// with a string tag, events with the message itself), replies never send anything, and the batch closes.
#include "FuzzSupport.h"
#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/SetsCommand.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** Sets larger than this are not walked here (the factory already bounds what it rebuilds). */
constexpr uint32 MAX_WALKED = 1u << 14;

class CountingTransmitter : public INetworkTransmitter
{
public:
   status_t SendMessageToNetwork(const MessageRef&, void*) override
   {
      sends++;
      return B_NO_ERROR;
   }
   bool IsOutputQueueEmpty(void*) const override { return true; }
   void SetDataIsPending(void*) override { pendings++; }

   int sends = 0;
   int pendings = 0;
};

class CheckingHub : public ProxyControlPointValueUpdateGateway
{
public:
   CheckingHub() : ProxyControlPointValueUpdateGateway(B_UNIMPLEMENTED) {}

   void ControlPointsUpdated(const IControlPointAddressSet& a, const IControlPointValueSet& v) override
   {
      FUZZ_CHECK(IsInsideReceivedBatch());
      updates++;
      Walk(a, v);
   }
   void ControlPointValuesRequestReturned(const String& tag, const Ref<IControlPointAddressSet>& a,
                                          const Ref<IControlPointValueSet>& v) override
   {
      FUZZ_CHECK((a()) && (v()));
      results++;
      lastTag = tag;
      Walk(*a(), *v());
   }
   void EventsOccurred(const MessageRef& msg) override
   {
      events++;
      lastEvents = msg;
   }

   int updates = 0, results = 0, events = 0;
   String lastTag;
   MessageRef lastEvents;

private:
   static void Walk(const IControlPointAddressSet& a, const IControlPointValueSet& v)
   {
      const uint32 size = a.GetSize();
      ControlPointAddressSetIterator ai;
      if ((size > MAX_WALKED) || (a.GetIterator(ai).IsError())) return;
      uint32 n = 0;
      while (ai.GetNextAddress()) FUZZ_CHECK(++n <= size);
      FUZZ_CHECK(n == size);
      uint32 numValues = 0;
      ControlPointValueSetIterator vi;
      if ((v.GetNumValues(numValues).IsError()) || (numValues > MAX_WALKED) || (v.GetIterator(vi).IsError())) return;
      for (uint32 i = 0; (i < numValues) && (vi.GetNextValue()); i++)
      {
      }
   }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size > corvid_fuzz::MAX_FRAME_BODY) return 0;
   MessageRef msg = GetMessageFromPool();
   FUZZ_CHECK(msg());
   if (msg()->Unflatten(data, static_cast<uint32>(size)).IsError()) return 0;

   CountingTransmitter tx;
   CheckingHub hub;
   Ref<NetworkControlPointValueUpdateGateway> gw(
       new NetworkControlPointValueUpdateGateway(&tx, Ref<IControlPointValueUpdateGateway>(), nullptr, 200));
   gw()->SetReverseProxy(Ref<IControlPointValueUpdateGateway>(&hub, false));

   gw()->BeginNetworkReceiveBatch(nullptr);
   const status_t ret = gw()->MessageReceivedFromNetwork(msg, nullptr);
   gw()->EndNetworkReceiveBatch(nullptr);
   FUZZ_CHECK(!hub.IsInsideReceivedBatch());
   FUZZ_CHECK(tx.sends == 0);
   FUZZ_CHECK(tx.pendings == 0);

   // What the gateway should have made of it, worked out from the message alone.
   const uint32 what = msg()->what;
   const bool hasSets = (GetAddressSet(*msg())() != nullptr) && (GetValueSet(*msg())() != nullptr);
   String tag;
   const bool hasTag = msg()->FindString("k", 0, tag).IsOK();
   switch (what)
   {
   case CP_REPLY_VALUES_UPDATED:
      FUZZ_CHECK(ret == B_NO_ERROR);
      FUZZ_CHECK(hub.updates == (hasSets ? 1 : 0));
      FUZZ_CHECK((hub.results == 0) && (hub.events == 0));
      break;
   case CP_REPLY_REQUEST_RESULTS:
      FUZZ_CHECK(ret == B_NO_ERROR);
      FUZZ_CHECK(hub.results == ((hasSets && hasTag) ? 1 : 0));
      if (hub.results) FUZZ_CHECK(hub.lastTag == tag);
      FUZZ_CHECK((hub.updates == 0) && (hub.events == 0));
      break;
   case CP_REPLY_EVENTS_OCCURRED:
      FUZZ_CHECK(ret == B_NO_ERROR);
      FUZZ_CHECK((hub.events == 1) && (hub.lastEvents() == msg()));
      FUZZ_CHECK((hub.updates == 0) && (hub.results == 0));
      break;
   default:
      FUZZ_CHECK(ret == B_BAD_DATA);
      FUZZ_CHECK((hub.updates == 0) && (hub.results == 0) && (hub.events == 0));
      break;
   }
   return 0;
}
