// The small derived records: the channel under test, one coordinate of a point, the metering panic, address
// info, a matrix row's trajectory or map name, the normalized wrapper, the map status and a deck track's gain.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/derived/FadingValueCallbackRecord.h"
#include "qorvcommon/derived/PointDetailCallbackRecord.h"
#include "qorvcommon/derived/RBEnvelopeCallbackRecord.h"
#include "qorvcommon/derived/TestIndexCallbackRecord.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/util/CoreUtilityFunctions.h"
#include "qorvcommon/watchers/ReelbankDeckWatcher.h"

using namespace derived_test;

namespace
{

using SmallRecords = DerivedFixture;

} // namespace

// The result is the zero-based channel found in the list at the offset, or -1 when there is none.
// The inputs are fed as separate addresses, and the record combines them.
TEST_F(SmallRecords, TheChannelUnderTestIsTheListEntryAtTheOffset)
{
   const ControlPointAddress own(tok::Output, tok::Channel, tok::Test, tok::Active, tok::Index);
   const ControlPointAddress status(tok::Output, tok::Channel, tok::Test, tok::Status);
   const ControlPointAddress offset(tok::Output, tok::Channel, tok::Test, tok::Active, tok::Offset);
   const ControlPointAddress channels(tok::Output, tok::Channel, tok::Test, tok::Channel, tok::Set);
   Subscribe(own);
   const struct
   {
      // The token delivered as the type under test. It has to match the Output in the record's own
      // address: the row with Input gives -1 although its other inputs are good.
      int16 type;
      int32 status, offset;
      const char* channels;
      int32 expected;
   } cases[] = {
       {tok::Output, 3, 2, "1-4", 2},   {tok::Output, 2, 0, "5,9", 4}, {tok::Output, 3, 4, "1-4", -1},
       {tok::Output, 1, 2, "1-4", -1},  {tok::Input, 3, 2, "1-4", -1}, {tok::Output, 3, 0, "", -1},
       {tok::Output, 3, -1, "1-4", -1},
   };
   for (const auto& c : cases)
   {
      // Every row delivers all four inputs, so no row depends on what the one before it left
      // behind.
      Receive({{TestIndexCallbackRecord::_typeAddress, I32(c.type)},
               {status, I32(c.status)},
               {offset, I32(c.offset)},
               {channels, Text(c.channels)}});
      // Compares the last value heard, so several rows in a row that expect -1 pass even if an
      // unchanged value is not published again.
      EXPECT_EQ(log.Last(own), I32(c.expected)) << c.channels << " at " << c.offset << " status " << c.status;
   }
   up()->calls.clear();
   // The set reports success although nothing goes upstream: a client may not move this value, but
   // it gets no error either.
   EXPECT_TRUE(Set(own, I32(1)).IsOK());
   EXPECT_TRUE(SentSets().empty());
}

TEST_F(SmallRecords, ACoordinateSetMovesThePointKeepingTheOtherCoordinate)
{
   // On a point address the system serves itself, so the point set shows upstream as it is.
   const ControlPointAddress point(1, 2, 4);
   // Made by hand and not through Subscribe, so the test itself has to remove the subscriber and
   // reset the record at the end.
   Ref<PointDetailCallbackRecord> rec(newnothrow PointDetailCallbackRecord);
   // The coordinate token stands before the last index. Without it the address is that of the
   // point, (1, 2, 4).
   rec()->SetupCallback(hub(), ControlPointAddress(1, 2, tok::Y, 4));
   ASSERT_TRUE(rec()->AddMixerSubscriber(&log, nullptr, nullptr).IsOK());

   Receive(point, Pt(1.0f, 2.0f));
   EXPECT_EQ(log.Last(rec()->GetAddress()), F32(2.0f));
   up()->calls.clear();
   // The return value tells whether the set itself may pass on. The set of the whole point is a
   // side effect of the call, built from the last point received and the new coordinate.
   EXPECT_TRUE(rec()->FilterSetValue(F32(5.0f))); // the coordinate set itself passes on too
   EXPECT_FALSE(rec()->FilterSetValue(I32(7)));   // only floats move the point
   auto sent = SentSets();
   // Two calls were made and one set was sent, so the refused integer left nothing upstream. X
   // stays 1 from the received point, and Y becomes 5.
   ASSERT_EQ(sent.size(), 1u);
   EXPECT_EQ(sent[0].first, point);
   EXPECT_EQ(sent[0].second, Pt(1.0f, 5.0f));

   // A point update of another kind forgets the point: the next set starts from (0, 0).
   Receive(point, I32(3));
   up()->calls.clear();
   EXPECT_TRUE(rec()->FilterSetValue(F32(-1.0f)));
   sent = SentSets();
   ASSERT_EQ(sent.size(), 1u);
   // Had the old point been kept, X would still be 1 here.
   EXPECT_EQ(sent[0].second, Pt(0.0f, -1.0f));
   (void)rec()->RemoveMixerSubscriber(&log);
   rec()->ResetCallback();
}

