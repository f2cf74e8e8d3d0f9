// Helpers of the metering gateway tests: addresses from words, a subscriber that records what it hears, and a
// requester's gateway that keeps the contents of the request results it is handed.
#ifndef TESTS_QORVCOMMON_MCAST_METERINGGATEWAYTESTSUPPORT_H
#define TESTS_QORVCOMMON_MCAST_METERINGGATEWAYTESTSUPPORT_H

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MeterTestSupport.h"
#include "qorvcommon/controlpoints/AddressTokenWords.h"
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"
#include "support/RecordingControlPointGateway.h"

namespace metering_test
{

using namespace qorvcommon;

inline int16 Token(const std::string& word)
{
   for (uint32 i = 0; i < NUM_ADDRESS_TOKEN_WORDS; i++)
      if (word == _lxtokens[i]) return static_cast<int16>(0x8000 + i);
   ADD_FAILURE() << "no token for the word " << word;
   return 0;
}

/** "Input Meter 4": words are category tokens, numbers index tokens. */
inline ControlPointAddress Addr(const std::string& text)
{
   ControlPointAddress a;
   std::istringstream in(text);
   std::string item;
   uint32 pos = 0;
   while (in >> item)
   {
      const bool number = (isdigit(static_cast<unsigned char>(item[0])) != 0);
      a.SetToken(pos++, number ? static_cast<int16>(atoi(item.c_str())) : Token(item));
   }
   return a;
}

/** Records every value it hears, in order, and the batch completions; onValue runs after each value. */
class RecordingSubscriber : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
   {
      heard.push_back({address, value});
      last[address] = value;
      if (onValue) onValue(address, value);
   }
   void ControlPointValueUpdateBatchCompleted() override
   {
      batches++;
      if (onBatch) onBatch();
   }

   bool Has(const ControlPointAddress& a) const { return last.count(a) > 0; }
   const ControlPointValue& Last(const ControlPointAddress& a) { return last[a]; }
   size_t CountFor(const ControlPointAddress& a) const
   {
      size_t n = 0;
      for (const auto& h : heard) n += (h.first == a) ? 1 : 0;
      return n;
   }

   std::vector<std::pair<ControlPointAddress, ControlPointValue>> heard;
   std::map<ControlPointAddress, ControlPointValue> last;
   int batches = 0;
   std::function<void(const ControlPointAddress&, const ControlPointValue&)> onValue;
   std::function<void()> onBatch;
};

/** A requester's gateway that keeps each reply's tag and its address/value pairs. */
class ReplyGateway : public qorvcommon_test::RecordingControlPointGateway
{
public:
   struct Reply
   {
      std::string tag;
      std::vector<std::pair<ControlPointAddress, ControlPointValue>> pairs;
   };

   void ControlPointValuesRequestReturned(const String& tag, const Ref<IControlPointAddressSet>& a,
                                          const Ref<IControlPointValueSet>& v) override
   {
      Reply r;
      r.tag = tag.Cstr();
      ControlPointAddressSetIterator ai;
      ControlPointValueSetIterator vi;
      EXPECT_TRUE(a()->GetIterator(ai).IsOK());
      EXPECT_TRUE(v()->GetIterator(vi).IsOK());
      for (const ControlPointAddress* x = ai.GetNextAddress(); x != nullptr; x = ai.GetNextAddress())
      {
         const ControlPointValue* y = vi.GetNextValue();
         r.pairs.push_back({*x, y ? *y : ControlPointValue()});
      }
      replies.push_back(r);
   }

   std::vector<Reply> replies;
};

} // namespace metering_test

#endif
