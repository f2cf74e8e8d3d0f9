// Reads arbitrary bytes as a flat control-point value, a flat value list, a list or single set, or (as a flat
// message) a set archive handed to the factories; the first byte picks which. Whatever reads must write a flat form
// that reads back to the same flat form, never report more bytes consumed than given, and never grow a list by more
// values than its bytes can stand for.
#include <vector>

#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

constexpr uint32 MAX_REWRITTEN_VALUES = 1u << 16;

template <typename T>
std::vector<uint8> Flat(const T& obj)
{
   std::vector<uint8> b(obj.FlattenedSize() + 1, 0xA5);
   obj.Flatten(b.data());
   FUZZ_CHECK(b.back() == 0xA5); // nothing written past the announced size
   b.pop_back();
   return b;
}

/** Reads the flat form into a fresh T and checks that it writes the same bytes again. */
template <typename T>
void CheckStable(const std::vector<uint8>& flat)
{
   T again;
   FUZZ_CHECK(again.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   FUZZ_CHECK(Flat(again) == flat);
}

void CheckValue(const uint8* p, uint32 n)
{
   ControlPointValue v;
   uint32 consumed = 0xFFFFFFFF;
   const status_t r = v.Unflatten(p, n, &consumed);
   if ((r.IsError()) && (consumed == 0xFFFFFFFF)) return; // a short context leaves the count alone
   FUZZ_CHECK(consumed <= n);
   (void)v.ToString(true);
   if (r.IsError()) return;
   const std::vector<uint8> flat = Flat(v);
   ControlPointValue again;
   uint32 againConsumed = 0;
   FUZZ_CHECK(again.Unflatten(flat.data(), static_cast<uint32>(flat.size()), &againConsumed).IsOK());
   FUZZ_CHECK(againConsumed == flat.size());
   FUZZ_CHECK(Flat(again) == flat);
   // (The checksums of v and again may differ: a negative subcue other than -1 read from the wire is no context,
   // so the flat form does not carry it. From the second generation on, everything is stable.)
   ControlPointValue third;
   FUZZ_CHECK(third.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   FUZZ_CHECK(third.CalculateChecksum() == again.CalculateChecksum());
}

void CheckValueList(const uint8* p, uint32 n)
{
   Queue<ControlPointValue> q;
   const status_t r = UnflattenControlPointValuesFromBuffer(q, p, n);
   FUZZ_CHECK(static_cast<uint64>(q.GetNumItems()) <= 128ull * n);
   FUZZ_CHECK(q.GetNumItems() <= MAX_ITERABLE_VALUE_SET_SIZE);
   if (r.IsError()) return;
   ListValueSet set;
   set.GetValues() = q;
   CheckStable<ListValueSet>(Flat(set));
}

void CheckArchives(const uint8* p, uint32 n)
{
   Message archive;
   if (archive.Unflatten(p, n).IsError()) return;
   AddressSetRef a = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
   if (a())
   {
      FUZZ_CHECK(a()->TypeCode() == archive.what);
      Message out;
      const status_t saved = a()->SaveToArchive(out);
      // A set too large to walk (a multi set of boxes of far corners) is refused, not written; a box alone is
      // written, since its flat form is only its corners.
      if ((a()->GetSize() > MAX_ITERABLE_ADDRESS_SET_SIZE) && (a()->TypeCode() != BLOCK_ADDRESS_SET_TYPE_CODE))
      {
         FUZZ_CHECK(saved == B_TIMED_OUT);
         return;
      }
      FUZZ_CHECK(saved.IsOK());
      AddressSetRef again = GetDefaultAddressSetFactory()->GetControlPointAddressSet(out);
      FUZZ_CHECK(again());
      FUZZ_CHECK(Flat(*again()) == Flat(*a()));
   }
   ValueSetRef v = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
   uint32 numValues = 0;
   // No set read from outside declares more values than a walk takes.
   FUZZ_CHECK((v() == nullptr) || (v()->GetNumValues(numValues).IsError()) ||
              (numValues <= MAX_ITERABLE_VALUE_SET_SIZE));
   // Kinds that write their values out (filter, multi) expand a list that declares many values from few bytes.
   if ((v()) && ((v()->GetNumValues(numValues).IsError()) || (numValues <= MAX_REWRITTEN_VALUES)))
   {
      Message out;
      FUZZ_CHECK(v()->SaveToArchive(out).IsOK());
      ValueSetRef again = GetDefaultValueSetFactory()->GetControlPointValueSet(out);
      FUZZ_CHECK(again());
      FUZZ_CHECK(Flat(*again()) == Flat(*v()));
   }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   const uint8* p = data + 1;
   const uint32 n = static_cast<uint32>(size - 1);
   switch (data[0] % 7)
   {
   case 0:
      CheckValue(p, n);
      break;
   case 1:
      CheckValueList(p, n);
      break;
   case 2:
   {
      ListValueSet set;
      if (set.Unflatten(p, n).IsOK()) CheckStable<ListValueSet>(Flat(set));
      break;
   }
   case 3:
   {
      SingleValueSet set;
      if ((set.Unflatten(p, n).IsOK()) && (n >= 4)) CheckStable<SingleValueSet>(Flat(set));
      break;
   }
   case 4:
   {
      ListAddressSet set;
      if (set.Unflatten(p, n).IsOK())
      {
         const std::vector<uint8> flat = Flat(set);
         FUZZ_CHECK((n < 4) ? (set.GetSize() == 0) : (flat == std::vector<uint8>(p, p + flat.size())));
      }
      break;
   }
   case 5:
   {
      SingleAddressSet set;
      FUZZ_CHECK(set.Unflatten(p, n).IsOK());
      CheckStable<SingleAddressSet>(Flat(set));
      break;
   }
   default:
      CheckArchives(p, n);
      break;
   }
   return 0;
}
