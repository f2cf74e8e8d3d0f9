// Records that read a Tessera map through the hub's shared map watchers: the name of the triset under a row's
// position, and a map's warning flags.
#include <gtest/gtest.h>

#include "../watchers/TesseraTestMaps.h"
#include "DerivedTestSupport.h"
#include "qorvcommon/derived/TesseraMapCallbackRecords.h"

using namespace derived_test;

namespace
{

class MapRecords : public DerivedFixture
{
protected:
   /** Map id: speakers at (0,0), (10,0), (0,10) and (10,10); the triset of the first three is named, the other
    *  one not. */
   void LoadMap(uint32 id)
   {
      ChangeMap(id, {{tessera_test::NodePath(id, 1), tessera_test::Speaker(0, 0, 0)},
                     {tessera_test::NodePath(id, 2), tessera_test::Speaker(10, 0, 1)},
                     {tessera_test::NodePath(id, 3), tessera_test::Speaker(0, 10, 2)},
                     {tessera_test::NodePath(id, 4), tessera_test::Speaker(10, 10, 3)},
                     {tessera_test::SetPath(id, 1), tessera_test::Triset(1, 2, 3, "front")},
                     {tessera_test::SetPath(id, 2), tessera_test::Triset(2, 4, 3)}});
   }
   /** One batch of map id's entries, as the automation gateway delivers it, then the server's answer that the
    *  whole map has arrived (the watcher heeds only the first). */
   void ChangeMap(uint32 id, const tessera_test::Entries& entries)
   {
      const Ref<SharedWatcher>* w = hub()->GetTesseraWatchers().Get(id);
      ASSERT_NE(w, nullptr) << "no record holds map " << id;
      auto* watcher = dynamic_cast<RefCountableTesseraWatcher*>((*w)());
      ASSERT_NE(watcher, nullptr);
      tessera_test::Feed(*watcher, entries);
      watcher->AutomationUpdateBatchEnding();
      watcher->ServerPonged(DOWNLOADED_TESSERA_TAG);
   }
};

} // namespace

TEST_F(MapRecords, TheTrisetNameFollowsThePositionAndTheMap)
{
   // The position reaches the record straight, as the row's position record would deliver it.
   const ControlPointAddress own(tok::MatrixRow, tok::Active, tok::Triset, tok::Name, tok::A, 3);
   const ControlPointAddress position(tok::MatrixRow, tok::Position, 3);
   Ref<TrisetNameCallbackRecord> rec(newnothrow TrisetNameCallbackRecord(automation(), &hub()->GetTesseraWatchers()));
   rec()->SetupCallback(hub(), own);
   ASSERT_TRUE(rec()->AddMixerSubscriber(&log, nullptr, nullptr).IsOK());
   auto at = [&](float x, float y)
   {
      rec()->ControlPointValueUpdated(position, Pt(x, y));
      rec()->ControlPointValueUpdateBatchCompleted();
   };

   Receive(ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::A, 3), I32(7));
   EXPECT_EQ(rec()->GetTesseraID(), 7);
   at(1.0f, 1.0f);
   EXPECT_TRUE(log.For(own).empty()); // the map is not downloaded yet
   LoadMap(7);
   EXPECT_EQ(log.Last(own), Text("front")); // at once, on the map's change

   const struct
   {
      float x, y;
      const char* name;
   } cases[] = {{2, 2, "front"}, {9, 9, "default"}, {50, 50, "none"}, {1, 1, "front"}};
   for (const auto& c : cases)
   {
      at(c.x, c.y);
      EXPECT_EQ(log.Last(own), Text(c.name)) << c.x << "," << c.y;
   }

   // A position that is no point leaves the name; a map id that is no number lets the map go.
   rec()->ControlPointValueUpdated(position, I32(1));
   rec()->ControlPointValueUpdateBatchCompleted();
   EXPECT_EQ(log.Last(own), Text("front"));
   Receive(ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::A, 3), Text("7"));
   EXPECT_EQ(rec()->GetTesseraID(), -1);
   at(9.0f, 9.0f);
   EXPECT_EQ(log.Last(own), Text("front"));

   // A set of the name goes to the system as it is.
   EXPECT_TRUE(rec()->FilterSetValue(Text("x")));
   (void)rec()->RemoveMixerSubscriber(&log);
   rec()->ResetCallback();
}

TEST_F(MapRecords, TheStatusOfAMapShowsOnceItIsDownloaded)
{
   const ControlPointAddress own(tok::Tessera, tok::Status, 4);
   Subscribe(own);
   EXPECT_TRUE(log.For(own).empty());
   LoadMap(5);
   ASSERT_EQ(log.For(own).size(), 1u);
   EXPECT_EQ(log.Last(own).GetValueType(), VALUE_TYPE_INT32);

   // Another record of the same map, already downloaded, has its value at once.
   Ref<TesseraStatusCallbackRecord> second(
       newnothrow TesseraStatusCallbackRecord(automation(), &hub()->GetTesseraWatchers()));
   second()->SetupCallback(hub(), own);
   EXPECT_EQ(second()->GetValue(), log.Last(own));
   second()->ResetCallback();
}

TEST_F(MapRecords, TheStatusIsTheWarningFlagsOfTheMapAfterEachChange)
{
   using namespace tessera_test;
   const ControlPointAddress own(tok::Tessera, tok::Status, 4); // map 5
   const ControlPointAddress other(tok::Tessera, tok::Status, 5);
   Subscribe(own);
   Subscribe(other);
   ChangeMap(6, {{NodePath(6, 1), Speaker(0, 0, -1)}}); // another map's flags (7) never show on map 5's status
   const struct
   {
      const char* title;
      Entries entries;
      int32 flags;
   } steps[] = {
       {"two speakers on one output, no trisets",
        {{NodePath(5, 1), Speaker(0, 0, 0)}, {NodePath(5, 2), Speaker(10, 0, 0)}, {NodePath(5, 3), Speaker(0, 10, 2)}},
        0x44},
       {"a triset over all three", {{SetPath(5, 1), Triset(1, 2, 3, "front")}}, 0x40},
       {"a fourth speaker outside it; outputs all different",
        {{NodePath(5, 2), Speaker(10, 0, 1)}, {NodePath(5, 4), Speaker(10, 10, 3)}},
        0x10},
       {"the hull tiled", {{SetPath(5, 2), Triset(2, 4, 3)}}, 0},
   };
   for (const auto& s : steps)
   {
      SCOPED_TRACE(s.title);
      ChangeMap(5, s.entries);
      EXPECT_EQ(log.Last(own), I32(s.flags));
   }
   EXPECT_EQ(log.Last(other), I32(0x07));
}