// Covers two records that need no update from outside: the metering fault made with no gateways at
// all, and the address info, whose value is there as soon as someone subscribes.
TEST_F(SmallRecords, InputlessRecordsPublishOnceAtSetup)
{
   // Without a hub the panic state reads false.
   const ControlPointAddress fault(tok::System, tok::Meter, tok::Fault);
   CallbackRecordRef alone = GetCallbackRecordFromPool(fault, nullptr, nullptr, true);
   ASSERT_NE(alone(), nullptr);
   ControlPointValue no;
   no.SetValueBool(false);
   EXPECT_EQ(alone()->GetValue(), no);

   const ControlPointAddress info(tok::Info, tok::Input, tok::Level, 1);
   Subscribe(info);
   // Nothing was received in this test, so the one value heard comes from the subscription alone.
   ASSERT_EQ(log.For(info).size(), 1u);
   const MessageRef msg = log.Last(info).GetValueMessage();
   ASSERT_NE(msg(), nullptr);
   MessageRef expected = GetMessageFromPool(0);
   ASSERT_TRUE(GetAddressInfo(info).SaveToArchive(*expected()).IsOK());
   EXPECT_TRUE(*msg() == *expected());
   // Two empty messages would also compare equal, so this makes sure that the comparison above had
   // some content.
   EXPECT_GT(msg()->GetNumNames(), 0u);
   up()->calls.clear();
   EXPECT_TRUE(Set(info, I32(1)).IsOK());
   EXPECT_TRUE(SentSets().empty());
   // The swallowed set does not make the record publish again either.
   EXPECT_EQ(log.For(info).size(), 1u);
}

