/*
 * Reduces a value to one of two results by comparing it with a stored comparand. NormalizeValue
 * brings the input to the comparand's kind, lets Compare apply the operator and returns the
 * matching normalized result; DenormalizeValue maps a normalized result back to its raw partner
 * without comparing against the comparand. The archive holds the five values as one list told
 * apart by position, so SaveToArchive and SetFromArchive must keep the same order.
 */
#include "qorvcommon/norm/ComparisonControlPointValueNormalizer.h"

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

ComparisonControlPointValueNormalizer::ComparisonControlPointValueNormalizer()
    : _rawTrue(MakeBoolValue(true)), _rawFalse(MakeBoolValue(false)), _normalizedTrue(MakeBoolValue(true)),
      _normalizedFalse(MakeBoolValue(false))
{
}

void ComparisonControlPointValueNormalizer::SetResults(const ControlPointValue& rawTrue,
                                                       const ControlPointValue& rawFalse,
                                                       const ControlPointValue& normalizedTrue,
                                                       const ControlPointValue& normalizedFalse)
{
   _rawTrue = rawTrue;
   _rawFalse = rawFalse;
   _normalizedTrue = normalizedTrue;
   _normalizedFalse = normalizedFalse;
}

bool ComparisonControlPointValueNormalizer::Compare(const ControlPointValue& v) const
{
   switch (_operator)
   {
   case COMPARISON_EQUAL:
      return v == _comparand;
   case COMPARISON_LESS:
      return v < _comparand;
   case COMPARISON_LESS_OR_EQUAL:
      // Written as "not greater", so a pair for which neither < nor > holds passes both this
      // operator and COMPARISON_GREATER_OR_EQUAL.
      return !(v > _comparand);
   case COMPARISON_GREATER:
      return v > _comparand;
   case COMPARISON_GREATER_OR_EQUAL:
      return !(v < _comparand);
   case COMPARISON_NOT_EQUAL:
      return v != _comparand;
   default:
      // SetOperator and SetFromArchive store any number, so an unknown operator ends up here and
      // always selects the false result.
      return false;
   }
}

ControlPointValue ComparisonControlPointValueNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   // Only an input of another kind is coerced; Compare is meant to see two values of one kind.
   const bool result = (raw.GetValueType() == _comparand.GetValueType())
                           ? Compare(raw)
                           : Compare(raw.CoercedToType(_comparand.GetValueType()));
   return result ? _normalizedTrue : _normalizedFalse;
}

ControlPointValue ComparisonControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                          NormFlags) const
{
   // The false result is tested first, so when both normalized results are equal the raw false
   // value is returned. A value matching neither result counts as true.
   return (normalized == _normalizedFalse) ? _rawFalse : _rawTrue;
}

uint32 ComparisonControlPointValueNormalizer::CalculateChecksum() const
{
   // Covers each field that SaveToArchive writes; a new field belongs in both.
   return IControlPointValueNormalizer::CalculateChecksum() + _comparand.CalculateChecksum() +
          _rawTrue.CalculateChecksum() + _rawFalse.CalculateChecksum() + _normalizedTrue.CalculateChecksum() +
          _normalizedFalse.CalculateChecksum() + static_cast<uint32>(_operator);
}

status_t ComparisonControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   if ((ret = AddValueListToArchive(archive, "cc_v",
                                    {&_comparand, &_rawTrue, &_rawFalse, &_normalizedTrue, &_normalizedFalse}))
           .IsError())
      return ret;
   // Equality is left out of the archive, and SetFromArchive reads a missing "cc_op" as equality.
   return (_operator != COMPARISON_EQUAL) ? archive.AddInt32("cc_op", _operator) : B_NO_ERROR;
}

status_t ComparisonControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   Queue<ControlPointValue> values;
   (void)FindValueListInArchive(archive, "cc_v", 0, values);
   ControlPointValue* const fields[] = {&_comparand, &_rawTrue, &_rawFalse, &_normalizedTrue, &_normalizedFalse};
   // Every field is overwritten, so nothing from an earlier state survives. Items the list lacks
   // become empty values, not the constructor's bools: a list of three leaves both normalized
   // results empty.
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(fields); i++)
      *fields[i] = (i < values.GetNumItems()) ? values[i] : ControlPointValue();
   int32 op = COMPARISON_EQUAL;
   _operator = archive.FindInt32("cc_op", 0, op).IsOK() ? op : COMPARISON_EQUAL;
   return B_NO_ERROR;
}

} // namespace qorvcommon
