// How the sets that hold other sets (multi, negate) read one inner set from its type code and flat bytes, and how
// they label an inner set in their own flat forms.
#ifndef QORVCOMMON_SETS_NESTEDSETREADING_H
#define QORVCOMMON_SETS_NESTEDSETREADING_H

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

/** The deepest nesting of unions (multi sets in multi sets) that the readers accept. The system's own sets nest two
 *  deep at most (a union of a subcue's wildcard expansions); a balanced union of 65 536 parts takes sixteen. */
inline constexpr corvid::uint32 MAX_SET_UNION_DEPTH = 16;

/** A set read from outside nests unions deeper than MAX_SET_UNION_DEPTH. */
inline constexpr corvid::status_t B_SET_UNIONS_TOO_DEEP("Set Unions Nested Too Deep");

/** Each union being read keeps one on its stack: its level among the unions read on this thread right now. */
class SetUnionDepthGuard
{
public:
   SetUnionDepthGuard() noexcept { _depth++; }
   ~SetUnionDepthGuard() { _depth--; }
   SetUnionDepthGuard(const SetUnionDepthGuard&) = delete;
   SetUnionDepthGuard& operator=(const SetUnionDepthGuard&) = delete;

   /** True when this union lies deeper than MAX_SET_UNION_DEPTH. */
   bool IsTooDeep() const noexcept { return _depth > MAX_SET_UNION_DEPTH; }

   static corvid::uint32 GetCurrentDepth() noexcept { return _depth; }

private:
   static inline thread_local corvid::uint32 _depth = 0;
};

/** A new address set of the code's kind read from the bytes. Null with B_BAD_DATA when the factory knows no such
 *  kind (it logs the code); null with the kind's own error when it refuses the bytes; null with B_SET_WALK_LIMIT
 *  when the received message's span on this thread is past its ceiling (ReceivedSetSpan.h). */
AddressSetRef ReadNestedAddressSet(corvid::uint32 typeCode, const corvid::uint8* bytes, corvid::uint32 numBytes,
                                   corvid::status_t& retStatus);

/** The same for value sets (charged to the span as well). A negate set, which cannot be made from no bytes, is read
 * from an archive of the bytes instead, so that negate sets nested in multi and negate sets read back. */
ValueSetRef ReadNestedValueSet(corvid::uint32 typeCode, const corvid::uint8* bytes, corvid::uint32 numBytes,
                               corvid::status_t& retStatus);

/** The code written before an inner value set: a table value set writes a list's flat form, so it is labelled as
 *  a list ('cvi1'), the code its bytes read back as. */
inline corvid::uint32 GetNestedValueSetLabel(const IControlPointValueSet& set)
{
   const corvid::uint32 code = set.TypeCode();
   return (code == TABLE_VALUE_SET_TYPE_CODE) ? LIST_VALUE_SET_TYPE_CODE : code;
}

/** a + b for the sizes and counts of nested sets, stopping at the largest uint32 instead of wrapping. */
inline corvid::uint32 SaturatingSizeAdd(corvid::uint32 a, corvid::uint32 b)
{
   return (a > 0xFFFFFFFFu - b) ? 0xFFFFFFFFu : a + b;
}

} // namespace qorvcommon

#endif
