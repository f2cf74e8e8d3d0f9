// Helpers for the control-point hub's tests: an upstream gateway that records what it is asked with the contents
// of the sets (read while the call lasts), a subscriber that writes every callback into a shared journal, and
// short ways to make addresses, values and sets.
#ifndef TESTS_SUPPORT_HUBTESTSUPPORT_H
#define TESTS_SUPPORT_HUBTESTSUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/IMulticastMeteringGateway.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "support/SetContentsTestSupport.h"

namespace hub_test
{

using namespace corvid;
using namespace qorvcommon;

/** A plain address [1, n]: no address-info row, so the hub subscribes it upstream through the proxy. */
inline ControlPointAddress A(int n)
{
   return ControlPointAddress(1, n);
}

inline ControlPointValue I32(int32 v)
{
   ControlPointValue ret;
   ret.SetValueInt32(v);
   return ret;
}

inline ControlPointValue F32(float v)
{
   ControlPointValue ret;
   ret.SetValueFloat(v);
   return ret;
}

inline ListAddressSet Addrs(std::initializer_list<int> ns)
{
   ListAddressSet ret;
   for (int n : ns) (void)ret.GetAddresses().AddTail(A(n));
   return ret;
}

inline ListValueSet Vals(std::initializer_list<int32> vs)
{
   ListValueSet ret;
   for (int32 v : vs) (void)ret.GetValues().AddTail(I32(v));
   return ret;
}

/** Second tokens of the addresses, for compact comparisons of plain test addresses. */
inline std::vector<int> Indices(const std::vector<ControlPointAddress>& as)
{
   std::vector<int> ret;
   for (const ControlPointAddress& a : as) ret.push_back(a.GetToken(1));
   return ret;
}

/** An upstream gateway that answers commands with "result" and records them, with the sets' contents. */
class UpstreamRecorder : public ProxyControlPointValueUpdateGateway
{
public:
   struct Call
   {
      std::string name;
      std::vector<ControlPointAddress> addresses;
      std::vector<ControlPointValue> values;
      const void* subscriber = nullptr;
      std::string text;    // tag, event name or flag bits
      uint32 typeCode = 0; // of the address set
      uint32 flatSize = 0; // of the address set
   };

   UpstreamRecorder() : ProxyControlPointValueUpdateGateway(B_NO_ERROR) {}

   std::vector<Call> calls;
   status_t result = B_NO_ERROR;
   bool connected = true;
   int64 systemTime = 0;

   /** Calls whose name is the given one. */
   std::vector<Call> Named(const std::string& name) const
   {
      std::vector<Call> ret;
      for (const Call& c : calls)
         if (c.name == name) ret.push_back(c);
      return ret;
   }
   std::vector<std::string> Names() const
   {
      std::vector<std::string> ret;
      for (const Call& c : calls) ret.push_back(c.name);
      return ret;
   }
   /** Names of the subscription commands only (adds, removes, remove-alls), in order. */
   std::vector<std::string> SubscriptionNames() const
   {
      std::vector<std::string> ret;
      for (const Call& c : calls)
         if (c.name.find("MixerSubscription") != std::string::npos) ret.push_back(c.name);
      return ret;
   }

   bool IsConnected() const override { return connected; }
   int64 GetSystemTime() const override { return systemTime; }
   void BeginGatewayOperationBatch(const char*) override { calls.push_back({"Begin", {}, {}, nullptr, "", 0, 0}); }
   void EndGatewayOperationBatch(const char*) override { calls.push_back({"End", {}, {}, nullptr, "", 0, 0}); }

