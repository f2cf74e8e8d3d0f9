// Order, negation, absolute value and the compound arithmetic of control-point values.
#include <cmath>
#include <cstdint>

#include "corvid/util/StringUtilities.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

// Gives points a single number to order by, the squared distance from the origin. Without the
// square root the order is the same: (3, 4) gives 25 and (6, 0) gives 36.
float32 SquaredDistance(const Point& p)
{
   return (p.x() * p.x()) + (p.y() * p.y());
}

// Turns the held reference into an integer so that operator< can order reference kinds by
// identity, in line with operator==. A null reference gives 0 and so sorts before objects; kinds
// that hold no reference also give 0. The order follows memory addresses, so it may differ from
// one run to the next.
uintptr_t ReferenceAddress(const ControlPointValue& v)
{
   switch (v.GetValueType())
   {
   case VALUE_TYPE_MESSAGE:
      return reinterpret_cast<uintptr_t>(v.GetValueMessage()());
   case VALUE_TYPE_GEOMETRY:
      return reinterpret_cast<uintptr_t>(v.GetValueCoreGeometry()());
   case VALUE_TYPE_VLIST:
      return reinterpret_cast<uintptr_t>(v.GetValueVList()());
   case VALUE_TYPE_BYTES:
      return reinterpret_cast<uintptr_t>(v.GetValueBytes()());
   case VALUE_TYPE_TPTB:
      return reinterpret_cast<uintptr_t>(v.GetValueTPTB()());
   default:
      return 0;
   }
}

// Wrapping integer arithmetic without undefined behaviour.
template <typename T, typename U>
T WrapAdd(T a, T b)
{
   // U must be the unsigned type of the same width as T. Unsigned sums wrap by definition where
   // signed ones would be undefined: for int32, 2147483647 + 1 becomes -2147483648.
   return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}
template <typename T, typename U>
T WrapSub(T a, T b)
{
   return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
}
template <typename T, typename U>
T WrapMul(T a, T b)
{
   return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
}
/** Truncating quotient; 0 for a zero divisor, and the smallest value by -1 wraps to itself. */
template <typename T, typename U>
T SafeDiv(T a, T b)
{
   // Both special divisors must be handled before the plain division below, since the processor
   // may trap on either. Dividing by -1 is done as 0 - a, which wraps for the smallest value.
   // Other quotients cut toward zero: -7 / 2 gives -3.
   if (b == 0) return 0;
   if (b == -1) return WrapSub<T, U>(0, a);
   return static_cast<T>(a / b);
}

float32 AbsFloat(float32 f)
{
   return (f < 0.0f) ? -f : f; // -0.0 and NaN keep their sign bit
}

} // namespace

// Orders by kind number first, then by payload; the context plays no part. Two values can be
// unordered both ways and still differ under operator==, for example the points (3, 4) and (5, 0),
// which both lie at squared distance 25. Sorted containers would treat such values as duplicates.
bool ControlPointValue::operator<(const ControlPointValue& rhs) const
{
   if (this == &rhs) return false;
   const uint32 kind = GetValueType(), rhsKind = rhs.GetValueType();
   if (kind != rhsKind) return kind < rhsKind;

   switch (kind)
   {
   case VALUE_TYPE_BOOL:
      return (GetValueBool() == false) && (rhs.GetValueBool());
   // A NaN on either side makes this false in both directions, so floats that include NaN have no
   // consistent sort order.
   case VALUE_TYPE_FLOAT:
      return GetValueFloat() < rhs.GetValueFloat();
   case VALUE_TYPE_INT32:
      return GetValueInt32() < rhs.GetValueInt32();
   case VALUE_TYPE_INT64:
      return GetValueInt64() < rhs.GetValueInt64();
   case VALUE_TYPE_STRING:
      return NumericAwareStrcmp(GetValueString().Cstr(), rhs.GetValueString().Cstr()) < 0;
   case VALUE_TYPE_POINT:
      return SquaredDistance(GetValuePoint()) < SquaredDistance(rhs.GetValuePoint());
   case VALUE_TYPE_ADDRESS:
      return GetValueAddress() < rhs.GetValueAddress();
   case VALUE_TYPE_MESSAGE:
   case VALUE_TYPE_GEOMETRY:
   case VALUE_TYPE_VLIST:
   case VALUE_TYPE_BYTES:
   case VALUE_TYPE_TPTB:
      return ReferenceAddress(*this) < ReferenceAddress(rhs);
   default:
      return false; // unset and unknown kinds are not ordered
   }
}

