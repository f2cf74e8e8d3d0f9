// Message shapes whose memory held is many times their flat size (4 to 9 KB flat each): the cases any bound counted
// in bytes held must cover.
#pragma once

#include <functional>
#include <vector>

#include "corvid/message/Message.h"

namespace test_support
{

struct MessageShape
{
   const char* name;
   std::function<void(corvid::Message&)> fill;
};

inline std::vector<MessageShape> CostlyMessageShapes()
{
   using corvid::Message;
   using corvid::String;
   return {
       {"256 empty nested messages",
        [](Message& m)
        {
           for (int i = 0; i < 256; i++) (void)m.AddMessage("m", corvid::GetMessageFromPool());
        }},
       {"256 fields of one empty message each",
        [](Message& m)
        {
           for (int i = 0; i < 256; i++) (void)m.AddMessage(String("m%1").Arg(i), corvid::GetMessageFromPool());
        }},
       {"256 fields of one number each",
        [](Message& m)
        {
           for (int i = 0; i < 256; i++) (void)m.AddInt32(String("f%1").Arg(i), i);
        }},
       {"256 long-named fields of one flag each",
        [](Message& m)
        {
           for (int i = 0; i < 256; i++) (void)m.AddBool(String("a_longer_field_name_%1").Arg(i), true);
        }},
       {"1000 empty strings",
        [](Message& m)
        {
           for (int i = 0; i < 1000; i++) (void)m.AddString("s", "");
        }},
   };
}

} // namespace test_support
