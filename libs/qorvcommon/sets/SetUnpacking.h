#ifndef QORVCOMMON_SETS_SETUNPACKING_H
#define QORVCOMMON_SETS_SETUNPACKING_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

/** Tokens that put a control point's wait time or fade time in front of its address. */
inline constexpr corvid::int16 WAIT_TIME_TOKEN = static_cast<corvid::int16>(0x8007);
inline constexpr corvid::int16 FADE_TIME_TOKEN = static_cast<corvid::int16>(0x8008);

/** Calls fn(address, value) for the pairs of the two sets read in step, until either set ends or fn returns false.
 *  An iterator that cannot be had is returned as the error, and fn is not called. */
template <typename Fn>
corvid::status_t ForEachAddressValuePair(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                         Fn&& fn)
{
   ControlPointAddressSetIterator ai;
   ControlPointValueSetIterator vi;
   if (const corvid::status_t r = addresses.GetIterator(ai); r.IsError()) return r;
   if (const corvid::status_t r = values.GetIterator(vi); r.IsError()) return r;
   while (true)
   {
      const ControlPointAddress* a = ai.GetNextAddress();
      const ControlPointValue* v = a ? vi.GetNextValue() : nullptr;
      if ((a == nullptr) || (v == nullptr) || (!fn(*a, *v))) break;
   }
   return corvid::B_NO_ERROR;
}

/** Puts up to maxPairs address/value pairs, read in step, into table (a repeated address takes the later value and
 *  keeps its place). Stops at the end of either set; value iterators that never end are bounded by the addresses. */
corvid::status_t UnpackAddressValuePairs(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                         corvid::Hashtable<ControlPointAddress, ControlPointValue>& table,
                                         corvid::uint32 maxPairs);

/** The first address and first value; B_DATA_NOT_FOUND (out arguments untouched) when either set is empty. */
corvid::status_t UnpackAddressValuePair(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                        ControlPointAddress& retAddress, ControlPointValue& retValue);

/** Puts every address of the set into table. */
corvid::status_t UnpackAddresses(const IControlPointAddressSet& addresses,
                                 corvid::Hashtable<ControlPointAddress, corvid::Void>& table);

/** The number of distinct addresses of setA that setB lacks; setA's size when setB is null or empty; 0 on failure. */
corvid::uint32 GetNumCPsInSetAThatAreNotInSetB(const IControlPointAddressSet* setA,
                                               const IControlPointAddressSet* setB);

/** The value after currentValue among the first maxValues values of the iterator (which does not move), wrapping to
 *  the first; the first value when currentValue is absent; the empty value for an empty sequence. */
ControlPointValue GetNextValueInSequence(const ControlPointValueSetIterator& iterator,
                                         const ControlPointValue& currentValue, corvid::uint32 maxValues);

/** The wait-time and fade-time addresses of the set's control points, or null when there are none. With cheat, the
 *  set's structure is used (blocks, multi and indexed block sets; the first address's flags stand for a block) and
 *  other kinds give null with a log line. */
AddressSetRef CreateCaptureTimesAddressSet(const IControlPointAddressSet& set, bool cheat);

} // namespace qorvcommon

#endif
