// How much one request may make the simulated system's control-point store do: a few bytes of address set can name
// many thousands of addresses, each answered with a value found in the address catalogue.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"

using namespace simsystem_test;
using namespace qorvcommon;

namespace
{

class CountingSender : public ILinkSender
{
public:
   status_t SendToLink(uint32, const MessageRef& msg) override
   {
      lastSent = msg;
      numSent++;
      return B_NO_ERROR;
   }
   MessageRef lastSent;
   uint32 numSent = 0;
};

uint32 NumAddressesNamed(const Message& request)
{
   MessageRef archive;
   if (request.FindMessage("a", 0, archive).IsError() || (archive() == nullptr)) return 0;
   const AddressSetRef set = GetDefaultAddressSetFactory()->GetControlPointAddressSet(*archive());
   return set() ? set()->GetSize() : 0;
}

// A subscription of a list of addresses, as a client sends it.
MessageRef Subscription(uint32 numAddresses)
{
   ListAddressSet set;
   for (uint32 i = 0; i < numAddresses; i++)
      EXPECT_TRUE(set.GetAddresses().AddTail(ControlPointAddress(0x80AA, 0x8026, static_cast<int16>(i))).IsOK());
   MessageRef archive = GetMessageFromPool();
   MessageRef msg = GetMessageFromPool(0x716E7431); // 'qnt1'
   EXPECT_TRUE(set.SaveToArchive(*archive()).IsOK());
   EXPECT_TRUE(msg()->AddMessage("a", archive).IsOK());
   return msg;
}

} // namespace

// A subscription of 104 bytes (found by fuzzing) names 36 912 addresses of a block;
// answering it held the store for seconds. Requests beyond MAX_ADDRESSES_PER_REQUEST are refused unanswered; one at the
// bound is answered in full.
TEST(ControlPointStoreLimits, ARequestNamingTooManyAddressesIsRefused)
{
   const uint8 found[] = {0x30, 0x30, 0x4d, 0x50, 0x31, 0x74, 0x6e, 0x71, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                          0x00, 0x61, 0x00, 0x47, 0x47, 0x53, 0x4d, 0x4d, 0x00, 0x00, 0x00, 0x49, 0x00, 0x00, 0x00,
                          0x30, 0x30, 0x4d, 0x50, 0x32, 0x69, 0x73, 0x63, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
                          0x00, 0x63, 0x70, 0x61, 0x73, 0x00, 0xac, 0xa8, 0xc7, 0x52, 0x2c, 0x00, 0x00, 0x00, 0x01,
                          0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0a, 0x80, 0x18, 0x80,
                          0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x80, 0x11,
                          0x80, 0x05, 0x00, 0x00, 0x00, 0x00, 0xfd, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
   const MessageRef hostile = GetMessageFromPool(found, sizeof(found));
   ASSERT_NE(hostile(), nullptr);
   const uint32 named = NumAddressesNamed(*hostile());
   EXPECT_GT(named, MAX_ADDRESSES_PER_REQUEST);
   EXPECT_LE(MAX_ADDRESSES_PER_REQUEST, 16384u); // what a client subscribes at once, with room to spare

   CountingSender sender;
   ControlPointStore store;
   store.SetSender(&sender);
   EXPECT_EQ(store.HandleMessage(1, hostile), B_BAD_ARGUMENT) << named;
   EXPECT_EQ(store.HandleMessage(1, Subscription(MAX_ADDRESSES_PER_REQUEST + 1)), B_BAD_ARGUMENT);
   EXPECT_EQ(sender.numSent, 0u);

   ASSERT_EQ(store.HandleMessage(1, Subscription(MAX_ADDRESSES_PER_REQUEST)), B_NO_ERROR);
   ASSERT_EQ(sender.numSent, 1u);
   EXPECT_EQ(NumAddressesNamed(*sender.lastSent()), MAX_ADDRESSES_PER_REQUEST);
}