// Starts from a fresh value, so the numeric cases return no time stamp, clp or subcue, while the
// default case copies the operand together with its context. The smallest integer negates to
// itself, because 0 - x wraps.
ControlPointValue operator-(const ControlPointValue& v)
{
   ControlPointValue ret;
   switch (v.GetValueType())
   {
   case VALUE_TYPE_FLOAT:
      ret.SetValueFloat(-v.GetValueFloat());
      break;
   case VALUE_TYPE_INT32:
      ret.SetValueInt32(WrapSub<int32, uint32>(0, v.GetValueInt32()));
      break;
   case VALUE_TYPE_INT64:
      ret.SetValueInt64(WrapSub<int64, uint64>(0, v.GetValueInt64()));
      break;
   case VALUE_TYPE_POINT:
   {
      const Point& p = v.GetValuePoint();
      // Computes x - 2x, so 3 becomes 3 - 6 = -3. A zero coordinate stays +0.0 here, while the
      // float case above turns 0.0 into -0.0.
      ret.SetValuePoint(Point(p.x() - 2.0f * p.x(), p.y() - 2.0f * p.y()));
   }
   break;
   default:
      ret = v;
      break;
   }
   return ret;
}

ControlPointValue ControlPointValue::AbsoluteValue() const
{
   ControlPointValue ret;
   switch (GetValueType())
   {
   case VALUE_TYPE_FLOAT:
      ret.SetValueFloat(AbsFloat(GetValueFloat()));
      break;
   case VALUE_TYPE_INT32:
   {
      const int32 x = GetValueInt32();
      // Zero and negatives both go through the wrapping subtraction: -5 gives 5 and 0 gives 0, but
      // -2147483648 has no positive counterpart and stays negative. Callers cannot rely on a
      // result of 0 or more.
      ret.SetValueInt32((x > 0) ? x : WrapSub<int32, uint32>(0, x));
   }
   break;
   case VALUE_TYPE_INT64:
   {
      const int64 x = GetValueInt64();
      ret.SetValueInt64((x > 0) ? x : WrapSub<int64, uint64>(0, x));
   }
   break;
   case VALUE_TYPE_POINT:
   {
      const Point& p = GetValuePoint();
      ret.SetValuePoint(Point(AbsFloat(p.x()), AbsFloat(p.y())));
   }
   break;
   default:
      ret = *this;
      break;
   }
   return ret;
}

