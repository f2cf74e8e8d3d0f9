// The base of records computed from other control points, on a gateway that records what it is asked: an input
// re-pointed at its own address, two inputs on one address, and what a reset leaves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/derived/DerivedFromInputsCallbackRecord.h"

using namespace derived_test;

namespace
{

struct SumOfInputsTag
{
};

/** The sum of its three inputs read as int32 (0 when empty); notes the index of every input hook call. */
class SumOfInputsRecord : public DerivedFromInputsCallbackRecord<BitChord<3, SumOfInputsTag>>
{
public:
   std::vector<uint32> changed;

   ControlPointValue CalculateSyntheticValue() const override
   {
      int32 sum = 0;
      for (uint32 i = 0; i < NUM_INPUTS; i++) sum += GetInputValue(i).GetValueInt32(0);
      return I32(sum);
   }
   void FunctionInputControlPointValueChanged(uint32 index, const ControlPointValue&) override
   {
      changed.push_back(index);
   }
};

class InputsRecord : public ::testing::Test
{
protected:
   void SetUp() override { rec()->SetMixerGateway(gateway(), true); }
   void TearDown() override { rec()->ResetCallback(); }

   /** The record's subscription calls on its gateway, "+n" for an add of A(n), "-n" for a removal. */
   std::vector<std::string> Subscriptions() const
   {
      std::vector<std::string> ret;
      for (const auto& c : gateway()->calls)
      {
         if (c.subscriber != static_cast<IControlPointValueSubscriber*>(rec())) continue;
         const char* sign = (c.name == "AddMixerSubscription") ? "+" : (c.name == "RemoveMixerSubscription") ? "-" : "";
         if (*sign == '\0') continue;
         for (const ControlPointAddress& a : c.addresses) ret.push_back(sign + std::to_string(a.GetToken(1)));
      }
      return ret;
   }
   /** A delivery of A(n), as the gateway makes it, then the end of its batch. */
   void Deliver(int n, int32 v)
   {
      rec()->ControlPointValueUpdated(A(n), I32(v));
      rec()->ControlPointValueUpdateBatchCompleted();
   }
   void PointInput(uint32 index, int n) { rec()->ChangeFunctionInputAddress(index, A(n)); }

   Ref<UpstreamRecorder> gateway{newnothrow UpstreamRecorder};
   Ref<SumOfInputsRecord> rec{newnothrow SumOfInputsRecord};
};

} // namespace

TEST_F(InputsRecord, AnInputPointedAtItsOwnAddressKeepsItsValueAndSubscription)
{
   PointInput(0, 1);
   PointInput(1, 2);
   Deliver(1, 5);
   gateway()->calls.clear();

   PointInput(0, 1);                                                // an equal address
   rec()->ChangeFunctionInputAddress(0, rec()->GetInputAddress(0)); // the stored address itself
   EXPECT_TRUE(Subscriptions().empty());
   EXPECT_EQ(rec()->GetInputValue(0), I32(5));
   EXPECT_TRUE(rec()->GetReceivedInputs().IsBitSet(0));

   Deliver(2, 1); // the last input: live at once
   EXPECT_EQ(rec()->GetValue(), I32(6));
}

TEST_F(InputsRecord, TwoInputsOnOneAddressBothTakeEachDelivery)
{
   PointInput(0, 1);
   PointInput(1, 1);
   PointInput(2, 2);
   EXPECT_EQ(Subscriptions(), std::vector<std::string>({"+1", "+1", "+2"})); // counted per input by the gateway

   Deliver(1, 5);
   EXPECT_EQ(rec()->GetInputValue(0), I32(5));
   EXPECT_EQ(rec()->GetInputValue(1), I32(5));
   EXPECT_EQ(rec()->changed, std::vector<uint32>({0, 1}));
   EXPECT_FALSE(rec()->IsSynthesisEnabled()); // input 2 has not delivered
   Deliver(2, 1);
   EXPECT_EQ(rec()->GetValue(), I32(11));

   // Input 1 moves on: one of the two subscriptions goes, input 0 keeps its value and keeps hearing A(1).
   gateway()->calls.clear();
   PointInput(1, 3);
   EXPECT_EQ(Subscriptions(), std::vector<std::string>({"-1", "+3"}));
   EXPECT_EQ(rec()->GetInputValue(1), ControlPointValue());
   EXPECT_FALSE(rec()->IsSynthesisEnabled());
   Deliver(1, 7);
   EXPECT_EQ(rec()->GetInputValue(0), I32(7));
   EXPECT_EQ(rec()->GetInputValue(1), ControlPointValue());
   EXPECT_EQ(rec()->GetValue(), I32(11)); // still waiting for A(3)
   Deliver(3, 2);
   EXPECT_EQ(rec()->GetValue(), I32(10));
}

TEST_F(InputsRecord, AfterAResetNoInputIsPointedOrAwaited)
{
   PointInput(0, 1);
   PointInput(1, 2);
   Deliver(1, 5);
   EXPECT_FALSE(rec()->IsSynthesisEnabled());
   gateway()->calls.clear();

   rec()->ResetCallback();
   EXPECT_TRUE(Subscriptions().empty()); // leaving the gateway ends them all at once
   for (uint32 i = 0; i < SumOfInputsRecord::NUM_INPUTS; i++)
   {
      EXPECT_EQ(rec()->GetInputAddress(i), ControlPointAddress()) << i;
      EXPECT_EQ(rec()->GetInputValue(i), ControlPointValue()) << i;
   }
   EXPECT_FALSE(rec()->GetReceivedInputs().HasAnyBitsSet());
   EXPECT_FALSE(rec()->GetSubscribedInputs().HasAnyBitsSet());
   EXPECT_TRUE(rec()->IsSynthesisEnabled());
   rec()->ControlPointValueUpdated(A(1), I32(9)); // the old address is nobody's input now
   EXPECT_EQ(rec()->GetInputValue(0), ControlPointValue());

   // Used again, the record subscribes its old address afresh.
   rec()->SetMixerGateway(gateway(), true);
   PointInput(0, 1);
   EXPECT_EQ(Subscriptions(), std::vector<std::string>({"+1"}));
   EXPECT_FALSE(rec()->IsSynthesisEnabled());
}
