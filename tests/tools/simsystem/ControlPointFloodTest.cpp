// The simulated system's flood of list messages, as the host-loop check sends it: every subscribed link gets the
// number asked for, each listing the addresses that link follows and, up to the list's size, other instances of the
// same points (never one twice), with their values; a link whose queue refuses a message gets no more of that flood
// while the others get all of theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "SimTestSupport.h"

using namespace simsystem_test;
using namespace qorvcommon;

namespace
{

constexpr uint32 VALUES_UPDATED = 0x716E7231; // 'qnr1'

/** Keeps what each link was sent; a link may refuse every message past a number of them, as a full queue does. */
class FloodRecordingSender : public ILinkSender
{
public:
   status_t SendToLink(uint32 linkID, const MessageRef& msg) override
   {
      auto refusing = refuseAfter.find(linkID);
      if ((refusing != refuseAfter.end()) && (sent[linkID].size() >= refusing->second)) return B_BAD_ARGUMENT;
      sent[linkID].push_back(msg);
      return B_NO_ERROR;
   }
   std::map<uint32, std::vector<MessageRef>> sent;
   std::map<uint32, size_t> refuseAfter;
};

ControlPointAddress FloodAddress(int16 index)
{
   return ControlPointAddress(0x80AA, 0x8026, index);
}

MessageRef FloodSubscription(int16 first, int16 count)
{
   ListAddressSet set;
   for (int16 i = 0; i < count; i++) EXPECT_TRUE(set.GetAddresses().AddTail(FloodAddress(first + i)).IsOK());
   MessageRef archive = GetMessageFromPool();
   MessageRef msg = GetMessageFromPool(0x716E7431); // 'qnt1'
   EXPECT_TRUE(set.SaveToArchive(*archive()).IsOK());
   EXPECT_TRUE(msg()->AddMessage("a", archive).IsOK());
   return msg;
}

/** The addresses a values-updated message lists, in order, and the number of values beside them. */
std::vector<ControlPointAddress> FloodListed(const Message& msg, uint32& retNumValues)
{
   Queue<ControlPointAddress> addresses;
   Queue<ControlPointValue> values;
   EXPECT_TRUE(ReadAddressSet(msg, "a", 0, addresses).IsOK());
   EXPECT_TRUE(ReadValueSet(msg, "v", 100000, values).IsOK());
   retNumValues = values.GetNumItems();
   std::vector<ControlPointAddress> listed;
   for (uint32 i = 0; i < addresses.GetNumItems(); i++) listed.push_back(addresses[i]);
   return listed;
}

} // namespace

TEST(ControlPointFlood, EveryFollowingLinkGetsItsAddressesListedAsOftenAsAsked)
{
   struct Case
   {
      uint32 listSize;
      size_t link1Listed, link2Listed; // following 3 and 5 addresses
   } cases[] = {{1, 3, 5}, {5, 5, 5}, {12, 12, 12}, {400, 400, 400}};
   for (const Case& tc : cases)
   {
      SCOPED_TRACE(tc.listSize);
      FloodRecordingSender sender;
      ControlPointStore store;
      store.SetSender(&sender);
      ASSERT_EQ(store.HandleMessage(1, FloodSubscription(0, 3)), B_NO_ERROR);
      ASSERT_EQ(store.HandleMessage(2, FloodSubscription(10, 5)), B_NO_ERROR);
      ControlPointValue changed;
      changed.SetValueFloat(0.25f);
      ASSERT_EQ(store.SetValue(FloodAddress(11), changed), B_NO_ERROR);
      sender.sent.clear(); // the answers to the subscriptions and the change

      EXPECT_EQ(store.Flood(4, tc.listSize), 2u);
      const std::map<uint32, std::pair<std::pair<int16, int16>, size_t>> followed{{1, {{0, 3}, tc.link1Listed}},
                                                                                  {2, {{10, 5}, tc.link2Listed}}};
      ASSERT_EQ(sender.sent.size(), followed.size());
      for (const auto& [link, expected] : followed)
      {
         SCOPED_TRACE(link);
         const auto [range, size] = expected;
         ASSERT_EQ(sender.sent[link].size(), 4u);
         for (const MessageRef& msg : sender.sent[link])
         {
            ASSERT_NE(msg(), nullptr);
            EXPECT_EQ(msg()->what, VALUES_UPDATED);
            uint32 numValues = 0;
            std::vector<ControlPointAddress> listed = FloodListed(*msg(), numValues);
            EXPECT_EQ(numValues, listed.size());
            ASSERT_EQ(listed.size(), size);
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "an address listed twice";
            for (int16 i = 0; i < range.second; i++)
               EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), FloodAddress(range.first + i))) << i;
         }
      }
   }
}

TEST(ControlPointFlood, ALinkThatRefusesGetsNoMoreWhileTheOthersGetAll)
{
   FloodRecordingSender sender;
   ControlPointStore store;
   store.SetSender(&sender);
   ASSERT_EQ(store.HandleMessage(1, FloodSubscription(0, 2)), B_NO_ERROR);
   ASSERT_EQ(store.HandleMessage(2, FloodSubscription(0, 2)), B_NO_ERROR);
   sender.sent.clear();
   sender.refuseAfter[1] = 3;

   EXPECT_EQ(store.Flood(50, 4000), 2u);
   EXPECT_EQ(sender.sent[1].size(), 3u);
   EXPECT_EQ(sender.sent[2].size(), 50u);

   // A store nobody follows floods nobody.
   FloodRecordingSender quiet;
   ControlPointStore empty;
   empty.SetSender(&quiet);
   EXPECT_EQ(empty.Flood(10, 4000), 0u);
   EXPECT_TRUE(quiet.sent.empty());
}
