// Small pieces shared by the normalizer classes: values made in one expression, the flat value lists their archives
// hold, and the hash of a float's bytes that their checksums add.
#ifndef QORVCOMMON_NORM_NORMALIZERHELPERS_H
#define QORVCOMMON_NORM_NORMALIZERHELPERS_H

#include <initializer_list>

#include "corvid/message/Message.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

ControlPointValue MakeBoolValue(bool b);
ControlPointValue MakeFloatValue(corvid::float32 f);
ControlPointValue MakeInt32Value(corvid::int32 i);
ControlPointValue MakeInt64Value(corvid::int64 i);
ControlPointValue MakeStringValue(const corvid::String& s);

/** One-letter value makers for the normalizer tables; a table's source states
 *  `using namespace qorvcommon::value_shorthands;`. */
namespace value_shorthands
{
inline ControlPointValue F(corvid::float32 f)
{
   return MakeFloatValue(f);
}
inline ControlPointValue I(corvid::int32 i)
{
   return MakeInt32Value(i);
}
inline ControlPointValue L(corvid::int64 i)
{
   return MakeInt64Value(i);
}
} // namespace value_shorthands

/** The largest polar radius: the diagonal of the 1000 x 1000 map, as a single-precision value. */
inline constexpr corvid::float32 POLAR_RADIUS_MAXIMUM = 1414.2135f;

/** Appends one item to the field: the values, in order, as a flat value list ('cvi1'); empty values stay items. */
corvid::status_t AddValueListToArchive(corvid::Message& archive, const char* fieldName,
                                       std::initializer_list<const ControlPointValue*> values);
corvid::status_t AddValueListToArchive(corvid::Message& archive, const char* fieldName,
                                       const corvid::Queue<ControlPointValue>& values);

/** Item `index` of the field read as a flat value list into retValues (emptied first, and left empty on error). */
corvid::status_t FindValueListInArchive(const corvid::Message& archive, const char* fieldName, corvid::uint32 index,
                                        corvid::Queue<ControlPointValue>& retValues);

/** The hash (seed 0) of a float's four bytes; both zeros hash as four zero bytes. */
corvid::uint32 HashFloatBytes(corvid::float32 f);

} // namespace qorvcommon

#endif
