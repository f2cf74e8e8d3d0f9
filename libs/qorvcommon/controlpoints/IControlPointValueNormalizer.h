// The interface of a value normalizer: conversion between a control point's raw value and its normalized form.
#ifndef QORVCOMMON_CONTROLPOINTS_ICONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_CONTROLPOINTS_ICONTROLPOINTVALUENORMALIZER_H

#include "corvid/util/BitChord.h"
#include "corvid/util/RefCount.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

enum
{
   NORM_FLAG_RELATIVE = 0,   // the value is a change to add, not a setting
   NORM_FLAG_MINUS_INFINITY, // decibel displays show minus infinity at or below -90 dB
   NUM_NORM_FLAGS
};

struct NormFlagsTag;
using NormFlags = corvid::BitChord<NUM_NORM_FLAGS, NormFlagsTag>;

class IControlPointValueNormalizer : public corvid::RefCountable
{
public:
   /** The normalized form of a raw value. */
   virtual ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const = 0;
   /** The raw value of a normalized one: a float 0.0 gives the raw minimum, 1.0 the raw maximum. */
   virtual ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const = 0;
};

using ConstControlPointValueNormalizerRef = corvid::ConstRef<IControlPointValueNormalizer>;

} // namespace qorvcommon

#endif
