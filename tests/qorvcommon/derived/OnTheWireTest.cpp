// What a client's sets of derived addresses become on the wire: a hub with its network gateway and a recording
// transmitter standing in for the link.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/gateways/CompleteControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "support/RecordingNetworkTransmitter.h"
#include "support/SetContentsTestSupport.h"

using namespace derived_test;

namespace
{

// The address of this variable goes to the gateway's constructor and to the three calls in SetUp,
// so all of them name the same connection. The value it holds is never read.
int Cookie; // its address is the connection's cookie

class OnTheWire : public ::testing::Test
{
protected:
   void SetUp() override
   {
      ASSERT_NE(gw(), nullptr);
      log.SetMixerGateway(gw(), false);
      // The connection is reported between the begin and end of a receive batch, as news from the
      // network, and before a test sets anything.
      gw()->BeginNetworkReceiveBatch(&Cookie);
      gw()->ConnectedToNetwork(&Cookie);
      gw()->EndNetworkReceiveBatch(&Cookie);
   }
   void TearDown() override
   {
      // The log leaves the gateway first, while the gateway is still running. As the last member
      // it is also destroyed before gw.
      log.SetMixerGateway(nullptr, false);
      gw()->GatewayShutdown();
   }

   /** Sets the value as a client does, lets the link poll, and returns every pair sent in 'qnt4' commands. */
   std::vector<std::pair<ControlPointAddress, ControlPointValue>> SetAndSend(const ControlPointAddress& a,
                                                                             const ControlPointValue& v)
   {
      // Clears what earlier steps left in the transmitter, such as the subscription made at the
      // start of a test, so the result holds the commands of this set alone.
      tx.Reset();
      EXPECT_TRUE(gw()->SetControlPointValues(SingleAddressSet(a), SingleValueSet(v), &log, MixerFlags()).IsOK());
      gw()->GeneratePendingData();
      std::vector<std::pair<ControlPointAddress, ControlPointValue>> ret;
      for (const MessageRef& m : tx.Delivered())
      {
         if (m()->what != CP_COMMAND_SET_VALUES) continue;
         const ConstAddressSetRef as = GetAddressSet(*m());
         const ConstValueSetRef vs = GetValueSet(*m());
         if ((as() == nullptr) || (vs() == nullptr)) continue;
         const std::vector<ControlPointAddress> addresses = set_test::Addresses(*as());
         const std::vector<ControlPointValue> values = set_test::Walk(*vs(), static_cast<uint32>(addresses.size()));
         // Addresses and values belong together by position. The loop ends with the shorter of the
         // two lists, so a command with fewer values than addresses yields just the complete
         // pairs.
         for (size_t i = 0; (i < addresses.size()) && (i < values.size()); i++)
            ret.emplace_back(addresses[i], values[i]);
      }
      return ret;
   }

   // Declared before gw because gw is built with a pointer to it. Members are destroyed in reverse
   // order, so the transmitter outlives the test's reference to the gateway.
   qorvcommon_test::RecordingNetworkTransmitter tx;
   Ref<CompleteControlPointValueUpdateGateway> gw{
       newnothrow CompleteControlPointValueUpdateGateway(nullptr, nullptr, &tx, &Cookie, 200)};
   ValueLog log;
};

} // namespace

TEST_F(OnTheWire, ACrossfadeSetTravelsAsItsCompanionOnly)
{
   const ControlPointAddress crossfade(tok::MatrixRow, tok::Trajectory, tok::Crossfade, 3);
   ASSERT_TRUE(gw()->AddMixerSubscription(SingleAddressSet(crossfade), &log).IsOK());
   const auto sent = SetAndSend(crossfade, F32(0.5f));
   // One pair in total is the point of the test: the companion below was sent, and the crossfade
   // address that the client set was not sent beside it.
   ASSERT_EQ(sent.size(), 1u);
   EXPECT_EQ(sent[0].first, ControlPointAddress(0x8034, 0x80AA, 0x8025, 0x801D, 3));
   EXPECT_EQ(sent[0].second, F32(0.5f));
}

TEST_F(OnTheWire, APositionSetTravelsAsAHeldTimeBaseOnly)
{
   // The client sets a plain point here, yet the value that arrives is a whole time base whose pt
   // field carries that point: (0.25, 0.5) prints as (0.250000,0.500000).
   const ControlPointAddress position(tok::MatrixRow, tok::Position, 3);
   ASSERT_TRUE(gw()->AddMixerSubscription(SingleAddressSet(position), &log).IsOK());
   const auto sent = SetAndSend(position, Pt(0.25f, 0.5f));
   ASSERT_EQ(sent.size(), 1u);
   EXPECT_EQ(sent[0].first, ControlPointAddress(0x80AA, 0x8025, 0x8034, 3));
   const TrajectoryPlaybackTimeBase* tb = sent[0].second.GetValueTPTB()();
   ASSERT_NE(tb, nullptr);
   const String expected = String("TPTB:  tid=-1 isMoving=0 isHeld=0 isOnTrajectory=0 idx=9223372036854775807 "
                                  "dur=9223372036854775807 cTime=%1 rate=1.000000 pt=(0.250000,0.500000) "
                                  "odB=-1000.000000")
                               .Arg(static_cast<uint64>(gw()->GetSystemTime()), "%llu");
   EXPECT_STREQ(tb->ToString().Cstr(), expected.Cstr());
}