// The row's ID input decides which object's text the record subscribes to. IDs count from one and
// the index in the address from zero, so ID 3 leads to index 2. The text comes later from the
// automation gateway and passes through the text's own record.
TEST_F(SmallRecords, ARowNameFollowsTheRowsAssignment)
{
   const ControlPointAddress own(tok::MatrixRow, tok::Tessera, tok::Comment, tok::B, 4);
   const ControlPointAddress id(tok::MatrixRow, tok::Tessera, tok::ID, tok::B, 4);
   Subscribe(own);
   EXPECT_TRUE(log.For(own).empty()); // no ID yet

   // Plays the automation's answer for one text address. The hub must already have a record there,
   // which shows that the row subscribed to it. A failed ASSERT leaves just this lambda, and the
   // test goes on after it.
   auto deliverText = [&](const ControlPointAddress& textAddress, const char* text)
   {
      auto* s = dynamic_cast<IAutomationSubscriber*>(hub()->GetCallbackRecord(textAddress));
      ASSERT_NE(s, nullptr) << textAddress.ToString().Cstr();
      MessageRef node = GetMessageFromPool(0);
      (void)node()->AddString("o_cmt", text);
      automation()->DeliverBatch(s, {{"node", node}});
   };
   const ControlPointAddress map3(tok::Tessera, tok::Comment, 2), map5(tok::Tessera, tok::Comment, 4);

   Receive(id, I32(3));
   // The row's subscription to the text is what brought this record into being, so its presence
   // shows which map the row follows.
   ASSERT_NE(hub()->GetCallbackRecord(map3), nullptr);
   EXPECT_TRUE(log.For(own).empty()); // waits for the text
   deliverText(map3, "third map");
   EXPECT_EQ(log.Last(own), Text("third map"));

   Receive(id, I32(3)); // the same ID: nothing moves
   EXPECT_NE(hub()->GetCallbackRecord(map3), nullptr);

   Receive(id, I32(-1));
   // With the ID at -1 the row lets go of the old text, and the hub drops the record that nobody
   // else wanted. The row shows a fixed text instead.
   EXPECT_EQ(hub()->GetCallbackRecord(map3), nullptr);
   EXPECT_EQ(log.Last(own), Text("(unassigned)"));

   const size_t heard = log.For(own).size();
   Receive(id, I32(5));
   // Counted because the old text "(unassigned)" must be replaced at once, and by exactly one
   // value. A row that waited silently would go on showing a text that no longer applies.
   EXPECT_EQ(log.For(own).size(), heard + 1); // an empty value while the text is on its way
   EXPECT_EQ(log.Last(own), ControlPointValue());
   deliverText(map5, "fifth map");
   EXPECT_EQ(log.Last(own), Text("fifth map"));

   // Object 0 is the index written "0"; a trajectory row reads the trajectory's name.
   const ControlPointAddress trajectoryName(tok::MatrixRow, tok::Trajectory, tok::Name, 2);
   Subscribe(trajectoryName);
   Receive(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::ID, 2), I32(0));
   // ID 0 would give index -1 by the usual subtraction, so it has a token of its own in the
   // address.
   EXPECT_NE(hub()->GetCallbackRecord(ControlPointAddress(tok::Trajectory, tok::Name, ONE_BASED_ZERO_TOKEN)), nullptr);

   // A set of the row's name goes to the system as it is.
   up()->calls.clear();
   EXPECT_TRUE(Set(own, Text("x")).IsOK());
   const auto sent = SentSets();
   ASSERT_EQ(sent.size(), 1u);
   EXPECT_EQ(sent[0].first, own);
}

TEST_F(SmallRecords, TheNormalizedWrapperShowsAndSetsThroughTheCategorysNormalizer)
{
   const ControlPointAddress wrapper(tok::Normalized, tok::Input, tok::Level, 3);
   const ControlPointAddress wrapped(tok::Input, tok::Level, 3);
   // The expected values below come from this same normalizer. The test therefore pins which
   // normalizer is used and in which direction, and not the scale itself.
   const ConstControlPointValueNormalizerRef n =
       GetNormalizerForValueCategory(GetAddressInfo(wrapped).GetValueCategory());
   ASSERT_NE(n(), nullptr);
   const int32 policy = GetAddressInfo(wrapped).GetSynthesisPolicy();
   // With policy 1 or 2 the value travels on a fading companion address, so updates are fed there
   // and sets are expected there. With other policies the wrapped address serves for both.
   const ControlPointAddress fed = ((policy == 1) || (policy == 2)) ? GetFadingCompanionAddress(wrapped) : wrapped;

   Subscribe(wrapper);
   Receive(fed, F32(-6.0f));
   EXPECT_EQ(log.Last(wrapper), n()->NormalizeValue(F32(-6.0f), NormFlags()));
   // The comparison above would also hold if both sides were unset, so the type is checked on its
   // own.
   EXPECT_EQ(log.Last(wrapper).GetValueType(), VALUE_TYPE_FLOAT);

   up()->calls.clear();
   EXPECT_TRUE(Set(wrapper, F32(0.5f)).IsOK());
   auto sent = SentSets();
   ASSERT_EQ(sent.size(), 1u);
   EXPECT_EQ(sent[0].first, fed); // never the wrapper's own address
   EXPECT_EQ(sent[0].second, n()->DenormalizeValue(F32(0.5f), NormFlags()));

   up()->calls.clear();
   EXPECT_TRUE(Set(wrapper, Text("0.5")).IsOK()); // text on a normalized wrapper: dropped
   EXPECT_TRUE(SentSets().empty());
}

