// Reading the contents of address and value sets back into vectors, and making reference-counted sets, for the
// set tests.
#ifndef TESTS_SUPPORT_SETCONTENTSTESTSUPPORT_H
#define TESTS_SUPPORT_SETCONTENTSTESTSUPPORT_H

#include <utility>
#include <vector>

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace set_test
{

/** Every address the set's iterator gives, in order. */
inline std::vector<qorvcommon::ControlPointAddress> Addresses(const qorvcommon::IControlPointAddressSet& set)
{
   std::vector<qorvcommon::ControlPointAddress> out;
   qorvcommon::ControlPointAddressSetIterator iter;
   if (set.GetIterator(iter).IsOK())
      while (const qorvcommon::ControlPointAddress* a = iter.GetNextAddress()) out.push_back(*a);
   return out;
}

/** Up to max values, stopping at null; the caller chooses max beyond the expected count to see where it ends. */
inline std::vector<qorvcommon::ControlPointValue> Walk(const qorvcommon::IControlPointValueSet& set, corvid::uint32 max)
{
   std::vector<qorvcommon::ControlPointValue> out;
   qorvcommon::ControlPointValueSetIterator iter;
   if (set.GetIterator(iter).IsOK())
      while (out.size() < max)
      {
         const qorvcommon::ControlPointValue* v = iter.GetNextValue();
         if (v == nullptr) break;
         out.push_back(*v);
      }
   return out;
}

/** The values the set says it holds, stopping early at null; none when it cannot tell how many. */
inline std::vector<qorvcommon::ControlPointValue> Values(const qorvcommon::IControlPointValueSet& set)
{
   corvid::uint32 n = 0;
   if (set.GetNumValues(n).IsError()) return {};
   return Walk(set, n);
}

template <typename T, typename... Args>
corvid::Ref<T> Make(Args&&... args)
{
   return corvid::Ref<T>(newnothrow T(std::forward<Args>(args)...));
}

} // namespace set_test

#endif
