// A control-point gateway for tests that records every call it receives (name and the arguments that identify
// it) and answers with values the test chooses.
#ifndef TESTS_SUPPORT_RECORDINGCONTROLPOINTGATEWAY_H
#define TESTS_SUPPORT_RECORDINGCONTROLPOINTGATEWAY_H

#include <string>
#include <vector>

#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"

namespace qorvcommon_test
{

using namespace corvid;
using namespace qorvcommon;

// Stands in for a control-point gateway by logging each overridden call in order and answering
// from public fields. The overrides funnel into three private helpers: Add() just logs, AddS()
// logs and returns result, and AddQ() logs and returns a given bool. Nothing is forwarded to
// subscribers and no registration table is kept, so whether a subscriber is registered can be read
// only from the log, through Holds(). A test sets the answer fields before it runs the code under
// test and reads calls afterwards.
class RecordingControlPointGateway : public IControlPointValueUpdateGateway
{
public:
   // The pointers identify arguments and do not keep them alive, so a test should compare them and
   // not follow them after the call.
   struct Call
   {
      std::string name;
      const void* first = nullptr;  // the first pointer-like argument (set, message, subscriber or tag text)
      const void* second = nullptr; // the second one, if any
      std::string text;             // a string argument, a batch name or a flag rendering
   };

   // The counter belongs to the test and must outlive the gateway, because the destructor writes
   // to it. With the default null nothing is counted.
   explicit RecordingControlPointGateway(int* destroyedCounter = nullptr) : _destroyedCounter(destroyedCounter) {}
   ~RecordingControlPointGateway() override
   {
      if (_destroyedCounter) ++*_destroyedCounter;
   }

   mutable std::vector<Call> calls; // queries record too
   // Shared by all the overrides that return a status_t, so setting an error makes each of them
   // report it, while the calls are still logged.
   status_t result = B_NO_ERROR;
   bool connected = true;
   bool fromLocal = true;
   bool timeDependent = true;
   // A fixed answer for IsRegisteredSubscriber(); RegisterSubscriber() and UnregisterSubscriber()
   // do not touch it.
   bool registered = true;
   bool accessAllowed = true;
   int64 systemTime = 123456789;
   // GetSubscribedLocalValue() hands out the address of this member, so a later change is visible
   // through pointers returned earlier, and those pointers end with the gateway.
   ControlPointValue heldValue;

   std::vector<std::string> Names() const
   {
      std::vector<std::string> ret;
      for (const Call& c : calls) ret.push_back(c.name);
      return ret;
   }

   // The name is a const char*, so this picks the Add() overload that accepts null and logs
   // "(null)".
   void BeginGatewayOperationBatch(const char* n) override { Add("BeginGatewayOperationBatch", nullptr, nullptr, n); }
   void EndGatewayOperationBatch(const char* n) override { Add("EndGatewayOperationBatch", nullptr, nullptr, n); }
   status_t SendMessageToGateway(const MessageRef& msg, IUpdateGatewaySubscriber* s) override
   {
      return AddS("SendMessageToGateway", msg(), s);
   }
   void BeginGatewayMessageReceivedBatch() override
   {
      // The base's own batch handling encloses the two log entries: it runs first here and last in
      // EndGatewayMessageReceivedBatch().
      IControlPointValueUpdateGateway::BeginGatewayMessageReceivedBatch();
      Add("BeginGatewayMessageReceivedBatch");
   }
   void EndGatewayMessageReceivedBatch() override
   {
      Add("EndGatewayMessageReceivedBatch");
      IControlPointValueUpdateGateway::EndGatewayMessageReceivedBatch();
   }
   void GatewayShutdown() override { Add("GatewayShutdown"); }
   bool IsConnected() const override { return AddQ("IsConnected", connected); }

