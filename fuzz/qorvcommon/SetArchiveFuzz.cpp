// Reads arbitrary bytes as the flat form of an archived set; the first byte picks one of the thirteen type codes.
// A set that reads must walk exactly as many addresses as it counts (or refuse to walk one too large), leave no
// nesting level open, and write an archive that reads back and writes the same bytes again. Sets of more than
// MAX_WALKED addresses are not walked here, so that one input stays quick.
#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/NestingDepthGuard.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/SetsCommand.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

const uint32 CODES[] = {
    LIST_ADDRESS_SET_TYPE_CODE,          BLOCK_ADDRESS_SET_TYPE_CODE,
    TABLE_ADDRESS_SET_TYPE_CODE,         MULTI_ADDRESS_SET_TYPE_CODE,
    INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE, SINGLE_ADDRESS_SET_TYPE_CODE,
    FILTER_ADDRESS_SET_TYPE_CODE,        LIST_VALUE_SET_TYPE_CODE,
    TABLE_VALUE_SET_TYPE_CODE,           MULTI_VALUE_SET_TYPE_CODE,
    SINGLE_VALUE_SET_TYPE_CODE,          FILTER_VALUE_SET_TYPE_CODE,
    NEGATE_VALUE_SET_TYPE_CODE,
};

/** Value sets that declare more values than this are not walked or rewritten (a list may repeat its values). */
constexpr uint32 MAX_VALUES = 1u << 12;

/** Address sets larger than this are not walked (a box of a few corners can count millions of addresses). */
constexpr uint32 MAX_WALKED = 1u << 14;

std::vector<uint8> FlatOf(const Flattenable& f)
{
   std::vector<uint8> out(f.FlattenedSize());
   f.Flatten(out.data());
   return out;
}

void CheckAddresses(const IControlPointAddressSet& set)
{
   const uint32 size = set.GetSize();
   ControlPointAddressSetIterator iter;
   if (size > MAX_ITERABLE_ADDRESS_SET_SIZE)
   {
      FUZZ_CHECK(set.GetIterator(iter) == B_TIMED_OUT);
      // A box is archived all the same: its flat form is only its corners.
      if (set.TypeCode() == BLOCK_ADDRESS_SET_TYPE_CODE)
      {
         MessageRef cmd = MakeSetsCommand(1, &set, nullptr);
         FUZZ_CHECK(cmd());
         ConstAddressSetRef back = GetAddressSet(*cmd());
         FUZZ_CHECK((back()) && (back()->GetSize() == size) && (FlatOf(*back()) == FlatOf(set)));
      }
      return;
   }
   FUZZ_CHECK(set.GetIterator(iter).IsOK());
   if (size <= MAX_WALKED)
   {
      uint32 n = 0;
      while (iter.GetNextAddress()) FUZZ_CHECK(++n <= size);
      FUZZ_CHECK(n == size);
   }

   // Through the sets command, twice: the second pass writes the same bytes as the first.
   MessageRef cmd = MakeSetsCommand(1, &set, nullptr);
   FUZZ_CHECK(cmd());
   ConstAddressSetRef second = GetAddressSet(*cmd());
   FUZZ_CHECK(second());
   MessageRef cmd2 = MakeSetsCommand(1, second(), nullptr);
   FUZZ_CHECK(cmd2());
   ConstAddressSetRef third = GetAddressSet(*cmd2());
   FUZZ_CHECK(third());
   FUZZ_CHECK(FlatOf(*second()) == FlatOf(*third()));
   FUZZ_CHECK(second()->GetSize() == third()->GetSize());
}

void CheckValues(const IControlPointValueSet& set)
{
   uint32 count = 0;
   if (set.GetNumValues(count).IsError()) return;
   FUZZ_CHECK(count <= MAX_ITERABLE_VALUE_SET_SIZE); // no set read from outside declares more than a walk takes
   if (count > MAX_VALUES) return;
   ControlPointValueSetIterator iter;
   FUZZ_CHECK(set.GetIterator(iter).IsOK());
   for (uint32 i = 0; i < count; i++)
      if (iter.GetNextValue() == nullptr) break;

   MessageRef cmd = MakeSetsCommand(1, nullptr, &set);
   FUZZ_CHECK(cmd());
   ConstValueSetRef second = GetValueSet(*cmd());
   FUZZ_CHECK(second());
   MessageRef cmd2 = MakeSetsCommand(1, nullptr, second());
   FUZZ_CHECK(cmd2());
   ConstValueSetRef third = GetValueSet(*cmd2());
   FUZZ_CHECK(third());
   FUZZ_CHECK(FlatOf(*second()) == FlatOf(*third()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 1) || (size > 1 + corvid_fuzz::MAX_FRAME_BODY)) return 0;
   const uint32 code = CODES[data[0] % (sizeof(CODES) / sizeof(CODES[0]))];
   const bool isAddressSet = ((code >> 16) & 0xFF) == 's';
   Message archive(code);
   if ((size > 1) &&
       (archive.AddData(isAddressSet ? "cpas" : "cpvs", B_RAW_TYPE, data + 1, static_cast<uint32>(size - 1)).IsError()))
      return 0;

   if (isAddressSet)
   {
      AddressSetRef set = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
      if (set()) CheckAddresses(*set());
   }
   else
   {
      ValueSetRef set = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
      if (set()) CheckValues(*set());
   }
   FUZZ_CHECK(NestingDepthGuard::GetCurrentDepth() == 0);
   return 0;
}