   status_t AddMixerSubscription(const IControlPointAddressSet& a, IControlPointValueSubscriber* s) override
   {
      return Record("AddMixerSubscription", &a, nullptr, s, "");
   }
   status_t RemoveMixerSubscription(const IControlPointAddressSet& a, IControlPointValueSubscriber* s) override
   {
      return Record("RemoveMixerSubscription", &a, nullptr, s, "");
   }
   status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* s) override
   {
      return Record("RemoveAllMixerSubscriptions", nullptr, nullptr, s, "");
   }
   status_t SetControlPointValues(const IControlPointAddressSet& a, const IControlPointValueSet& v,
                                  IControlPointValueSubscriber* s, MixerFlags f) override
   {
      return Record("SetControlPointValues", &a, &v, s, f.ToHexString().Cstr());
   }
   status_t AddControlPointValues(const IControlPointAddressSet& a, const IControlPointValueSet& d,
                                  const IControlPointValueSet*, const IControlPointValueSet*,
                                  IControlPointValueSubscriber* s) override
   {
      return Record("AddControlPointValues", &a, &d, s, "");
   }
   status_t RequestControlPointValues(const String& tag, const Ref<IControlPointAddressSet>& a, MixerFlags f,
                                      IControlPointValueSubscriber* s) override
   {
      (void)f;
      return Record("RequestControlPointValues", a(), nullptr, s, tag.Cstr());
   }
   status_t CancelControlPointValuesRequest(const String& tag, IControlPointValueSubscriber* s) override
   {
      return Record("CancelControlPointValuesRequest", nullptr, nullptr, s, tag.Cstr());
   }
   status_t CopyControlPointValues(const Ref<IControlPointAddressSet>& src,
                                   const Ref<IControlPointAddressSet>& dst) override
   {
      Call c{"CopyControlPointValues",
             src() ? set_test::Addresses(*src()) : std::vector<ControlPointAddress>(),
             {},
             nullptr,
             "",
             0,
             0};
      if (dst())
         for (const ControlPointAddress& d : set_test::Addresses(*dst())) c.values.push_back(AddressValue(d));
      calls.push_back(c);
      return result;
   }
   status_t AddEventSubscription(const String& e, IControlPointValueSubscriber* s) override
   {
      return Record("AddEventSubscription", nullptr, nullptr, s, e.Cstr());
   }
   status_t RemoveEventSubscription(const String& e, IControlPointValueSubscriber* s) override
   {
      return Record("RemoveEventSubscription", nullptr, nullptr, s, e.Cstr());
   }

   static ControlPointValue AddressValue(const ControlPointAddress& a)
   {
      ControlPointValue v;
      v.SetValueAddress(a);
      return v;
   }

private:
   status_t Record(const char* name, const IControlPointAddressSet* a, const IControlPointValueSet* v, const void* s,
                   const std::string& text)
   {
      Call c{name, {}, {}, s, text, 0, 0};
      if (a)
      {
         c.addresses = set_test::Addresses(*a);
         c.typeCode = a->TypeCode();
         c.flatSize = a->FlattenedSize();
      }
      if (v) c.values = set_test::Walk(*v, a ? static_cast<uint32>(c.addresses.size()) : 1000);
      calls.push_back(c);
      return result;
   }
};

/** A subscriber that writes each callback into a journal shared by the test's subscribers, e.g. "s1 A2=7",
 *  "s1 done", "s1 state 0", "s1 result t null", "s1 event go". Hooks let a test act from inside a callback. */
class JournalSubscriber : public IControlPointValueSubscriber
{
public:
   JournalSubscriber(std::string name, std::vector<std::string>& journal) : _name(std::move(name)), _journal(journal) {}

   std::function<void(const ControlPointAddress&, const ControlPointValue&)> onUpdate;
   std::function<void()> onEvent;
   std::vector<bool> localFlags; // IsUpdateFromLocal() of the gateway, at each update
   std::vector<bool> connectedFlags;
   std::vector<std::pair<std::vector<ControlPointAddress>, std::vector<ControlPointValue>>> results;

