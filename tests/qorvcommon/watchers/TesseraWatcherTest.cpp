// The Tessera watcher's subscriptions, path grammar, tables, download handshake, notifications and bookkeeping.
#include <gtest/gtest.h>

#include "TesseraTestMaps.h"
#include "qorvcommon/util/DatabaseNodePaths.h"
#include "qorvcommon/watchers/TesseraPath.h"
#include "support/LogCapture.h"
#include "support/RecordingAutomationGateway.h"

using namespace corvid;
using namespace qorvcommon;
using namespace tessera_test;
using qorvcommon_test::RecordingAutomationGateway;

namespace
{

void ClearFlags(TesseraWatcher& w)
{
   w.contentsChanged = w.nodeCountsDirty = w.hullDirty = w.linkMetaDataDirty = w.warningFlagsDirty = false;
}

} // namespace

TEST(TesseraWatcherSubscription, SubscribesToNodesLinksAndTrisetsInOneBatch)
{
   RecordingAutomationGateway gw;
   {
      TesseraWatcher w(7, &gw);
      ASSERT_EQ(gw.calls.size(), 6u);
      EXPECT_EQ(gw.calls[0].name, "RegisterSubscriber");
      EXPECT_EQ(gw.calls[0].first, &w);
      EXPECT_EQ(gw.calls[1].name, "BeginGatewayOperationBatch");
      EXPECT_EQ(gw.calls[1].text, "(null)");
      const char* paths[] = {"default/maps/7/nodes/*|loudly", "default/maps/7/nodes/*/*|loudly",
                             "default/maps/7/sets/*|loudly"};
      for (int i = 0; i < 3; i++)
      {
         const auto& c = gw.calls[2 + i];
         EXPECT_EQ(c.name, "AddAutomationSubscription");
         EXPECT_EQ(c.text, paths[i]);
         EXPECT_EQ(c.first, GetEnabledItemsOnlyQueryFilter()());
         EXPECT_EQ(c.second, &w);
      }
      EXPECT_EQ(gw.calls[5].name, "EndGatewayOperationBatch");
      EXPECT_EQ(gw.calls[5].text, "(null)");
   }
   EXPECT_EQ(gw.calls.back().name, "UnregisterSubscriber");
   EXPECT_TRUE(gw.subscribers.empty());
}

TEST(TesseraWatcherSubscription, EveryFailedSubscriptionIsLoggedAndTheOthersStillMade)
{
   RecordingAutomationGateway gw;
   gw.result = B_IO_ERROR;
   LogCapture log;
   TesseraWatcher w(4, &gw);
   EXPECT_EQ(gw.Count("AddAutomationSubscription"), 3u);
   EXPECT_EQ(gw.Count("EndGatewayOperationBatch"), 1u);
   const std::string err = std::string("! [") + B_IO_ERROR() + "]";
   EXPECT_TRUE(log.Contains("TesseraWatcher could not subscribe to nodes of map #4" + err));
   EXPECT_TRUE(log.Contains("TesseraWatcher could not subscribe to links of map #4" + err));
   EXPECT_TRUE(log.Contains("TesseraWatcher could not subscribe to trisets of map #4" + err));
}

TEST(TesseraWatcherSubscription, WithoutAGatewayNothingIsSubscribedAndNoPingGoesOut)
{
   TesseraWatcher w(3, nullptr);
   Feed(w, {{NodePath(3, 1), Speaker(0, 0, 0)}});
   w.AutomationUpdateBatchEnding();
   EXPECT_FALSE(w.downloaded);
   EXPECT_EQ(w.nodes.GetNumItems(), 1u);
}