// The text counterpart of the wrapper above: updates turn into strings, and typed strings turn
// back into values for the wrapped address. Here a float is the kind of set that is dropped.
TEST_F(SmallRecords, TheTextWrapperShowsTextAndParsesTypedText)
{
   const ControlPointAddress wrapper(tok::ASCII, tok::System, tok::Level);
   const ControlPointAddress wrapped(tok::System, tok::Level);
   const ConstControlPointValueNormalizerRef n = GetValueParseNormalizer(GetAddressInfo(wrapped).GetValueCategory(), 7);
   ASSERT_NE(n(), nullptr);

   Subscribe(wrapper);
   EXPECT_TRUE(log.For(wrapper).empty()); // nothing before the wrapped value
   Receive(GetFadingCompanionAddress(wrapped), F32(-12.5f));
   const ControlPointValue shown = log.Last(wrapper);
   EXPECT_EQ(shown.GetValueType(), VALUE_TYPE_STRING);
   EXPECT_EQ(shown, n()->NormalizeValue(F32(-12.5f), NormFlags()));

   // A typed "6" sets the system level to -6 dB; the wrapper's own address is never sent.
   up()->calls.clear();
   EXPECT_TRUE(Set(wrapper, Text("6")).IsOK());
   auto sent = SentSets();
   ASSERT_EQ(sent.size(), 1u);
   EXPECT_EQ(sent[0].first, GetFadingCompanionAddress(wrapped));
   EXPECT_EQ(sent[0].second, F32(-6.0f));

   // A float on the text wrapper goes nowhere; updates of other addresses change nothing.
   up()->calls.clear();
   EXPECT_TRUE(Set(wrapper, F32(-6.0f)).IsOK());
   EXPECT_TRUE(SentSets().empty());
   // The number of values heard is compared, since the last value alone would not reveal a repeat
   // of the same text.
   const size_t heard = log.For(wrapper).size();
   Receive(ControlPointAddress(tok::System, tok::Trim), F32(1.0f));
   EXPECT_EQ(log.For(wrapper).size(), heard);
}

TEST_F(SmallRecords, MapStatusWatchesTheMapItsAddressNames)
{
   // The address holds a zero-based index and the watcher is looked up by a one-based ID: index 4
   // is map 5, and the special token stands for map 0.
   const struct
   {
      int16 index;
      uint32 mapID;
   } cases[] = {{4, 5}, {ONE_BASED_ZERO_TOKEN, 0}};
   for (const auto& c : cases)
   {
      const ControlPointAddress own(tok::Tessera, tok::Status, c.index);
      Subscribe(own);
      // Subscribing alone must create the watcher. No value is delivered first.
      EXPECT_NE(hub()->GetTesseraWatchers().Get(c.mapID), nullptr) << c.mapID;
      EXPECT_TRUE(log.For(own).empty()); // the map is not downloaded yet
      up()->calls.clear();
      EXPECT_TRUE(Set(own, I32(1)).IsOK());
      EXPECT_EQ(SentSets().size(), 1u); // passed on
      Unsubscribe(own);
   }
}

TEST_F(SmallRecords, ATrackGainFollowsTheDecksPositionAndTheTracksKey)
{
   // Deck and track are packed into one number: 2 * 512 + 5 = 1029. The track's duration and loop
   // addresses carry this key after the reelbank index, where the gain's address has 2 and 5
   // apart.
   EXPECT_EQ(RBEnvelopeCallbackRecord::GetTrackKey(2, 5), 1029);
   const ControlPointAddress own(tok::Reelbank, tok::Deck, tok::Track, tok::Level, 1, 2, 5);
   Subscribe(own);
   EXPECT_NE(hub()->GetCallbackRecord(ControlPointAddress(tok::Reelbank, tok::Deck, tok::Position, 1, 2)), nullptr);
   bool durationSubscribed = false, loopSubscribed = false;
   // Looks through every recorded subscription call and collects with |=, so it does not matter
   // whether the two addresses came together or in which order.
   for (const auto& c : up()->Named("AddMixerSubscription"))
      for (const ControlPointAddress& a : c.addresses)
      {
         durationSubscribed |= (a == ControlPointAddress(tok::Reelbank, tok::Track, tok::Duration, 1, 1029));
         loopSubscribed |= (a == ControlPointAddress(tok::Reelbank, tok::Track, tok::Loop, 1, 1029));
      }
   EXPECT_TRUE(durationSubscribed);
   EXPECT_TRUE(loopSubscribed);
   // No deck data yet: the gain is unset whatever the position.
   Receive(ControlPointAddress(tok::Reelbank, tok::Track, tok::Duration, 1, 1029), I64(1000000000));
   EXPECT_EQ(log.Last(own), ControlPointValue());
}