   status_t AddMixerSubscription(const IControlPointAddressSet& a, IControlPointValueSubscriber* s) override
   {
      return AddS("AddMixerSubscription", &a, s);
   }
   status_t RemoveMixerSubscription(const IControlPointAddressSet& a, IControlPointValueSubscriber* s) override
   {
      return AddS("RemoveMixerSubscription", &a, s);
   }
   status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* s) override
   {
      // The subscriber is the sole pointer argument, so it is stored in first. In the calls that
      // also take an address set it is in second.
      return AddS("RemoveAllMixerSubscriptions", s, nullptr);
   }
   status_t SetControlPointValues(const IControlPointAddressSet& a, const IControlPointValueSet& v,
                                  IControlPointValueSubscriber* s, MixerFlags f) override
   {
      (void)v;
      // The values are not logged; a test can tell which address set, subscriber and flags were
      // used, but not what was written.
      return AddS("SetControlPointValues", &a, s, f.ToHexString().Cstr());
   }
   status_t AddControlPointValues(const IControlPointAddressSet& a, const IControlPointValueSet& d,
                                  const IControlPointValueSet* mn, const IControlPointValueSet* mx,
                                  IControlPointValueSubscriber* s) override
   {
      (void)d;
      (void)mn;
      (void)mx;
      // Neither the deltas nor the two limit sets leave a trace in the log, and text stays empty.
      return AddS("AddControlPointValues", &a, s);
   }
   status_t RequestControlPointValues(const String& tag, const Ref<IControlPointAddressSet>& a, MixerFlags f,
                                      IControlPointValueSubscriber* s) override
   {
      // Tag and flags are joined by a slash: tag "t" gives "t/" followed by the hex text of the
      // flags.
      return AddS("RequestControlPointValues", a(), s, std::string(tag.Cstr()) + "/" + f.ToHexString().Cstr());
   }
   status_t CancelControlPointValuesRequest(const String& tag, IControlPointValueSubscriber* s) override
   {
      return AddS("CancelControlPointValuesRequest", s, nullptr, tag.Cstr());
   }
   status_t CopyControlPointValues(const Ref<IControlPointAddressSet>& src,
                                   const Ref<IControlPointAddressSet>& dst) override
   {
      // Here second holds the destination set and not a subscriber.
      return AddS("CopyControlPointValues", src(), dst());
   }
   status_t SendTriggerEvent(const String& e) override { return AddS("SendTriggerEvent", nullptr, nullptr, e.Cstr()); }
   status_t AddEventSubscription(const String& e, IControlPointValueSubscriber* s) override
   {
      return AddS("AddEventSubscription", s, nullptr, e.Cstr());
   }
   status_t RemoveEventSubscription(const String& e, IControlPointValueSubscriber* s) override
   {
      return AddS("RemoveEventSubscription", s, nullptr, e.Cstr());
   }
   status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* s) override
   {
      return AddS("RemoveAllEventSubscriptions", s, nullptr);
   }
   void ControlPointsUpdated(const IControlPointAddressSet& a, const IControlPointValueSet& v) override
   {
      // Both entries are addresses of the caller's objects, so a test can check that the same sets
      // were passed through, not copies.
      Add("ControlPointsUpdated", &a, &v);
   }
   void EventsOccurred(const MessageRef& e) override { Add("EventsOccurred", e()); }
   bool IsUpdateFromLocal() const override { return AddQ("IsUpdateFromLocal", fromLocal); }
   void ControlPointValuesRequestReturned(const String& tag, const Ref<IControlPointAddressSet>& a,
                                          const Ref<IControlPointValueSet>& v) override
   {
      Add("ControlPointValuesRequestReturned", a(), v(), tag.Cstr());
   }
   const ControlPointValue* GetSubscribedLocalValue(const ControlPointAddress& a) const override
   {
      // The same held value is returned for any address, and the result is not null; the address
      // asked for is in the log.
      Add("GetSubscribedLocalValue", &a);
      return &heldValue;
   }
   bool IsSubscribedLocalValueTimeDependentAtTime(const ControlPointAddress& a, int64 t) const override
   {
      // The time is logged in decimal, so a query at time 500 has the text "500".
      Add("IsSubscribedLocalValueTimeDependentAtTime", &a, nullptr, std::to_string(t));
      return timeDependent;
   }
   bool IsRegisteredSubscriber(const IControlPointValueSubscriber* s) const override
   {
      Add("IsRegisteredSubscriber", s);
      return registered;
   }
   void GatewayDisconnected() override { Add("GatewayDisconnected"); }
   void GatewayConnected() override { Add("GatewayConnected"); }
   int64 GetSystemTime() const override
   {
      Add("GetSystemTime");
      return systemTime;
   }
   void RegisterSubscriber(IControlPointValueSubscriber* s, bool wants) override
   {
      // The text shows the wants argument as "true" or "false". Registering twice makes two
      // entries.
      Add("RegisterSubscriber", s, nullptr, wants ? "true" : "false");
   }
   void UnregisterSubscriber(IControlPointValueSubscriber* s) override { Add("UnregisterSubscriber", s); }
   bool IsAccessAllowed(int32 kind, const ControlPointAddress* a) const override
   {
      // The kind is logged as a number, for instance "2" for kind 2, and a null address is
      // recorded as null.
      Add("IsAccessAllowed", a, nullptr, std::to_string(kind));
      return accessAllowed;
   }

   /** Whether this gateway was told to register (and not since to unregister) the subscriber. */
   bool Holds(const void* s) const
   {
      // Walks the log from the start and lets the last registration entry for this pointer decide,
      // so register followed by unregister gives false. Clearing calls also forgets the
      // registrations.
      bool held = false;
      for (const Call& c : calls)
      {
         if (c.first != s) continue;
         if (c.name == "RegisterSubscriber") held = true;
         if (c.name == "UnregisterSubscriber") held = false;
      }
      return held;
   }

private:
   void Add(const char* name, const void* a = nullptr, const void* b = nullptr, const std::string& t = "") const
   {
      calls.push_back({name, a, b, t});
   }
   // Overload resolution prefers this one for a const char* text. Without it a null text would be
   // converted to std::string, which is undefined.
   void Add(const char* name, const void* a, const void* b, const char* t) const
   {
      Add(name, a, b, std::string(t ? t : "(null)"));
   }
   // The text is a std::string here, so callers must not pass a null character pointer.
   status_t AddS(const char* name, const void* a, const void* b, const std::string& t = "")
   {
      Add(name, a, b, t);
      return result;
   }
   // The answer is passed by value and read before logging, so the entry has no influence on it.
   bool AddQ(const char* name, bool answer) const
   {
      Add(name);
      return answer;
   }

   int* _destroyedCounter;
};

} // namespace qorvcommon_test

#endif
