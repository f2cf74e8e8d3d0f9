/*
 * Checks the text tokens that stand for the last ID generated for a type, from making one to
 * replacing it by the number. The fixture supplies the table of last IDs, keyed by type path. A
 * token writes '/' as '_', expansion turns '_' back into '/', and replacement is allowed only
 * inside a batch. A separate test covers a constant token shared by the whole process.
 */
#include <gtest/gtest.h>

#include <thread>

#include "qorvcommon/db/GeneratedIDTokens.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class GeneratedIDTokensTest : public testing::Test
{
protected:
   void SetUp() override
   {
      ASSERT_TRUE(_lastIDs.Put("maps/nodes", 7).IsOK());
      ASSERT_TRUE(_lastIDs.Put("maps", 12).IsOK());
      ASSERT_TRUE(_lastIDs.Put("a_b", 99).IsOK()); // reachable by no token: '_' in a token reads as '/'
      // Above the int32 maximum of 2147483647, so it would print as negative if the ID were
      // treated as signed.
      ASSERT_TRUE(_lastIDs.Put("a/b", 4000000000u).IsOK());
   }

   Hashtable<String, uint32> _lastIDs;
};

} // namespace

TEST_F(GeneratedIDTokensTest, TokenForType)
{
   EXPECT_EQ(GetLastGeneratedIDTokenForType("maps/nodes"), "%lgid=maps_nodes%");
   // Slashes are replaced one by one, with no trimming or merging.
   EXPECT_EQ(GetLastGeneratedIDTokenForType("/x//y/"), "%lgid=_x__y_%");
   EXPECT_EQ(GetLastGeneratedIDTokenForType(""), "%lgid=%");
}

TEST_F(GeneratedIDTokensTest, ExpansionInsideABatch)
{
   struct Case
   {
      const char* text;
      const char* expanded;
   };
   // The third case gives 4000000000 from a/b, not 99 from a_b. In the last, two tokens touch
   // without sharing a percent sign.
   const Case cases[] = {
       {"a %lgid=maps_nodes% b %lgid=maps_nodes%", "a 7 b 7"},
       {"%lgid=maps%/%lgid=maps_nodes%", "12/7"},
       {"x%lgid=a_b%y", "x4000000000y"},
       {"%lgid=maps_nodes%%lgid=maps%", "712"},
   };
   for (const Case& c : cases)
   {
      String text(c.text);
      EXPECT_TRUE(ExpandLastGeneratedIDTokens(text, _lastIDs, true).IsOK()) << c.text;
      EXPECT_EQ(text, c.expanded) << c.text;
   }

   // Tokens made by GetLastGeneratedIDTokenForType come back as the ID of their type.
   String made = GetLastGeneratedIDTokenForType("maps/nodes") + "," + GetLastGeneratedIDTokenForType("maps");
   ASSERT_TRUE(ExpandLastGeneratedIDTokens(made, _lastIDs, true).IsOK());
   EXPECT_EQ(made, "7,12");
}

TEST_F(GeneratedIDTokensTest, TextsWithoutACompleteTokenStayAsTheyAre)
{
   for (const char* t : {"", "plain", "%lgid=", "%lgid=x", "50% of %lgid", "%lgid=%"})
   {
      // Even outside a batch these succeed: it takes a complete token to cause the refusal tested
      // next.
      for (bool inBatch : {false, true})
      {
         String text(t);
         EXPECT_TRUE(ExpandLastGeneratedIDTokens(text, _lastIDs, inBatch).IsOK()) << t;
         EXPECT_EQ(text, t);
      }
   }
}

TEST_F(GeneratedIDTokensTest, OutsideABatchIsRefusedAndLogged)
{
   LogCapture log;
   String text("a %lgid=maps_nodes% b");
   EXPECT_EQ(ExpandLastGeneratedIDTokens(text, _lastIDs, false), B_BAD_OBJECT);
   EXPECT_EQ(text, "a %lgid=maps_nodes% b");
   ASSERT_EQ(log.events.size(), 1u);
   EXPECT_EQ(log.events[0].level, LOG_LEVEL_CRITICAL);
   EXPECT_EQ(log.events[0].text,
             "ExpandLastGeneratedIDTokens:  Tried to expand [a %lgid=maps_nodes% b] outside of a command batch!\n");
}

TEST_F(GeneratedIDTokensTest, ATypeWithoutAnIDDoesNotStopTheOthersAndIsReported)
{
   struct Case
   {
      const char* text;
      const char* expanded;
      const char* missing;
   };
   // An unknown token stays in the text and the others are still replaced; with two unknown ones,
   // the log is checked for the first.
   const Case cases[] = {
       {"%lgid=unknown% then %lgid=maps_nodes%", "%lgid=unknown% then 7", "%lgid=unknown%"},
       {"%lgid=maps% %lgid=gone% %lgid=maps_nodes% %lgid=also_gone%", "12 %lgid=gone% 7 %lgid=also_gone%",
        "%lgid=gone%"},
       {"%lgid=x%lgid=maps%", "%lgid=x%lgid=maps%", "%lgid=x%"}, // the second shares the first one's '%'
   };
   for (const Case& c : cases)
   {
      LogCapture log;
      String text(c.text);
      EXPECT_EQ(ExpandLastGeneratedIDTokens(text, _lastIDs, true), B_DATA_NOT_FOUND) << c.text;
      EXPECT_EQ(text, c.expanded);
      EXPECT_TRUE(log.Contains(std::string("[") + c.missing + "]")) << log.text;
   }
}

TEST(CreateObjectMagicIDTokenTest, OneConstantForTheProcess)
{
   const String* seen[2] = {nullptr, nullptr};
   // Each thread writes its own element and both are joined before the reads, so seen needs no
   // lock. Equal addresses show that both threads got the same object.
   std::thread a([&] { seen[0] = &GetCreateObjectMagicIDToken(); });
   std::thread b([&] { seen[1] = &GetCreateObjectMagicIDToken(); });
   a.join();
   b.join();
   EXPECT_EQ(seen[0], seen[1]);
   EXPECT_EQ(seen[0], &GetCreateObjectMagicIDToken());
   EXPECT_EQ(GetCreateObjectMagicIDToken(), "^TBD^");
}