TEST(TesseraPathGrammar, ClassifiesPaths)
{
   struct Case
   {
      const char* path;
      uint32 kind;
      int32 id;
      int64 key;
   };
   const Case cases[] = {
       {"default/maps/3/nodes/12", TESSERA_PATH_NODE, 12, 0},
       {"default/maps/3/nodes/12/5", TESSERA_PATH_LINK, 5, 0x0000000C00000005LL},
       {"default/maps/3/nodes", TESSERA_PATH_NONE, 0, 0},
       {"default/maps/3/nodes/12/5/9", TESSERA_PATH_NONE, 0, 0},
       {"a/b/nodes/sets/x", TESSERA_PATH_NODE, 0, 0}, // "nodes" wins over "sets"
       {"default/maps/3/sets/4", TESSERA_PATH_TRISET, 4, 0},
       {"default/maps/3/sets/4x", TESSERA_PATH_TRISET, 4, 0},
       {"elsewhere/sets", TESSERA_PATH_TRISET, 0, 0},
       {"default/maps/3/sets/99999999999", TESSERA_PATH_TRISET, INT32_MAX, 0},
       {"default/maps/3/sets/-99999999999", TESSERA_PATH_TRISET, INT32_MIN, 0},
       {"default/maps/3/other/4", TESSERA_PATH_NONE, 0, 0},
       {"", TESSERA_PATH_NONE, 0, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.path);
      const TesseraPathTarget t = ParseTesseraPath(c.path);
      EXPECT_EQ(t.kind, c.kind);
      EXPECT_EQ(t.id, c.id);
      EXPECT_EQ(t.linkKey, c.key);
   }
   EXPECT_EQ(GetTesseraLinkOwner(MakeTesseraLinkKey(-2, 7)), -2);
   EXPECT_EQ(GetTesseraLinkID(MakeTesseraLinkKey(-2, -7)), -7);
}

TEST(TesseraWatcherTables, StoresUpdatesInPlaceAndRemoves)
{
   TesseraWatcher w(3, nullptr);
   Feed(w, {{NodePath(3, 12), Node({1, 2, 2, 5})}, {"default/maps/3/nodes", Speaker(9, 9, 9)}});
   ASSERT_EQ(w.nodes.GetNumItems(), 1u);
   const CoreTesseraNode* stored = (*w.nodes.Get(12))();
   EXPECT_EQ(stored->GetOutputIndex(), 5);

   // An update without some fields gives them their defaults, in the same object.
   MessageRef partial = GetMessageFromPool();
   ASSERT_TRUE(partial()->AddPoint("sn_pos", Point(4, 4)).IsOK());
   Feed(w, {{NodePath(3, 12), partial}});
   EXPECT_EQ((*w.nodes.Get(12))(), stored);
   EXPECT_EQ(stored->GetOutputIndex(), -1);
   EXPECT_EQ(stored->GetNodeType(), 1);
   EXPECT_EQ(stored->GetPosition(), Point(4, 4));

   Feed(w, {{LinkPath(3, 12, 5), Link(1, 2.0f)}, {SetPath(3, 4), Triset(1, 2, 3)}});
   ASSERT_TRUE(w.links.ContainsKey(0x0000000C00000005LL));
   ASSERT_TRUE(w.trisets.ContainsKey(4));

   Feed(w, {{NodePath(3, 12), MessageRef()}});
   EXPECT_FALSE(w.nodes.ContainsKey(12));
   ClearFlags(w);
   Feed(w, {{NodePath(3, 12), MessageRef()}, {LinkPath(3, 12, 6), MessageRef()}, {SetPath(3, 5), MessageRef()}});
   EXPECT_FALSE(w.contentsChanged || w.warningFlagsDirty || w.nodeCountsDirty || w.hullDirty || w.linkMetaDataDirty);
}

