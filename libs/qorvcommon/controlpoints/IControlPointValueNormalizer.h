// The interface of a value normalizer: conversion between a control point's raw value and its normalized form (a
// fader position, a text, another value), and the archive every normalizer writes of itself. Normalizers are shared
// and immutable once set up: every conversion is const and may run on any thread.
#ifndef QORVCOMMON_CONTROLPOINTS_ICONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_CONTROLPOINTS_ICONTROLPOINTVALUENORMALIZER_H

#include "corvid/message/Message.h"
#include "corvid/util/BitChord.h"
#include "corvid/util/Cloneable.h"
#include "corvid/util/Queue.h"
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

/** Every normalizer class's type code is this plus a small number of its own. */
inline constexpr corvid::uint32 NORMALIZER_TYPE_CODE_BASE = 0x6E6F726D; // 'norm'

/** The type code 'norm' + n. */
constexpr corvid::uint32 NormalizerTypeCode(corvid::uint32 n)
{
   return NORMALIZER_TYPE_CODE_BASE + n;
}

/** Archive field of the data type key; written only when the key is 0 or more. */
inline constexpr const char* NORMALIZER_DATA_TYPE_KEY_FIELD = "_dtk";

class IControlPointValueNormalizer : public corvid::RefCountable, public corvid::Cloneable
{
public:
   IControlPointValueNormalizer() = default;
   explicit IControlPointValueNormalizer(corvid::int32 dataTypeKey) : _dataTypeKey(dataTypeKey) {}
   IControlPointValueNormalizer(const IControlPointValueNormalizer& rhs)
       : corvid::RefCountable(), corvid::Cloneable(), _dataTypeKey(rhs._dataTypeKey)
   {
   }
   IControlPointValueNormalizer& operator=(const IControlPointValueNormalizer& rhs)
   {
      _dataTypeKey = rhs._dataTypeKey;
      return *this;
   }
   ~IControlPointValueNormalizer() override = default;

   /** Sets the archive's what-code to TypeCode() and adds "_dtk" when the data type key is 0 or more. Subclasses
    *  call it first and stop at its error. */
   virtual corvid::status_t SaveToArchive(corvid::Message& archive) const;

   /** B_TYPE_MISMATCH, and nothing changed, for an archive of another type code; otherwise reads "_dtk" (-1 when
    *  absent, negative or not an int32). Subclasses call it first and stop at its error. */
   virtual corvid::status_t SetFromArchive(const corvid::Message& archive);

   /** 'norm' plus the class's own number; the archive's what-code. */
   virtual corvid::uint32 TypeCode() const = 0;

   /** The normalized form of a raw value; an input the class cannot convert gives the empty value. */
   virtual ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const = 0;

   /** The raw value of a normalized one; an input the class cannot convert gives the empty value. */
   virtual ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const = 0;

   /** True exactly when the category is the data type key. */
   virtual bool AcceptsDataTypeKey(corvid::int32 category) const { return category == _dataTypeKey; }

   /** Lets a text normalizer decide how a typed character changes the entry text: B_NO_ERROR when it has dealt with
    *  it (the new text in entryText), an error (B_UNIMPLEMENTED by default) to leave it to the caller. */
   virtual corvid::status_t FilterInputCharacter(corvid::String& entryText, const corvid::String& typedCharacter) const;

   /** TypeCode() plus the data type key, wrapping. */
   virtual corvid::uint32 CalculateChecksum() const;

   /** Appends raw values the class offers as typical choices, limited by maxCount; B_UNIMPLEMENTED by default. */
   virtual corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                               corvid::Queue<ControlPointValue>& out) const;

   /** The value category served, -1 for none. */
   corvid::int32 GetDataTypeKey() const { return _dataTypeKey; }
   /** Only while the normalizer is being set up, before it is shared. */
   void SetDataTypeKey(corvid::int32 dataTypeKey) { _dataTypeKey = dataTypeKey; }

private:
   corvid::int32 _dataTypeKey = -1;
};

using ConstControlPointValueNormalizerRef = corvid::ConstRef<IControlPointValueNormalizer>;

} // namespace qorvcommon

#endif
