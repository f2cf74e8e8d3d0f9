// The typed value of one control point: one payload of twelve kinds, or none, with an optional context (time stamp,
// clp and subcue). A plain copyable record of fixed size; strings live inside it, messages, geometries, value lists,
// byte buffers and time bases are shared by counted reference.
#ifndef QORVCOMMON_CONTROLPOINTS_CONTROLPOINTVALUE_H
#define QORVCOMMON_CONTROLPOINTS_CONTROLPOINTVALUE_H

#include <new>

#include "corvid/message/Message.h"
#include "corvid/support/Point.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/HashParts.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/IValueGeometry.h"
#include "qorvcommon/controlpoints/ValueContextInfo.h"

namespace qorvcommon
{

class ListValueSet;
class IControlPointValueNormalizer;
class TrajectoryPlaybackTimeBase;

enum ValueType : corvid::uint8
{
   VALUE_TYPE_UNSET = 0,
   VALUE_TYPE_BOOL,
   VALUE_TYPE_FLOAT,
   VALUE_TYPE_INT32,
   VALUE_TYPE_STRING,
   VALUE_TYPE_POINT,
   VALUE_TYPE_MESSAGE,
   VALUE_TYPE_GEOMETRY,
   VALUE_TYPE_ADDRESS,
   VALUE_TYPE_INT64,
   VALUE_TYPE_VLIST,
   VALUE_TYPE_BYTES,
   VALUE_TYPE_TPTB,
   NUM_VALUE_TYPES
};

/** Type code of a value's flat form inside a Message field. */
inline constexpr corvid::uint32 CONTROL_POINT_VALUE_TYPE_CODE = 0x63707676; // 'cpvv'

/** The IEEE-754 bit pattern of a float. */
corvid::uint32 GetBits(corvid::float32 f);

class ControlPointValue
{
public:
   ControlPointValue() noexcept : _ts(0), _typeAndCLP(0), _subcue(-1) {}
   /** A string value (empty for null), without context. */
   ControlPointValue(const char* text);
   ControlPointValue(const ControlPointValue& rhs) : ControlPointValue() { *this = rhs; }
   ~ControlPointValue() { ChangeType(VALUE_TYPE_UNSET); }

   ControlPointValue& operator=(const ControlPointValue& rhs);

   // ---- kind and context ----

   ValueType GetValueType() const { return static_cast<ValueType>(_typeAndCLP >> 12); }
   ValueType GetType() const { return GetValueType(); }

   corvid::int64 GetTimeStamp() const { return _ts; }
   void SetTimeStamp(corvid::int64 ts) { _ts = ts; }
   /** -1 when absent. */
   corvid::int32 GetCLP() const { return static_cast<corvid::int32>(_typeAndCLP & VALUE_CLP_MASK) - 1; }
   /** clp from -1 (none) to 4094. */
   void SetCLP(corvid::int32 clp)
   {
      _typeAndCLP = static_cast<corvid::uint16>((_typeAndCLP & ~VALUE_CLP_MASK) | ((clp + 1) & VALUE_CLP_MASK));
   }
   corvid::int16 GetSubcue() const { return _subcue; }
   void SetSubcue(corvid::int16 subcue) { _subcue = subcue; }
   ValueContextInfo GetContextInfo() const
   {
      return ValueContextInfo{_ts, static_cast<corvid::uint16>(_typeAndCLP & VALUE_CLP_MASK), _subcue};
   }
   void SetContextInfo(const ValueContextInfo& ci)
   {
      _ts = ci.ts;
      _typeAndCLP = static_cast<corvid::uint16>((_typeAndCLP & ~VALUE_CLP_MASK) | (ci.clpBits & VALUE_CLP_MASK));
      _subcue = ci.subcue;
   }
   /** A time stamp, a clp or a subcue of 0 or more. */
   bool HasContextInfo() const { return (_ts != 0) || ((_typeAndCLP & VALUE_CLP_MASK) != 0) || (_subcue >= 0); }

   /** Switches the kind, releasing the old payload and starting the new one at its default; the context stays. */
   void ChangeType(ValueType type);

   // ---- setters ----

   void SetValueBool(bool b);
   void SetValueFloat(corvid::float32 f);
   void SetValueInt32(corvid::int32 i);
   void SetValueString(const corvid::String& s);
   void SetValuePoint(const corvid::Point& p);
   void SetValueMessage(const corvid::Ref<corvid::Message>& msg);
   /** Takes any geometry kind, in practice a Ref<CoreGeometry>. */
   void SetValueCoreGeometry(const corvid::Ref<IValueGeometry>& geom);
   void SetValueAddress(const ControlPointAddress& a);
   void SetValueInt64(corvid::int64 i);
   void SetValueVList(const corvid::Ref<ListValueSet>& list);
   void SetValueBytes(const corvid::ConstRef<corvid::ByteBuffer>& bytes);
   void SetValueTPTB(const corvid::ConstRef<TrajectoryPlaybackTimeBase>& tb);

   // ---- getters: the payload when the kind matches, else the default; never a conversion ----