TEST(TesseraWatcherTables, EachKindSetsItsOwnDirtyFlags)
{
   struct Case
   {
      const char* title;
      std::string path;
      MessageRef entry;
      bool hull, counts, linkMeta;
   };
   const Case cases[] = {
       {"node", NodePath(1, 1), Speaker(0, 0, 0), true, true, false},
       {"link", LinkPath(1, 1, 1), Link(2, 1), false, false, true},
       {"triset", SetPath(1, 1), Triset(1, 2, 3), true, false, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.title);
      TesseraWatcher w(1, nullptr);
      Feed(w, {{c.path, c.entry}});
      EXPECT_TRUE(w.contentsChanged);
      EXPECT_TRUE(w.warningFlagsDirty);
      EXPECT_EQ(w.hullDirty, c.hull);
      EXPECT_EQ(w.nodeCountsDirty, c.counts);
      EXPECT_EQ(w.linkMetaDataDirty, c.linkMeta);

      // Removing it sets the same flags again.
      ClearFlags(w);
      Feed(w, {{c.path, MessageRef()}});
      EXPECT_TRUE(w.contentsChanged && w.warningFlagsDirty);
      EXPECT_EQ(w.hullDirty, c.hull);
      EXPECT_EQ(w.nodeCountsDirty, c.counts);
      EXPECT_EQ(w.linkMetaDataDirty, c.linkMeta);
   }
}

TEST(TesseraWatcherTables, AnArchiveThatDoesNotReadIsLoggedAndChangesNothing)
{
   TesseraWatcher w(1, nullptr);
   LogCapture log;
   // A link's archive where a node belongs: the node refuses its type code.
   Feed(w, {{NodePath(1, 12), Link(3, 1)}, {LinkPath(1, 12, 5), Speaker(0, 0, 1)}});
   EXPECT_TRUE(log.Contains("TesseraWatcher:  Error storing node #12"));
   EXPECT_TRUE(log.Contains("TesseraWatcher:  Error storing link #5"));
   EXPECT_TRUE(w.nodes.IsEmpty() && w.links.IsEmpty());
   EXPECT_FALSE(w.contentsChanged || w.warningFlagsDirty);

   Feed(w, {{NodePath(1, 12), Speaker(1, 1, 3)}});
   ClearFlags(w);
   Feed(w, {{NodePath(1, 12), Triset(1, 2, 3)}});
   ASSERT_TRUE(w.nodes.ContainsKey(12));
   EXPECT_EQ((*w.nodes.Get(12))()->GetOutputIndex(), 3);
   EXPECT_FALSE(w.contentsChanged);
}

TEST(TesseraWatcherTables, AMapStopsGrowingAtItsLimit)
{
   TesseraWatcher w(1, nullptr);
   LogCapture log;
   const MessageRef t = Triset(1, 2, 3);
   for (uint32 i = 0; i < MAX_TESSERA_MAP_TABLE_ENTRIES + 5; i++)
      w.AutomationEntryUpdated(String("default/maps/1/sets/%1").Arg(i), t);
   EXPECT_EQ(w.trisets.GetNumItems(), MAX_TESSERA_MAP_TABLE_ENTRIES);
   EXPECT_FALSE(w.trisets.ContainsKey(static_cast<int32>(MAX_TESSERA_MAP_TABLE_ENTRIES)));
   size_t lines = 0;
   for (const auto& e : log.events) lines += (e.text.find("further new ones are dropped") != std::string::npos);
   EXPECT_EQ(lines, 1u);

   // Stored ids still update, and a freed place takes a new one.
   w.AutomationEntryUpdated("default/maps/1/sets/0", Triset(7, 8, 9));
   EXPECT_EQ((*w.trisets.Get(0))()->GetNodeID(0), 7);
   w.AutomationEntryUpdated("default/maps/1/sets/1", MessageRef());
   w.AutomationEntryUpdated("default/maps/1/sets/999999", t);
   EXPECT_TRUE(w.trisets.ContainsKey(999999));
}

class TesseraWatcherDownload : public testing::Test
{
protected:
   RecordingAutomationGateway gw;
   std::vector<std::string> journal;
   JournalHolder first{journal, "first"};
   JournalHolder second{journal, "second"};
   TesseraWatcher w{3, &gw};