   void ControlPointValueUpdated(const ControlPointAddress& a, const ControlPointValue& v) override
   {
      std::string text = _name + " A" + std::to_string(a.GetToken(1)) + "=";
      if (v.GetValueType() == VALUE_TYPE_UNSET)
         text += "unset";
      else if (v.GetValueType() == VALUE_TYPE_INT32)
         text += std::to_string(v.GetValueInt32());
      else
         text += "?";
      _journal.push_back(text);
      localFlags.push_back(GetMixerGateway()->IsUpdateFromLocal());
      if (onUpdate) onUpdate(a, v);
   }
   void ControlPointValueUpdateBatchCompleted() override { _journal.push_back(_name + " done"); }
   void ControlPointValuesRequestResultsReturned(const String& tag, const Ref<IControlPointAddressSet>& a,
                                                 const Ref<IControlPointValueSet>& v) override
   {
      _journal.push_back(_name + " result " + tag.Cstr() + ((a() && v()) ? "" : " null"));
      std::vector<ControlPointAddress> as = a() ? set_test::Addresses(*a()) : std::vector<ControlPointAddress>();
      const uint32 n = static_cast<uint32>(as.size());
      results.push_back({as, v() ? set_test::Walk(*v(), n) : std::vector<ControlPointValue>()});
   }
   void MixerGatewayConnectionStateChanged() override
   {
      const bool c = GetMixerGateway()->IsConnected();
      connectedFlags.push_back(c);
      _journal.push_back(_name + " state " + (c ? "1" : "0"));
   }
   void EventOccurred(const String& name) override
   {
      _journal.push_back(_name + " event " + name.Cstr());
      if (onEvent) onEvent();
   }

private:
   std::string _name;
   std::vector<std::string>& _journal;
};

/** A metering gateway stand-in: records like the upstream recorder and answers the metering questions. */
class MeteringRecorder : public UpstreamRecorder, public IMulticastMeteringGateway
{
public:
   bool validTarget = true;
   bool panicked = false;
   uint64 lastClockPacket = 0;
   int64 clock = INT64_MAX;
   std::vector<std::pair<const void*, bool>> fastClockCalls;

   int64 GetSystemTime() const override { return clock; }
   bool HasValidMeterTarget() const override { return validTarget; }
   uint64 GetLastClockPacketReceiveTime() const override { return lastClockPacket; }
   bool IsPanicked() const override { return panicked; }
   void SetSubscriberWantsFastSystemClockUpdates(IControlPointValueSubscriber* s, bool wants) override
   {
      fastClockCalls.push_back({s, wants});
   }
};

/** A hub whose local clock a test sets, and whose received-batch generation it can place. */
class TestHub : public BasicControlPointValueUpdateGateway
{
public:
   TestHub(const Ref<IControlPointValueUpdateGateway>& proxy, IAutomationUpdateGateway* automation = nullptr)
       : BasicControlPointValueUpdateGateway(nullptr, proxy, automation)
   {
   }
   uint64 now = 1000000000;
   using BasicControlPointValueUpdateGateway::SetUDPMulticastDisabled;
   using IUpdateGateway::SetReceivedBatchGeneration;

protected:
   uint64 GetLocalRunTime() const override { return now; }
};

/** A connected hub over an upstream recorder; the recorder's calls are cleared once the hub is up. */
class HubFixture : public ::testing::Test
{
protected:
   void SetUp() override
   {
      hub()->GatewayConnected();
      up()->calls.clear();
   }
   void TearDown() override { hub()->GatewayShutdown(); }

   /** Sends one received batch of updates, as the network gateway does. */
   void Receive(std::initializer_list<std::pair<int, int32>> updates)
   {
      hub()->BeginGatewayMessageReceivedBatch();
      for (const auto& u : updates) hub()->ControlPointsUpdated(Addrs({u.first}), Vals({u.second}));
      hub()->EndGatewayMessageReceivedBatch();
   }

   Ref<UpstreamRecorder> up{newnothrow UpstreamRecorder};
   Ref<TestHub> hub{newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(up))};
   std::vector<std::string> journal;
};

} // namespace hub_test

#endif
