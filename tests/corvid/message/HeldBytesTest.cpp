// What a message holds in memory, as Message::GetHeldBytes() says, against what reading its flat form allocated: never
// less, whatever the shape (the queues of waiting messages bound their memory by it), and not far more.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "corvid/message/Message.h"
#include "support/AllocationMeter.h"
#include "support/CostlyMessageShapes.h"

using namespace corvid;

using Shape = test_support::MessageShape;

TEST(MessageHeldBytes, AreNeverLessThanWhatReadingTheMessageAllocated)
{
   std::vector<Shape> shapes = test_support::CostlyMessageShapes();
   const Shape more[] = {
       {"no fields", [](Message&) {}},
       {"one number", [](Message& m) { (void)m.AddInt32("x", 1); }},
       {"nested 30 deep",
        [](Message& m)
        {
           MessageRef inner = GetMessageFromPool(7);
           for (int i = 0; i < 29; i++)
           {
              MessageRef outer = GetMessageFromPool(7);
              (void)outer()->AddMessage("in", inner);
              inner = outer;
           }
           (void)m.AddMessage("in", inner);
        }},
       {"1000 strings of 40 characters",
        [](Message& m)
        {
           for (int i = 0; i < 1000; i++) (void)m.AddString("s", String().Pad(40));
        }},
       {"1000 numbers in one field",
        [](Message& m)
        {
           for (int i = 0; i < 1000; i++) (void)m.AddInt32("x", i);
        }},
       {"raw data of 64 KiB and 100 of 10 bytes",
        [](Message& m)
        {
           const std::vector<uint8> big(65536, 1), small(10, 2);
           (void)m.AddData("big", B_RAW_TYPE, big.data(), static_cast<uint32>(big.size()));
           for (int i = 0; i < 100; i++)
              (void)m.AddData("small", B_RAW_TYPE, small.data(), static_cast<uint32>(small.size()));
        }},
   };
   shapes.insert(shapes.end(), std::begin(more), std::end(more));
   for (const Shape& shape : shapes)
   {
      const MessageRef made = GetMessageFromPool(1);
      shape.fill(*made());
      std::vector<uint8> bytes(made()->FlattenedSize());
      made()->Flatten(bytes.data());

      constexpr int COPIES = 20;
      std::vector<MessageRef> read;
      int64_t allocated = 0;
      {
         test_support::AllocationMeter meter;
         for (int i = 0; i < COPIES; i++)
         {
            read.push_back(GetMessageFromPool());
            ASSERT_TRUE(read.back()()->Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK()) << shape.name;
         }
         allocated = meter.GetPeakBytes() / COPIES;
      }
      const uint64 held = read[0]()->GetHeldBytes();
      EXPECT_GE(held, bytes.size()) << shape.name;
      if (test_support::AllocationMeter::IsAvailable())
      {
         // The allocator's own headers come on top of what the meter counts: the held bytes count them too.
         EXPECT_GE(held, static_cast<uint64>(allocated)) << shape.name;
         EXPECT_LE(held, 2 * static_cast<uint64>(allocated) + 512) << shape.name;
      }
   }
}
