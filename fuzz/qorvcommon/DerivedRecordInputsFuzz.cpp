// Drives a hub that serves derived addresses with arbitrary scripts: values, time bases and fades arriving on
// their inputs, client sets, clock readings, pulses and the local clock moving (DerivedRecordInputs.h). Nothing
// may crash or leak, and once every subscription is gone the hub holds no record, counts no clock user and leaves
// nothing registered with the automation gateway.
//
// Each input gets a hub, gateways and records of its own. A record's state (inputs re-pointed by values, fades, the
// time base's history, the watchers the hub shares between records, the plain records of the inputs holding the
// values received, the order of the subscribers of an input that records share) has no reset that returns it to
// its just-built state: the records' ResetCallback (a pooled record's release) forgets values and subscribers,
// and setting one up again subscribes its inputs through the hub, which is what building it costs. Records kept
// from one input to the next without such a reset tie an input to those before it (the replay check below fails
// on the first seed when the hub and its records are kept). Most records already come from the library's pools, so
// building them per input costs no fresh allocation of the records themselves. What carries no state of an input is
// kept for the process: the address lists, the record makers and the library's catalogues. That no input depends
// on those before it is checked: one input in REPLAY_ONE_IN (every input with DERIVED_FUZZ_REPLAY_ALL=1 in the
// environment) runs twice, and both runs must hear the same values in the same order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DerivedRecordInputs.h"
#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/derived/DerivedRecordCatalogue.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;
using namespace derived_fuzz;

namespace
{

/** An automation gateway that keeps its subscribers, so that a script can send them node updates. */
class NodeGateway : public IAutomationUpdateGateway
{
public:
   std::vector<IAutomationSubscriber*> subscribers;

   void SendNode(const MessageRef& node)
   {
      const std::vector<IAutomationSubscriber*> copy = subscribers;
      for (IAutomationSubscriber* s : copy)
         if (IsRegisteredSubscriber(s)) s->AutomationEntryUpdated("node", node);
   }

   status_t AddAutomationSubscription(const String&, const ConstRef<QueryFilter>&, IAutomationSubscriber*,
                                      bool) override
   {
      return B_NO_ERROR;
   }
   status_t RemoveAutomationSubscription(const String&, const ConstRef<QueryFilter>&, IAutomationSubscriber*) override
   {
      return B_NO_ERROR;
   }
   status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber*) override { return B_NO_ERROR; }
   status_t RequestAutomationNodeValues(const String&, const ConstRef<QueryFilter>&) override { return B_NO_ERROR; }
   status_t RequestAutomationNodeSubtrees(const Queue<String>&, const Queue<ConstRef<QueryFilter>>&, const String&,
                                          uint32, IAutomationSubscriber*) override
   {
      return B_NO_ERROR;
   }
   status_t CancelAutomationNodeSubtreesRequest(const String&, IAutomationSubscriber*) override { return B_NO_ERROR; }
   status_t UploadAutomationNodeValues(const String&, const MessageRef&) override { return B_NO_ERROR; }
   status_t UploadAutomationNodeValue(const String&, const MessageRef&, IAutomationSubscriber*, AutomationUploadFlags,
                                      const char*, const char*) override
   {
      return B_NO_ERROR;
   }
   status_t RemoveAutomationNodes(const String&, const ConstRef<QueryFilter>&) override { return B_NO_ERROR; }
   status_t UpdateLastInsertedNodes(const MessageRef&) override { return B_NO_ERROR; }
   status_t MoveIndexEntry(const String&, const char*) override { return B_NO_ERROR; }
   status_t PingServer(const String&, bool, IAutomationSubscriber*) override { return B_NO_ERROR; }
   status_t SetSubscriberStatusSubscriptionString(const String&, IAutomationSubscriber*) override { return B_NO_ERROR; }
   uint32 GetUpdateBatchAutomationAddsCounter() const override { return 0; }
   bool IsRegisteredSubscriber(const IAutomationSubscriber* s) const override
   {
      for (const IAutomationSubscriber* t : subscribers)
         if (t == s) return true;
      return false;
   }
   void RegisterSubscriber(IAutomationSubscriber* s) override
   {
      if (!IsRegisteredSubscriber(s)) subscribers.push_back(s);
   }
   void UnregisterSubscriber(IAutomationSubscriber* s) override { std::erase(subscribers, s); }
   void BeginGatewayOperationBatch(const char*) override {}
   void EndGatewayOperationBatch(const char*) override {}
   status_t SendMessageToGateway(const MessageRef&, IUpdateGatewaySubscriber*) override { return B_NO_ERROR; }
   void GatewayShutdown() override {}
   bool IsConnected() const override { return true; }
};