// Feeds real deck data and moves a standing deck across the track, then switches off the deck and
// the entry in turn.
TEST_F(SmallRecords, ATrackGainShowsWhileThePlayPositionLiesOnTheTrack)
{
   const ControlPointAddress own(tok::Reelbank, tok::Deck, tok::Track, tok::Level, 1, 2, 5);
   const ControlPointAddress deckTimeBase(tok::Reelbank, tok::Deck, tok::TimeBase, 1, 2);
   Subscribe(own);

   // Track 5 plays from 1 s for 2 s at a constant -6 dB.
   auto deckValue = [](bool deckEnabled, bool entryEnabled)
   {
      // Builds the deck data as a client receives it: one entry under track 5, saved into a
      // message. The two flags are the only part that differs between calls.
      ReelbankDeckData deck;
      deck.SetEnabled(deckEnabled);
      Ref<ReelbankDeckEntry> entry(newnothrow ReelbankDeckEntry);
      entry()->SetEnabled(entryEnabled);
      entry()->SetPlayAtTime(1000000000);
      entry()->SetPlayLength(2000000000);
      entry()->SetLoopCount(1); // the whole track once
      Ref<ReelbankGainEnvelopeList> list(newnothrow ReelbankGainEnvelopeList);
      ReelbankGainEnvelopeRef envelope(newnothrow ReelbankGainEnvelope);
      // A single point at the start sets the level for the whole track, so every position on it
      // gives -6.
      EXPECT_TRUE(envelope()->PutPoint(0, 0, -6.0f).IsOK());
      EXPECT_TRUE(list()->GetEnvelopes().AddTail(envelope).IsOK());
      entry()->SetGainEnvelopes(list);
      EXPECT_TRUE(deck.PutEntry(5, entry).IsOK());
      MessageRef m = GetMessageFromPool();
      EXPECT_TRUE(deck.SaveToArchive(*m()).IsOK());
      ControlPointValue v;
      v.SetValueMessage(m);
      return v;
   };
   Receive(GetReelbankDeckDataAddress(1, 2), deckValue(true, true));

   // The track covers 1 s to 1 s + 2 s = 3 s, with both ends included. One nanosecond before the
   // start or after the end the gain is unset.
   const struct
   {
      int64 position;
      ControlPointValue gain;
   } cases[] = {
       {999999999, ControlPointValue()}, {1000000000, F32(-6.0f)},          {2000000000, F32(-6.0f)},
       {3000000000, F32(-6.0f)},         {3000000001, ControlPointValue()},
   };
   for (const auto& c : cases)
   {
      // The position goes in negated: for 2 s the encoded number is -2000000000.
      Receive(deckTimeBase, I64(EncodeReelbankTimeBase(-c.position, false))); // the deck stands there
      EXPECT_EQ(log.Last(own), c.gain) << c.position;
   }
   // A deck or an entry that is not enabled shows nothing.
   Receive(deckTimeBase, I64(EncodeReelbankTimeBase(-2000000000, false)));
   for (const auto& enabled : {std::make_pair(false, true), std::make_pair(true, false)})
   {
      Receive(GetReelbankDeckDataAddress(1, 2), deckValue(enabled.first, enabled.second));
      EXPECT_EQ(log.Last(own), ControlPointValue()) << enabled.first << enabled.second;
      // Switches both back on after each case. This shows that the gain returns, and it keeps the
      // next unset value from being a leftover of the case before.
      Receive(GetReelbankDeckDataAddress(1, 2), deckValue(true, true));
      EXPECT_EQ(log.Last(own), F32(-6.0f));
   }
}