   void SetUp() override
   {
      ASSERT_TRUE(w.holders.Put(&first, Void()).IsOK());
      ASSERT_TRUE(w.holders.Put(&second, Void()).IsOK());
   }
   Entries SmallMap()
   {
      return {{NodePath(3, 1), Speaker(0, 0, 0)},
              {NodePath(3, 2), Speaker(1, 0, 1)},
              {NodePath(3, 3), Speaker(0, 1, 2)},
              {SetPath(3, 1), Triset(1, 2, 3)}};
   }
};

TEST_F(TesseraWatcherDownload, PingsAtEachBatchEndUntilThePongThenTellsTheHoldersOnce)
{
   const Entries map = SmallMap();
   gw.DeliverBatch(&w, {map[0], map[1]});
   gw.DeliverBatch(&w, {map[2], map[3]});
   EXPECT_EQ(gw.Count("PingServer"), 2u);
   EXPECT_EQ(gw.calls.back().text, "tq_dld|direct");
   EXPECT_EQ(gw.calls.back().first, &w);
   EXPECT_TRUE(journal.empty());
   EXPECT_EQ(w.nodes.GetNumItems(), 3u);

   gw.DeliverPong(&w, "tq_dl");
   gw.DeliverPong(&w, "other");
   EXPECT_FALSE(w.downloaded);
   EXPECT_TRUE(journal.empty());

   gw.DeliverPong(&w, "tq_dld");
   EXPECT_TRUE(w.downloaded);
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
   EXPECT_EQ(w.nodeCountsByType[1], 3);

   // Later pongs and batches without changes tell nobody and ping no more.
   gw.DeliverPong(&w, "tq_dld");
   gw.DeliverBatch(&w, {{NodePath(3, 99), MessageRef()}});
   EXPECT_EQ(journal.size(), 2u);
   EXPECT_EQ(gw.Count("PingServer"), 2u);

   gw.DeliverBatch(&w, {{NodePath(3, 4), Node({5, 5, 4})}, {NodePath(3, 5), Node({6, 5, 0})}});
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "first", "second"}));
   EXPECT_EQ(w.nodeCountsByType[4], 1);
   EXPECT_EQ(w.nodeCountsByType[0], 1);
}

TEST_F(TesseraWatcherDownload, ALookupBeforeThePongStillAppliesTheMapAndTellsTheHolders)
{
   gw.DeliverBatch(&w, SmallMap());
   EXPECT_TRUE(journal.empty());
   int32 hint = -1;
   EXPECT_EQ(w.GetTrisetNameForPosition(Point(0.2f, 0.2f), 1, hint), "default");
   EXPECT_EQ(hint, 1);
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
   EXPECT_EQ(w.nodeCountsByType[1], 3);
   EXPECT_FALSE(w.downloaded);
}

TEST_F(TesseraWatcherDownload, NoPingWhileDisconnectedAndFailedPingsAreLogged)
{
   gw.connected = false;
   gw.DeliverBatch(&w, SmallMap());
   EXPECT_EQ(gw.Count("PingServer"), 0u);

   gw.connected = true;
   gw.result = B_IO_ERROR;
   LogCapture log;
   gw.DeliverBatch(&w, {});
   EXPECT_EQ(gw.Count("PingServer"), 1u);
   EXPECT_TRUE(
       log.Contains(std::string("TesseraWatcher could not ping the server for map #3! [") + B_IO_ERROR() + "]"));

   // A gateway that shut down is forgotten: the dummy answers "not connected".
   gw.ShutDownSubscribers();
   gw.result = B_NO_ERROR;
   w.AutomationUpdateBatchEnding();
   EXPECT_EQ(gw.Count("PingServer"), 1u);
}