/** The upstream side: remembers the tags of the value requests it is asked, so a script can answer them. */
class Upstream : public ProxyControlPointValueUpdateGateway
{
public:
   Upstream() : ProxyControlPointValueUpdateGateway(B_NO_ERROR) {}
   std::vector<String> tags;

   status_t RequestControlPointValues(const String& tag, const Ref<IControlPointAddressSet>&, MixerFlags,
                                      IControlPointValueSubscriber*) override
   {
      if (tags.size() < 64) tags.push_back(tag);
      return B_NO_ERROR;
   }
};

class ScriptedHub : public BasicControlPointValueUpdateGateway
{
public:
   ScriptedHub(const Ref<IControlPointValueUpdateGateway>& proxy, IAutomationUpdateGateway* automation)
       : BasicControlPointValueUpdateGateway(nullptr, proxy, automation)
   {
   }
   uint64 now = 1000000;

protected:
   uint64 GetLocalRunTime() const override { return now; }
};

/** Reads every value it hears, so that a damaged one shows; with a log, writes each down in order. */
class Reader : public IControlPointValueSubscriber
{
public:
   std::string* log = nullptr;

   void ControlPointValueUpdated(const ControlPointAddress& a, const ControlPointValue& v) override
   {
      const String address = a.ToString();
      const String value = v.ToString(true);
      if (log == nullptr) return;
      log->append(address.Cstr()).append("=").append(value.Cstr());
      log->append(" @").append(std::to_string(v.GetTimeStamp())).append("\n");
   }
};

ControlPointValue ValueFrom(const uint8* p, uint32 n)
{
   ControlPointValue v;
   if (v.Unflatten(p, n).IsError())
   {
      // Bytes that are no flat value still make a number.
      int64 i = 0;
      memcpy(&i, p, (n < sizeof(i)) ? n : sizeof(i));
      v.SetValueInt64(i);
   }
   return v;
}

/** What lives as long as the process: nothing in it keeps state of an input past the input's end. */
struct Process
{
   const std::vector<ControlPointAddress> derived = DerivedAddresses();
   const std::vector<ControlPointAddress> inputs = InputAddresses();
   const bool replayAll = (getenv("DERIVED_FUZZ_REPLAY_ALL") != nullptr);

   Process() { RegisterDerivedCallbackRecordMakers(); }