namespace
{

enum ArithmeticOp
{
   OP_ADD,
   OP_SUB,
   OP_MUL,
   OP_DIV
};

// Picks the wrapping helper for op. Division is the default branch, so a new operator added to the
// enum without its own case would divide.
template <typename T, typename U>
T IntOp(ArithmeticOp op, T a, T b)
{
   switch (op)
   {
   case OP_ADD:
      return WrapAdd<T, U>(a, b);
   case OP_SUB:
      return WrapSub<T, U>(a, b);
   case OP_MUL:
      return WrapMul<T, U>(a, b);
   default:
      return SafeDiv<T, U>(a, b);
   }
}

// Plain IEEE arithmetic without a check on the divisor: 1 / 0 gives infinity and 0 / 0 gives NaN,
// unlike the integer kinds, which give 0.
float32 FloatOp(ArithmeticOp op, float32 a, float32 b)
{
   switch (op)
   {
   case OP_ADD:
      return a + b;
   case OP_SUB:
      return a - b;
   case OP_MUL:
      return a * b;
   default:
      return a / b;
   }
}

// Per token position, in 16 bits; the arithmetic is done in 32 bits so that nothing traps.
int16 TokenOp(ArithmeticOp op, int16 a, int16 b)
{
   // The narrowing cast keeps the low 16 bits: 300 * 300 = 90000 is stored as 90000 - 65536 =
   // 24464, and 32767 + 1 as -32768.
   return static_cast<int16>(IntOp<int32, uint32>(op, a, b));
}

// Shared body of the four compound operators. Each case finishes its result before calling the
// setter, because v and rhs may be the same object, as in x += x, and a and b may refer into the
// payload that the setter overwrites.
void Apply(ArithmeticOp op, ControlPointValue& v, const ControlPointValue& rhs)
{
   if (v.GetValueType() != rhs.GetValueType()) return;
   switch (v.GetValueType())
   {
   case VALUE_TYPE_BOOL:
   {
      const bool a = v.GetValueBool(), b = rhs.GetValueBool();
      switch (op)
      {
      case OP_ADD:
         v.SetValueBool(a || b);
         break;
      case OP_SUB:
         v.SetValueBool(a && !b);
         break;
      case OP_MUL:
         v.SetValueBool(a && b);
         break;
      // Booleans treat add as or, subtract as and-not, and multiply as and; division has no
      // meaning for them and leaves v as it was.
      default:
         break;
      }
   }
   break;
   case VALUE_TYPE_FLOAT:
      v.SetValueFloat(FloatOp(op, v.GetValueFloat(), rhs.GetValueFloat()));
      break;
   case VALUE_TYPE_INT32:
      v.SetValueInt32(IntOp<int32, uint32>(op, v.GetValueInt32(), rhs.GetValueInt32()));
      break;
   case VALUE_TYPE_INT64:
      v.SetValueInt64(IntOp<int64, uint64>(op, v.GetValueInt64(), rhs.GetValueInt64()));
      break;
   case VALUE_TYPE_STRING:
      if ((op == OP_ADD) || (op == OP_SUB))
      {
         // Works on a copy, so rhs is still intact while it is being read even when it is v
         // itself. Multiplying or dividing strings changes nothing.
         String s = v.GetValueString();
         if (op == OP_ADD)
            s += rhs.GetValueString();
         else
            s -= rhs.GetValueString();
         v.SetValueString(s);
      }
      break;
   case VALUE_TYPE_POINT:
   {
      const Point& a = v.GetValuePoint();
      const Point& b = rhs.GetValuePoint();
      v.SetValuePoint(Point(FloatOp(op, a.x(), b.x()), FloatOp(op, a.y(), b.y())));
   }
   break;
   case VALUE_TYPE_ADDRESS:
   {
      const ControlPointAddress& a = v.GetValueAddress();
      const ControlPointAddress& b = rhs.GetValueAddress();
      // Collects the tokens in a separate address, since a and b are still being read during the
      // loop. Each token is computed alone, with no carry into its neighbour.
      ControlPointAddress r;
      for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
         r.SetToken(i, TokenOp(op, a.GetToken(i), b.GetToken(i)));
      v.SetValueAddress(r);
   }
   break;
   default:
      break; // reference kinds and unset stay as they are
   }
}

} // namespace

ControlPointValue& ControlPointValue::operator+=(const ControlPointValue& rhs)
{
   Apply(OP_ADD, *this, rhs);
   return *this;
}

ControlPointValue& ControlPointValue::operator-=(const ControlPointValue& rhs)
{
   Apply(OP_SUB, *this, rhs);
   return *this;
}

ControlPointValue& ControlPointValue::operator*=(const ControlPointValue& rhs)
{
   Apply(OP_MUL, *this, rhs);
   return *this;
}

// The effect of a zero divisor depends on the kind: integers and address tokens become 0, floats
// and point coordinates become infinite or NaN.
ControlPointValue& ControlPointValue::operator/=(const ControlPointValue& rhs)
{
   Apply(OP_DIV, *this, rhs);
   return *this;
}

} // namespace qorvcommon