TEST_F(TesseraWatcherDownload, AHolderMayLeaveWhileBeingTold)
{
   first.leaveFrom = &w;
   gw.DeliverBatch(&w, SmallMap());
   gw.DeliverPong(&w, "tq_dld");
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
   EXPECT_FALSE(w.holders.ContainsKey(&first));
   gw.DeliverBatch(&w, {{NodePath(3, 1), MessageRef()}});
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(TesseraWatcherDownload, AConnectionChangeEmptiesTheMapSilentlyAndRestartsTheDownload)
{
   gw.DeliverBatch(&w, SmallMap());
   gw.DeliverPong(&w, "tq_dld");
   int32 hint = -1;
   (void)w.GetMatrixLinearValueForPosition(Point(0, 0), 0.0f, TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT, 1, 0, hint);
   ASSERT_FALSE(w.lookupCache.IsEmpty());
   ASSERT_FALSE(w.trisetNameCache.IsEmpty());
   journal.clear();

   gw.ChangeConnectionState(false);
   EXPECT_FALSE(w.downloaded);
   EXPECT_TRUE(w.nodes.IsEmpty() && w.links.IsEmpty() && w.trisets.IsEmpty());
   EXPECT_TRUE(w.lookupCache.IsEmpty() && w.trisetNameCache.IsEmpty());
   for (int32 c : w.nodeCountsByType) EXPECT_EQ(c, 0);
   EXPECT_TRUE(w.warningFlagsDirty);
   EXPECT_TRUE(journal.empty());

   gw.ChangeConnectionState(true);
   const size_t pings = gw.Count("PingServer");
   gw.DeliverBatch(&w, SmallMap());
   EXPECT_EQ(gw.Count("PingServer"), pings + 1);
   EXPECT_TRUE(journal.empty());
   gw.DeliverPong(&w, "tq_dld");
   EXPECT_EQ(journal.size(), 2u);
}

TEST(TesseraWatcherLinks, MetaDataCoversVirtualAndFedNodesOnly)
{
   TesseraWatcher w(1, nullptr);
   Feed(w, {{NodePath(1, 1), Node({0, 0, 2})},
            {NodePath(1, 2), Node({0, 0, 3})},
            {NodePath(1, 3), Speaker(0, 0, 0)},
            {LinkPath(1, 1, 10), Link(3, 1)},
            {LinkPath(1, 1, 11), Link(3, 1)},
            {LinkPath(1, 2, 20), Link(3, 0.5f)},
            {LinkPath(1, 1, 12), Link(3, 1)},
            {LinkPath(1, 3, 30), Link(1, 1)},
            {LinkPath(1, 9, 90), Link(1, 1)}});
   w.EnsureMetaDataUpdated();
   ASSERT_EQ(w.virtualNodeLinks.GetNumItems(), 1u);
   const TesseraWatcher::LinkMetaData* v = w.virtualNodeLinks.Get(1);
   ASSERT_NE(v, nullptr);
   EXPECT_FLOAT_EQ(v->weightSum, 3.0f);
   ASSERT_EQ(v->linkIDs.GetNumItems(), 3u);
   EXPECT_EQ(v->linkIDs[0], 10);
   EXPECT_EQ(v->linkIDs[2], 12);
   ASSERT_EQ(w.fedNodeLinks.GetNumItems(), 1u);
   EXPECT_FLOAT_EQ(w.fedNodeLinks.Get(2)->weightSum, 0.5f);

   // A node change alone leaves the link metadata as it was.
   Feed(w, {{NodePath(1, 1), Node({0, 0, 1})}});
   w.EnsureMetaDataUpdated();
   EXPECT_TRUE(w.virtualNodeLinks.ContainsKey(1));
   Feed(w, {{LinkPath(1, 1, 10), MessageRef()}});
   w.EnsureMetaDataUpdated();
   EXPECT_TRUE(w.virtualNodeLinks.IsEmpty());
}

TEST(TesseraWatcherCopy, SharesTheObjectsAndCopiesUpToDateDerivedData)
{
   TesseraWatcher a(1, nullptr), b(2, nullptr);
   Feed(a, {{NodePath(1, 1), Node({0, 0, 2})},
            {NodePath(1, 2), Speaker(1, 0, 0)},
            {LinkPath(1, 1, 4), Link(2, 2)},
            {SetPath(1, 3), Triset(1, 2, 2)}});
   a.EnsureMetaDataUpdated();
   ASSERT_TRUE(b.CopyTesseraContentsFrom(a).IsOK());
   EXPECT_EQ(b.mapID, 2u);
   EXPECT_EQ((*b.nodes.Get(1))(), (*a.nodes.Get(1))());
   EXPECT_EQ(b.links.GetNumItems(), 1u);
   EXPECT_EQ(b.trisets.GetNumItems(), 1u);
   EXPECT_FALSE(b.linkMetaDataDirty);
   EXPECT_FLOAT_EQ(b.virtualNodeLinks.Get(1)->weightSum, 2.0f);
   EXPECT_FALSE(b.nodeCountsDirty);
   EXPECT_EQ(b.nodeCountsByType[1], 1);
   EXPECT_TRUE(b.contentsChanged);
   EXPECT_EQ(b.CalculateChecksum(), a.CalculateChecksum());

   // With itself: only the row cache goes and the change is announced.
   int32 hint = -1;
   (void)b.GetMatrixLinearValueForPosition(Point(0, 0), 0.0f, 0, 1, 0, hint);
   b.contentsChanged = false;
   ASSERT_TRUE(b.CopyTesseraContentsFrom(b).IsOK());
   EXPECT_TRUE(b.lookupCache.IsEmpty());
   EXPECT_FALSE(b.trisetNameCache.IsEmpty());
   EXPECT_TRUE(b.contentsChanged);
   EXPECT_EQ(b.nodes.GetNumItems(), 2u);
}

TEST(TesseraWatcherChecksum, SumsIdsAndObjectChecksumsInAnyOrder)
{
   TesseraWatcher empty(1, nullptr);
   EXPECT_EQ(empty.CalculateChecksum(), 0u);

   CoreTesseraNode node;
   node.SetPosition(Point(2, 3));
   TesseraWatcher one(1, nullptr);
   Feed(one, {{NodePath(1, 5), Archive(node)}});
   EXPECT_EQ(one.CalculateChecksum(), 5u + node.CalculateChecksum());

   // A link counts its own id, not its owner's.
   CoreTesseraLink link;
   link.SetTargetNodeID(5);
   TesseraWatcher withLink(1, nullptr);
   Feed(withLink, {{LinkPath(1, 100, 7), Archive(link)}});
   EXPECT_EQ(withLink.CalculateChecksum(), 7u + link.CalculateChecksum());

   const Entries map = {{NodePath(1, 1), Speaker(0, 0, 0)},
                        {SetPath(1, 2), Triset(1, 2, 3)},
                        {LinkPath(1, 1, 3), Link(1, 1)},
                        {NodePath(1, 4), Speaker(1, 1, 1)}};
   TesseraWatcher forward(1, nullptr), backward(1, nullptr);
   Feed(forward, map);
   Feed(backward, Entries(map.rbegin(), map.rend()));
   EXPECT_EQ(forward.CalculateChecksum(), backward.CalculateChecksum());
   EXPECT_NE(forward.CalculateChecksum(), 0u);
}

TEST(TesseraWatcherPrint, PrintsEveryObjectWithItsId)
{
   TesseraWatcher w(1, nullptr);
   Feed(w, {{NodePath(1, 12), Speaker(0, 0, 0)}, {SetPath(1, 4), Triset(1, 2, 3)}, {LinkPath(1, 12, 5), Link(1, 1)}});
   testing::internal::CaptureStdout();
   w.PrintToStream();
   const std::string out = testing::internal::GetCapturedStdout();
   const size_t n = out.find("  TesseraNode ID=12: "), t = out.find("  Triset ID=4: "),
                l = out.find("  TesseraLink ID=5: ");
   ASSERT_NE(n, std::string::npos);
   ASSERT_NE(t, std::string::npos);
   ASSERT_NE(l, std::string::npos);
   EXPECT_LT(n, t);
   EXPECT_LT(t, l);
}
