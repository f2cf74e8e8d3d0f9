// The catalogue lookup against an independently transcribed copy of every row: each row's sample address, the
// other patterns and words of each row, and addresses that must match no row. Every difference is reported with
// the row's own text, so a failure names the row to look at.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "AddressInfoExpectedRows.inc"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/CPFlags.h"
#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ValueCategoryDefaults.h"

namespace
{

using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointAddressInfo;
using qorvcommon::ControlPointValue;

ControlPointAddress ToAddress(const uint16_t (&tokens)[8])
{
   ControlPointAddress a;
   for (corvid::uint32 i = 0; i < 8; i++) a.SetToken(i, static_cast<corvid::int16>(tokens[i]));
   return a;
}

std::string Hex(uint64_t v)
{
   std::ostringstream out;
   out << "0x" << std::hex << std::uppercase << v;
   return out.str();
}

std::string TokensText(const uint16_t (&tokens)[8])
{
   std::string ret;
   for (uint16_t t : tokens) ret += (ret.empty() ? "" : " ") + Hex(t);
   return ret;
}

/** Whether some entry takes the category's shared default. */
bool CategoryHasSharedDefault(qorvcommon::ValueCategory category)
{
   for (const ExpectedAddressInfoRow& e : kExpectedAddressInfoRows)
      if ((e.defaultSource == 0) && (e.valueCategory == category)) return true;
   return false;
}

/** Every field of the record that differs from the entry, one line each; empty when all agree. */
std::string Differences(const ControlPointAddressInfo& info, const ExpectedAddressInfoRow& e)
{
   std::ostringstream out;
   auto check = [&out](const char* field, uint64_t got, uint64_t want, bool hex)
   {
      if (got != want)
         out << "  " << field << ": catalogue " << (hex ? Hex(got) : std::to_string(got)) << ", expected "
             << (hex ? Hex(want) : std::to_string(want)) << "\n";
   };
   check("value category", static_cast<uint32_t>(info.GetValueCategory()), static_cast<uint32_t>(e.valueCategory),
         false);
   check("window type", info.GetWindowType(), e.windowType, true);
   check("set policy", static_cast<uint32_t>(info.GetSetPolicy()), static_cast<uint32_t>(e.setPolicy), false);
   check("synthesis policy", static_cast<uint32_t>(info.GetSynthesisPolicy()), static_cast<uint32_t>(e.synthesisPolicy),
         false);
   check("flags", qorvcommon::GetCPFlagsWord(info.GetFlags()), e.flags, true);
   check("isolate category 1", static_cast<uint16_t>(info.GetIsolateCategory1()), e.isolateCategory1, true);
   check("isolate category 2", static_cast<uint16_t>(info.GetIsolateCategory2()), e.isolateCategory2, true);
   check("isolate index", info.GetIsolateIndex(), static_cast<uint32_t>(e.isolateIndex), false);
   check("token count", info.GetNumTokens(), static_cast<uint32_t>(e.numTokens), false);

   const ControlPointValue& dv = info.GetDefaultValue();
   // A row of its own default must not point at its category's default either; categories no entry gives the
   // category default (those with several defaults, which log when asked) are not asked.
   if ((e.defaultSource == 0) || ((e.defaultSource == 1) && CategoryHasSharedDefault(info.GetValueCategory())))
   {
      const bool shared = (&dv == &qorvcommon::GetDefaultValueForCategory(info.GetValueCategory()));
      check("default source (0 category default, 1 own value)", shared ? 0u : 1u,
            static_cast<uint32_t>(e.defaultSource), false);
   }
   if (e.defaultSource == 1) check("default value owned by the record", info.OwnsDefaultValue() ? 1u : 0u, 0u, false);
   check("default kind", static_cast<uint32_t>(dv.GetValueType()), static_cast<uint32_t>(e.defaultKind), false);
   if (dv.GetValueType() == static_cast<qorvcommon::ValueType>(e.defaultKind))
   {
      switch (dv.GetValueType())
      {
      case qorvcommon::VALUE_TYPE_BOOL:
         check("default bool", dv.GetValueBool() ? 1u : 0u, static_cast<uint64_t>(e.defaultInteger), false);
         break;
      case qorvcommon::VALUE_TYPE_INT32:
         check("default int32", static_cast<uint64_t>(static_cast<int64_t>(dv.GetValueInt32())),
               static_cast<uint64_t>(e.defaultInteger), false);
         break;
      case qorvcommon::VALUE_TYPE_INT64:
         check("default int64", static_cast<uint64_t>(dv.GetValueInt64()), static_cast<uint64_t>(e.defaultInteger),
               false);
         break;
      case qorvcommon::VALUE_TYPE_FLOAT:
      {
         const float want = static_cast<float>(e.defaultNumber);
         if (qorvcommon::GetBits(dv.GetValueFloat()) != qorvcommon::GetBits(want))
            out << "  default float: catalogue " << dv.GetValueFloat() << ", expected " << want << "\n";
         break;
      }
      case qorvcommon::VALUE_TYPE_STRING:
      {
         const std::string got = dv.GetValueString().Cstr();
         const std::string want = (e.defaultText != nullptr) ? e.defaultText : "";
         if (got != want) out << "  default string: catalogue \"" << got << "\", expected \"" << want << "\"\n";
         break;
      }
      default:
         break; // only the kind is recorded for the other kinds
      }
   }
   return out.str();
}

TEST(AddressInfoCatalogueComparison, EveryRowAnswersItsSampleAddress)
{
   size_t numChecked = 0;
   for (size_t i = 0; i < kNumRows; i++)
   {
      const ExpectedAddressInfoRow& e = kExpectedAddressInfoRows[i];
      if (e.reachable == 0) continue; // no address reaches these rows
      const std::string diff = Differences(qorvcommon::GetAddressInfo(ToAddress(e.tokens)), e);
      EXPECT_TRUE(diff.empty()) << "entry [" << i << "] " << e.row << "\n  address " << TokensText(e.tokens) << "\n"
                                << diff;
      numChecked++;
   }
   // Every row is reached by some address.
   EXPECT_EQ(numChecked, kNumRows);
}

// The entries and the catalogue list the same rows: each reachable entry reaches a row of its own, and every row
// of the catalogue that no entry reaches is one of the rows the entries mark unreachable.
TEST(AddressInfoCatalogueComparison, EntriesAndCatalogueListTheSameRows)
{
   corvid::Queue<const ControlPointAddressInfo*> all;
   ASSERT_TRUE(qorvcommon::GetAllAddressInfoRows(all).IsOK());
   std::set<const ControlPointAddressInfo*> catalogue;
   for (corvid::uint32 i = 0; i < all.GetNumItems(); i++) catalogue.insert(all[i]);
   EXPECT_EQ(catalogue.size(), all.GetNumItems()) << "a row is listed twice";

   std::set<const ControlPointAddressInfo*> reached;
   size_t numUnreachable = 0;
   for (size_t i = 0; i < kNumRows; i++)
   {
      const ExpectedAddressInfoRow& e = kExpectedAddressInfoRows[i];
      if (e.reachable == 0)
      {
         numUnreachable++;
         continue;
      }
      const ControlPointAddressInfo* info = &qorvcommon::GetAddressInfo(ToAddress(e.tokens));
      EXPECT_TRUE(catalogue.count(info) == 1) << "entry [" << i << "] " << e.row << " reaches no listed row";
      EXPECT_TRUE(reached.insert(info).second) << "entry [" << i << "] " << e.row << " reaches a row already reached";
   }
   EXPECT_EQ(kNumRows, catalogue.size()) << "the catalogue and the entries count their rows apart";
   EXPECT_EQ(reached.size() + numUnreachable, catalogue.size());
   for (const ControlPointAddressInfo* r : catalogue)
      if (reached.count(r) == 0 && r->GetNumTokens() > 2)
         ADD_FAILURE() << "no entry reaches the catalogue row " << r->ToString().Cstr();
}

TEST(AddressInfoCatalogueComparison, AlternatesAnswerAsTheirRow)
{
   ASSERT_GT(kNumAlternates, 0u);
   for (size_t i = 0; i < kNumAlternates; i++)
   {
      const ExpectedAddressInfoAlternate& alt = kExpectedAddressInfoAlternates[i];
      ASSERT_GE(alt.rowIndex, 0);
      ASSERT_LT(static_cast<size_t>(alt.rowIndex), kNumRows);
      const ExpectedAddressInfoRow& e = kExpectedAddressInfoRows[alt.rowIndex];
      const ControlPointAddressInfo& info = qorvcommon::GetAddressInfo(ToAddress(alt.tokens));
      const std::string diff = Differences(info, e);
      EXPECT_TRUE(diff.empty()) << "alternate [" << i << "] " << alt.pattern << " of entry [" << alt.rowIndex << "] "
                                << e.row << "\n  address " << TokensText(alt.tokens) << "\n"
                                << diff;
      // A reachable row is one object: the alternate must give the very record its sample gives.
      if (e.reachable != 0)
      {
         EXPECT_EQ(&info, &qorvcommon::GetAddressInfo(ToAddress(e.tokens)))
             << "alternate [" << i << "] " << alt.pattern << " gives another record than entry [" << alt.rowIndex
             << "] " << e.row;
      }
   }
}

TEST(AddressInfoCatalogueComparison, UnmatchedAddressesGiveTheBlankRow)
{
   ASSERT_GT(kNumBlanks, 0u);
   ControlPointAddress none; // the all-zero address matches no row
   const ControlPointAddressInfo& blankRow = qorvcommon::GetAddressInfo(none);
   const ExpectedAddressInfoRow blank = {.tokens = {0, 0, 0, 0, 0, 0, 0, 0},
                                         .sampleLength = 0,
                                         .reachable = 0,
                                         .family = 0,
                                         .valueCategory = 0,
                                         .windowType = 0,
                                         .setPolicy = 3,
                                         .synthesisPolicy = 38,
                                         .flags = 0,
                                         .isolateCategory1 = 0x8003,
                                         .isolateCategory2 = 0x8003,
                                         .isolateIndex = 0,
                                         .numTokens = 0,
                                         .defaultSource = -1,
                                         .defaultKind = 0,
                                         .defaultInteger = 0,
                                         .defaultNumber = 0.0,
                                         .defaultText = nullptr,
                                         .row = "blank row"};
   // The blank row's default is the process-wide empty value, not a value of its own.
   EXPECT_EQ(&blankRow.GetDefaultValue(), &qorvcommon::GetSharedEmptyControlPointValue());
   for (size_t i = 0; i < kNumBlanks; i++)
   {
      const ExpectedBlankAddress& b = kExpectedBlankAddresses[i];
      const ControlPointAddressInfo& info = qorvcommon::GetAddressInfo(ToAddress(b.tokens));
      EXPECT_EQ(&info, &blankRow) << "blank [" << i << "] " << b.why << " gives a row\n  address "
                                  << TokensText(b.tokens);
      const std::string diff = Differences(info, blank);
      EXPECT_TRUE(diff.empty()) << "blank [" << i << "] " << b.why << "\n  address " << TokensText(b.tokens) << "\n"
                                << diff;
   }
}

} // namespace
