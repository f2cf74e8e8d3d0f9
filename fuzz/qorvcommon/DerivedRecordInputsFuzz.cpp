// Drives a hub that serves derived addresses with arbitrary scripts: values, time bases and fades arriving on
// their inputs, client sets, clock readings, pulses and the local clock moving (DerivedRecordInputs.h). Nothing
// may crash or leak, and once every subscription is gone the hub holds no record and counts no clock user.
#include <cstring>

#include "DerivedRecordInputs.h"
#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/derived/DerivedRecordCatalogue.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/ListValueSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;
using namespace derived_fuzz;

namespace
{

class ScriptedHub : public BasicControlPointValueUpdateGateway
{
public:
   explicit ScriptedHub(const Ref<IControlPointValueUpdateGateway>& proxy)
       : BasicControlPointValueUpdateGateway(nullptr, proxy, nullptr)
   {
   }
   uint64 now = 1000000;

protected:
   uint64 GetLocalRunTime() const override { return now; }
};

/** Reads every value it hears, so that a damaged one shows. */
class Reader : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress& a, const ControlPointValue& v) override
   {
      (void)a.ToString();
      (void)v.ToString(true);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static const std::vector<ControlPointAddress> derived = DerivedAddresses();
   static const std::vector<ControlPointAddress> inputs = InputAddresses();
   static const bool registered = (RegisterDerivedCallbackRecordMakers(), true);
   (void)registered;

   Ref<IControlPointValueUpdateGateway> upstream(newnothrow ProxyControlPointValueUpdateGateway(B_NO_ERROR));
   Ref<ScriptedHub> hub(newnothrow ScriptedHub(upstream));
   if ((upstream() == nullptr) || (hub() == nullptr)) return 0;
   hub()->GatewayConnected();
   Reader reader;
   reader.SetMixerGateway(hub(), true);
   std::vector<bool> subscribed(derived.size(), false);
   for (size_t i = 0; i < derived.size(); i++)
      subscribed[i] = hub()->AddMixerSubscription(SingleAddressSet(derived[i]), &reader).IsOK();

   size_t pos = 0;
   while (pos + 3 <= size)
   {
      const uint8 step = data[pos] % NUM_STEPS, target = data[pos + 1];
      const uint32 n = (data[pos + 2] <= size - pos - 3) ? data[pos + 2] : static_cast<uint32>(size - pos - 3);
      const uint8* p = data + pos + 3;
      pos += 3 + n;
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

   for (size_t i = 0; i < derived.size(); i++)
      if (subscribed[i]) (void)hub()->RemoveMixerSubscription(SingleAddressSet(derived[i]), &reader);
   FUZZ_CHECK(hub()->GetNumCallbackRecords() == 0);
   FUZZ_CHECK(hub()->GetNumTimeBasedCallbackRecords() == 0);
   reader.SetMixerGateway(nullptr, false);
   hub()->GatewayShutdown();
   return 0;
}