   bool GetValueBool(bool dflt = false) const;
   corvid::float32 GetValueFloat(corvid::float32 dflt = -1.0f) const;
   corvid::int32 GetValueInt32(corvid::int32 dflt = 0) const;
   const corvid::String& GetValueString() const;
   const corvid::Point& GetValuePoint() const;
   const corvid::Ref<corvid::Message>& GetValueMessage() const;
   const corvid::Ref<IValueGeometry>& GetValueCoreGeometry() const;
   const ControlPointAddress& GetValueAddress() const;
   corvid::int64 GetValueInt64(corvid::int64 dflt = 0) const;
   const corvid::Ref<ListValueSet>& GetValueVList() const;
   const corvid::ConstRef<corvid::ByteBuffer>& GetValueBytes() const;
   const corvid::ConstRef<TrajectoryPlaybackTimeBase>& GetValueTPTB() const;

   /** The kind's default payload (unset for a kind outside 0..12); the context stays. */
   void SetToDefaultForValueType(ValueType type);
   bool IsDefaultValue() const;

   // ---- identity ----

   /** Kind and payload (references by identity); the context is not compared. */
   bool operator==(const ControlPointValue& rhs) const;
   bool operator!=(const ControlPointValue& rhs) const { return !(*this == rhs); }
   /** Kind, context and the contents of referenced objects. */
   bool IsDeeplyEqualTo(const ControlPointValue& rhs) const;
   /** Ignores the context; -0.0 hashes as 0.0, so values that compare equal hash alike. */
   corvid::uint32 HashCode() const { return corvid::HashParts::PlainHashOf(*this); }
   void AddHashParts(corvid::HashParts& parts) const;
   /** Includes the context. */
   corvid::uint32 CalculateChecksum() const;
   /** The IEEE-754 bit pattern of a float. */
   static corvid::uint32 GetBits(corvid::float32 f) { return qorvcommon::GetBits(f); }

   // ---- flat form ----

   static constexpr bool IsFixedSize() { return false; }
   static constexpr corvid::uint32 TypeCode() { return CONTROL_POINT_VALUE_TYPE_CODE; }
   bool AllowsTypeCode(corvid::uint32 code) const { return (code == TypeCode()) || (code == corvid::B_RAW_TYPE); }
   corvid::uint32 FlattenedSize() const;
   void Flatten(corvid::uint8* buffer) const;
   /** Reads one flat value. The count stored in optRetBytesRead never exceeds numBytes. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes,
                              corvid::uint32* optRetBytesRead = nullptr);
   /** Copies another flattenable's flat form into this value. */
   corvid::status_t CopyFromImplementation(const corvid::Flattenable& source);

   // ---- order, arithmetic and conversion ----

   /** Values of different kinds order by kind number; within a kind by payload (see the .cpp). */
   bool operator<(const ControlPointValue& rhs) const;
   bool operator>(const ControlPointValue& rhs) const { return rhs < *this; }

   /** A new value: numeric kinds lose their context, other kinds are copied. */
   ControlPointValue AbsoluteValue() const;

   /** Change this value only when rhs is of the same kind; the context stays. Never trap: a zero integer divisor
    *  gives 0, and the smallest integer divided by -1 stays the smallest integer. */
   ControlPointValue& operator+=(const ControlPointValue& rhs);
   ControlPointValue& operator-=(const ControlPointValue& rhs);
   ControlPointValue& operator*=(const ControlPointValue& rhs);
   ControlPointValue& operator/=(const ControlPointValue& rhs);

   /** A new value of the given kind made from this one. */
   ControlPointValue CoercedToType(ValueType type) const;

   /** The value at atTime of a value list read as a path of time-stamped values; any other value is returned as it
    *  is. retStillChanging tells whether the value moves on after atTime. */
   ControlPointValue GetInterpolatedTrajectoryValue(corvid::int64 atTime, bool& retStillChanging,
                                                    const IControlPointValueNormalizer* optNormalizer) const;

   // ---- persistence text ----

   /** The payload as text that SetValueFromString() reads back; quoted where a reader splits at blanks. */
   corvid::String SaveValueToString(bool quoteIfNecessary) const;
   /** Sets the payload from such a text, as the given kind; the context stays. */
   void SetValueFromString(const corvid::String& text, ValueType type);

   // ---- debug text ----

   corvid::String ToString(bool verbose = false) const;
   void PrintToStream() const;

private:
   void SetKindBits(ValueType type)
   {
      _typeAndCLP =
          static_cast<corvid::uint16>((_typeAndCLP & VALUE_CLP_MASK) | (static_cast<corvid::uint16>(type) << 12));
   }
   template <typename T>
   T& Payload()
   {
      return *std::launder(reinterpret_cast<T*>(_payload));
   }
   template <typename T>
   const T& Payload() const
   {
      return *std::launder(reinterpret_cast<const T*>(_payload));
   }
   /** Header byte, context and payload size of the geometry's archive, or false when it cannot be archived. */
   bool GetGeometryArchive(corvid::MessageRef& retArchive) const;
   corvid::status_t UnflattenPayload(ValueType type, bool isNull, const corvid::uint8* p, corvid::uint32 r,
                                     corvid::uint32& retConsumed);

   alignas(8) unsigned char _payload[16];
   corvid::int64 _ts;
   corvid::uint16 _typeAndCLP; // kind in bits 12..15, clp + 1 in bits 0..11
   corvid::int16 _subcue;
};

/** The negated value: numeric kinds lose their context, other kinds are copied. */
ControlPointValue operator-(const ControlPointValue& v);

} // namespace qorvcommon

#endif
