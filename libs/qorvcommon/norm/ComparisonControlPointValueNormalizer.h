// Compares a value with a comparand by one of six operators and returns one of two results (type code 'noru').
#ifndef QORVCOMMON_NORM_COMPARISONCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_COMPARISONCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

/** The input stands left of the operator, the comparand right; any other number is false. */
enum ComparisonOperator : corvid::int32
{
   COMPARISON_EQUAL = 0,
   COMPARISON_LESS,
   COMPARISON_LESS_OR_EQUAL,
   COMPARISON_GREATER,
   COMPARISON_GREATER_OR_EQUAL,
   COMPARISON_NOT_EQUAL,
};

class ComparisonControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   /** Empty comparand, operator equal, results the bools true and false. */
   ComparisonControlPointValueNormalizer();

   corvid::uint32 TypeCode() const override { return COMPARISON_NORMALIZER_TYPE_CODE; }
   /** The value (coerced to the comparand's kind when it has another) compared with the comparand: the normalized
    *  result for true or for false. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The raw result for false when the value is the normalized result for false, else the raw result for true. */
   ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;
   /** "cc_v": comparand, raw true, raw false, normalized true, normalized false; "cc_op" unless equal. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   void SetComparand(const ControlPointValue& comparand) { _comparand = comparand; }
   void SetOperator(corvid::int32 op) { _operator = op; }
   void SetResults(const ControlPointValue& rawTrue, const ControlPointValue& rawFalse,
                   const ControlPointValue& normalizedTrue, const ControlPointValue& normalizedFalse);
   const ControlPointValue& GetComparand() const { return _comparand; }
   corvid::int32 GetOperator() const { return _operator; }

   DECLARE_STANDARD_CLONE_METHOD(ComparisonControlPointValueNormalizer);

private:
   bool Compare(const ControlPointValue& v) const;

   ControlPointValue _comparand;
   ControlPointValue _rawTrue;
   ControlPointValue _rawFalse;
   ControlPointValue _normalizedTrue;
   ControlPointValue _normalizedFalse;
   corvid::int32 _operator = COMPARISON_EQUAL;
};

} // namespace qorvcommon

#endif