   /** Builds the hub and its records, runs the script and takes everything down again; with a log, writes down
    *  what the reader heard. */
   void Run(const uint8_t* data, size_t size, std::string* log)
   {
      Upstream* upstreamGateway = newnothrow Upstream;
      Ref<IControlPointValueUpdateGateway> upstream(upstreamGateway);
      NodeGateway automation;
      Ref<ScriptedHub> hub(newnothrow ScriptedHub(upstream, &automation));
      if ((upstream() == nullptr) || (hub() == nullptr)) return;
      hub()->GatewayConnected();
      Reader reader;
      reader.log = log;
      reader.SetMixerGateway(hub(), true);
      std::vector<bool> subscribed(derived.size(), false);
      // One operation batch: the hub sends its upstream subscriptions once, not once per record.
      hub()->BeginGatewayOperationBatch(nullptr);
      for (size_t i = 0; i < derived.size(); i++)
         subscribed[i] = hub()->AddMixerSubscription(SingleAddressSet(derived[i]), &reader).IsOK();
      hub()->EndGatewayOperationBatch(nullptr);

      size_t pos = 0;
      while (pos + 3 <= size)
      {
         const uint8 step = data[pos] % NUM_STEPS, target = data[pos + 1];
         size_t stated = data[pos + 2];
         pos += 3;
         if ((stated == LONG_PAYLOAD) && (size - pos >= 4))
         {
            stated = LoadLittleEndian<uint32>(data + pos);
            pos += 4;
         }
         const uint32 n = static_cast<uint32>(std::min(stated, size - pos));
         const uint8* p = data + pos;
         pos += n;
         const ControlPointAddress& in = inputs[target % inputs.size()];
         const size_t d = target % derived.size();

         ControlPointValue v;
         switch (step)
         {
         case STEP_RECEIVE_VALUE:
            v = ValueFrom(p, n);
            break;
         case STEP_RECEIVE_TIME_BASE:
         {
            TrajectoryPlaybackTimeBase tb;
            uint8 flat[TrajectoryPlaybackTimeBase::FLAT_SIZE] = {0};
            memcpy(flat, p, (n < sizeof(flat)) ? n : sizeof(flat));
            (void)tb.Unflatten(flat, sizeof(flat));
            v.SetValueTPTB(GetTrajectoryPlaybackTimeBaseFromPool(tb));
            break;
         }
         case STEP_RECEIVE_FADE:
         {
            Ref<ListValueSet> list(newnothrow ListValueSet);
            if (list() == nullptr) break;
            for (uint32 i = 0; i + 12 <= n; i += 12)
            {
               ControlPointValue item;
               float32 f;
               int64 t;
               memcpy(&t, p + i, 8);
               memcpy(&f, p + i + 8, 4);
               item.SetValueFloat(f);
               item.SetTimeStamp(t);
               (void)list()->GetValues().AddTail(item);
            }
            v.SetValueVList(list);
            break;
         }
         case STEP_SET_VALUE:
            (void)hub()->SetControlPointValues(SingleAddressSet(derived[d]), SingleValueSet(ValueFrom(p, n)), &reader,
                                               MixerFlags());
            continue;
         case STEP_ADVANCE_CLOCK:
         {
            uint32 us = 0;
            memcpy(&us, p, (n < 4) ? n : 4);
            hub()->now += us;
            continue;
         }
         case STEP_PULSE:
            hub()->LocalPulse();
            continue;
         case STEP_NODE_UPDATE:
         {
            MessageRef node = GetMessageFromPool(0);
            if ((node()) && (node()->Unflatten(p, n).IsError())) node.Reset();
            automation.SendNode(node);
            continue;
         }
         case STEP_POLL_ANSWER:
         {
            Ref<ListAddressSet> addresses(newnothrow ListAddressSet);
            Ref<ListValueSet> values(newnothrow ListValueSet);
            if ((addresses() == nullptr) || (values() == nullptr)) continue;
            if (n > 0)
            {
               (void)addresses()->GetAddresses().AddTail(derived[d]);
               (void)values()->GetValues().AddTail(ValueFrom(p, n));
            }
            const std::vector<String> tags = upstreamGateway->tags;
            upstreamGateway->tags.clear();
            for (const String& tag : tags)
               hub()->ControlPointValuesRequestReturned(tag, Ref<IControlPointAddressSet>(addresses),
                                                        Ref<IControlPointValueSet>(values));
            continue;
         }
         default:
            if (subscribed[d])
               subscribed[d] = hub()->RemoveMixerSubscription(SingleAddressSet(derived[d]), &reader).IsError();
            else
               subscribed[d] = hub()->AddMixerSubscription(SingleAddressSet(derived[d]), &reader).IsOK();
            continue;
         }
         hub()->BeginGatewayMessageReceivedBatch();
         hub()->ControlPointsUpdated(SingleAddressSet(in), SingleValueSet(v));
         hub()->EndGatewayMessageReceivedBatch();
      }

      hub()->BeginGatewayOperationBatch(nullptr);
      for (size_t i = 0; i < derived.size(); i++)
         if (subscribed[i]) (void)hub()->RemoveMixerSubscription(SingleAddressSet(derived[i]), &reader);
      hub()->EndGatewayOperationBatch(nullptr);
      FUZZ_CHECK(hub()->GetNumCallbackRecords() == 0);
      FUZZ_CHECK(hub()->GetNumTimeBasedCallbackRecords() == 0);
      reader.SetMixerGateway(nullptr, false);
      hub()->GatewayShutdown();
      hub.Reset();
      FUZZ_CHECK(automation.subscribers.empty()); // no watcher or record left registered
      if (log) log->append("requests ").append(std::to_string(upstreamGateway->tags.size()));
   }
};

/** One input in this many runs twice (chosen by its bytes, so that a kept input replays the same way). */
constexpr uint32 REPLAY_ONE_IN = 16;

uint32 HashOf(const uint8_t* data, size_t size)
{
   uint32 h = 2166136261u;
   for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 16777619u;
   return h;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
   corvid_fuzz::UsePlainSchedule(argc, argv);
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static Process process;
   if ((!process.replayAll) && (HashOf(data, size) % REPLAY_ONE_IN != 0))
   {
      process.Run(data, size, nullptr);
      return 0;
   }
   std::string first, second;
   process.Run(data, size, &first);
   process.Run(data, size, &second);
   FUZZ_CHECK(first == second); // the second run must not see anything the first one left
   return 0;
}
