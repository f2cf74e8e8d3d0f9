// Conversion of a control-point value to another kind, and the value of a time-stamped value list at a moment.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "corvid/system/ArgumentParsing.h"
#include "corvid/util/HexDump.h"
#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

// Also bounds the recursion of Coerce(), which would otherwise not end for a list that contains
// itself as its first value.
constexpr uint32 MAX_COERCION_DEPTH = 32; // value lists nested deeper than this convert as empty lists
constexpr uint32 MAX_HEX_BYTES = 128;

/** Half away from zero in single precision; NaN gives 0, values past the int32 range saturate. */
int32 RoundToInt32(float32 x)
{
   // NaN must be caught first: it fails both range checks below and would reach the cast, which is
   // undefined for it.
   if (std::isnan(x)) return 0;
   // Negative input is mirrored so that halves move away from zero on both sides: 2.5 gives
   // trunc(3.0) = 3 and -2.5 gives -trunc(3.0) = -3.
   const float32 r = (x >= 0.0f) ? std::trunc(x + 0.5f) : -std::trunc(0.5f - x);
   // The limit is 2^31 because a float cannot hold 2147483647 exactly. The lower test is strict
   // because -2^31 itself fits in an int32.
   if (r >= 2147483648.0f) return INT32_MAX;
   if (r < -2147483648.0f) return INT32_MIN;
   return static_cast<int32>(r);
}

String FloatText(float32 f)
{
   return String("%1").Arg(static_cast<double>(f), 0, UINT32_MAX);
}

// Reads "x,y" leniently: a missing coordinate or text that is not a number gives 0, so "7" becomes
// (7, 0). The tokens are fetched in separate statements because their order matters, and the
// second only if the first exists.
Point ParsePoint(const char* text)
{
   StringTokenizer tok(text, ",", " \t\r\n");
   const char* x = tok.GetNextToken();
   const char* y = x ? tok.GetNextToken() : nullptr;
   return Point(x ? static_cast<float32>(atof(x)) : 0.0f, y ? static_cast<float32>(atof(y)) : 0.0f);
}

// An explicit point decides on its own; without one, the time base must be on a trajectory and
// have an index other than INT64_MAX. Accepts null, which counts as false.
bool TimeBaseAsBool(const TrajectoryPlaybackTimeBase* tb)
{
   if (tb == nullptr) return false;
   if (tb->HasExplicitPoint()) return true;
   return (tb->IsOnTrajectory()) && (tb->GetIdx() != INT64_MAX);
}

bool IsReferenceNotNull(const ControlPointValue& v)
{
   switch (v.GetValueType())
   {
   case VALUE_TYPE_MESSAGE:
      return v.GetValueMessage()() != nullptr;
   case VALUE_TYPE_GEOMETRY:
      return v.GetValueCoreGeometry()() != nullptr;
   case VALUE_TYPE_BYTES:
      return v.GetValueBytes()() != nullptr;
   default:
      return false;
   }
}

// The four scalar targets and the string and point targets, from a value of another kind that is not a list with
// values in it. The result has no context.
void ConvertScalar(const ControlPointValue& v, ValueType k, ControlPointValue& ret)
{
   // Sets the target kind's default up front, so each pair of kinds without a conversion below,
   // such as a message to a float, simply keeps it. Without this line ret would stay unset in
   // those cases.
   ret.SetToDefaultForValueType(k);
   switch (v.GetValueType())
   {
   case VALUE_TYPE_BOOL:
   {
      const bool b = v.GetValueBool();
      switch (k)
      {
      case VALUE_TYPE_FLOAT:
         ret.SetValueFloat(b ? 1.0f : 0.0f);
         break;
      case VALUE_TYPE_INT32:
         ret.SetValueInt32(b ? 1 : 0);
         break;
      case VALUE_TYPE_STRING:
         ret.SetValueString(b ? "true" : "false");
         break;
      case VALUE_TYPE_POINT:
         ret.SetValuePoint(Point(b ? 1.0f : 0.0f, 0.0f));
         break;
      case VALUE_TYPE_INT64:
         ret.SetValueInt64(b ? 1 : 0);
         break;
      default:
         break;
      }
   }
   break;
   case VALUE_TYPE_FLOAT:
   {
      const float32 f = v.GetValueFloat();
      switch (k)
      {
      case VALUE_TYPE_BOOL:
         // The threshold is one half, not "nonzero": 0.4 and -3.0 are false, and so is NaN. The
         // integer kinds differ, where -3 is true.
         ret.SetValueBool(f >= 0.5f);
         break;
      case VALUE_TYPE_INT32:
         ret.SetValueInt32(RoundToInt32(f));
         break;
      case VALUE_TYPE_STRING:
         ret.SetValueString(FloatText(f));
         break;
      case VALUE_TYPE_POINT:
         ret.SetValuePoint(Point(f, 0.0f));
         break;
      case VALUE_TYPE_INT64:
         // Shares the int32 rounding, so the result stays within the int32 range even though the
         // target is wider: 5e9 gives 2147483647.
         ret.SetValueInt64(RoundToInt32(f));
         break;
      default:
         break;
      }
   }
   break;
   case VALUE_TYPE_INT32:
   {
      const int32 i = v.GetValueInt32();
      switch (k)
      {
      case VALUE_TYPE_BOOL:
         ret.SetValueBool(i != 0);
         break;
      case VALUE_TYPE_FLOAT:
         // A float holds whole numbers exactly only up to 2^24, so larger ones may be rounded:
         // 16777217 becomes 16777216.
         ret.SetValueFloat(static_cast<float32>(i));
         break;
      case VALUE_TYPE_STRING:
         ret.SetValueString(String("%1").Arg(i, "%i"));
         break;
      case VALUE_TYPE_POINT:
         ret.SetValuePoint(Point(static_cast<float32>(i), 0.0f));
         break;
      case VALUE_TYPE_INT64:
         ret.SetValueInt64(i);
         break;
      default:
         break;
      }
   }
   break;
   case VALUE_TYPE_STRING:
   {
      const String& s = v.GetValueString();
      switch (k)
      {
      case VALUE_TYPE_BOOL:
         ret.SetValueBool(ParseBool(s, false));
         break;
      case VALUE_TYPE_FLOAT:
         ret.SetValueFloat(static_cast<float32>(atof(s.Cstr())));
         break;
      case VALUE_TYPE_INT32:
         // parsed in 64 bits and cut to the low 32 (atoi is undefined past the int range)
         ret.SetValueInt32(static_cast<int32>(static_cast<uint32>(strtoll(s.Cstr(), nullptr, 10))));
         break;
      case VALUE_TYPE_POINT:
         ret.SetValuePoint(ParsePoint(s.Cstr()));
         break;
      case VALUE_TYPE_INT64:
         // Reads the leading decimal digits and ignores what follows, so "12abc" gives 12. Text
         // without a number gives 0, and numbers past the int64 range stop at its limits.
         ret.SetValueInt64(strtoll(s.Cstr(), nullptr, 10));
         break;
      default:
         break;
      }
   }
   break;
   case VALUE_TYPE_POINT:
   {
      const Point& p = v.GetValuePoint();
      switch (k)
      {
      case VALUE_TYPE_BOOL:
         // A point converts to the scalar kinds through x alone, by the same rules as a float; y
         // is dropped. (0.2, 9) is therefore false. Only the string form keeps both coordinates.
         ret.SetValueBool(p.x() >= 0.5f);
         break;
      case VALUE_TYPE_FLOAT:
         ret.SetValueFloat(p.x());
         break;
      case VALUE_TYPE_INT32:
         ret.SetValueInt32(RoundToInt32(p.x()));
         break;
      case VALUE_TYPE_STRING:
         ret.SetValueString(String("%1,%2")
                                .Arg(static_cast<double>(p.x()), 0, UINT32_MAX)
                                .Arg(static_cast<double>(p.y()), 0, UINT32_MAX));
         break;
      case VALUE_TYPE_INT64:
         ret.SetValueInt64(RoundToInt32(p.x()));
         break;
      default:
         break;
      }
   }
   break;
   case VALUE_TYPE_MESSAGE:
   case VALUE_TYPE_GEOMETRY:
      // Only presence can be expressed, so other targets keep the default set at the top.
      if (k == VALUE_TYPE_BOOL) ret.SetValueBool(IsReferenceNotNull(v));
      break;
   case VALUE_TYPE_ADDRESS:
      if (k == VALUE_TYPE_BOOL)
         ret.SetValueBool(v.GetValueAddress().GetToken(0) != 0);
      else if (k == VALUE_TYPE_STRING)
         ret.SetValueString(v.GetValueAddress().ToUserFriendly(-1).ToString(true, nullptr));
      break;
   case VALUE_TYPE_INT64:
   {
      const int64 i = v.GetValueInt64();
      switch (k)
      {
      case VALUE_TYPE_BOOL:
         ret.SetValueBool(i != 0);
         break;
      case VALUE_TYPE_FLOAT:
         ret.SetValueFloat(static_cast<float32>(i));
         break;
      case VALUE_TYPE_INT32:
         // Keeps the low 32 bits instead of saturating: 4294967298 becomes 2. The steps through
         // unsigned types spell out the cut.
         ret.SetValueInt32(static_cast<int32>(static_cast<uint32>(static_cast<uint64>(i))));
         break;
      case VALUE_TYPE_STRING:
      {
         // The longest int64 text, that of the smallest value, has 20 characters including the
         // sign, so it fits with its terminator.
         char buf[32];
         snprintf(buf, sizeof(buf), "%lli", static_cast<long long>(i));
         ret.SetValueString(buf);
      }
      break;
      case VALUE_TYPE_POINT:
         ret.SetValuePoint(Point(static_cast<float32>(i), 0.0f));
         break;
      default:
         break;
      }
   }
   break;
   case VALUE_TYPE_BYTES:
   {
      const ByteBuffer* b = v.GetValueBytes()();
      switch (k)
      {
      case VALUE_TYPE_BOOL:
         ret.SetValueBool(b != nullptr);
         break;
      case VALUE_TYPE_STRING:
         // Longer buffers are cut to their first MAX_HEX_BYTES bytes, so the text may not stand
         // for the whole content. A null buffer leaves the default string.
         if (b) ret.SetValueString(HexBytesToString(b->GetBuffer(), std::min(b->GetNumBytes(), MAX_HEX_BYTES)));
         break;
      case VALUE_TYPE_POINT:
         // The same fixed point for each buffer, null or not; it does not depend on the bytes.
         ret.SetValuePoint(Point(-1.0f, 0.0f));
         break;
      default:
         break;
      }
   }
   break;
   case VALUE_TYPE_TPTB:
   {
      const TrajectoryPlaybackTimeBase* tb = v.GetValueTPTB()();
      switch (k)
      {
      case VALUE_TYPE_BOOL:
         ret.SetValueBool(TimeBaseAsBool(tb));
         break;
      case VALUE_TYPE_STRING:
         if (tb) ret.SetValueString(tb->ToString());
         break;
      case VALUE_TYPE_POINT:
      {
         Point p;
         // The time base is asked for its point and the result used only if it reports success;
         // otherwise the default point stays.
         if ((tb) && (tb->GetExplicitPoint(p).IsOK())) ret.SetValuePoint(p);
      }
      break;
      default:
         break;
      }
   }
   break;
   default:
      break; // unset, empty lists and unknown kinds give the default
   }
}

// Core of CoercedToType(). A value already of kind k comes back whole, context included, while a
// converted one starts without context. A list with values stands for its first value, at each
// level of nesting: a list whose head is a list headed by the int32 5 converts to the string "5".
// At the depth limit a list is no longer opened and falls through to the default of k.
ControlPointValue Coerce(const ControlPointValue& v, ValueType k, uint32 depth)
{
   if (v.GetValueType() == k) return v;

   const ListValueSet* list = (v.GetValueType() == VALUE_TYPE_VLIST) ? v.GetValueVList()() : nullptr;
   if ((list) && (list->GetValues().HasItems()) && (depth < MAX_COERCION_DEPTH))
      return Coerce(list->GetValues().Head(), k, depth + 1);

   ControlPointValue ret;
   switch (k)
   {
   case VALUE_TYPE_BOOL:
   case VALUE_TYPE_FLOAT:
   case VALUE_TYPE_INT32:
   case VALUE_TYPE_STRING:
   case VALUE_TYPE_POINT:
   case VALUE_TYPE_INT64:
      ConvertScalar(v, k, ret);
      break;
   // Nothing converts into these kinds; a string does not become an address, for instance. They
   // survive only through the same-kind return above, directly or as the head of a list.
   case VALUE_TYPE_MESSAGE:
   case VALUE_TYPE_GEOMETRY:
   case VALUE_TYPE_ADDRESS:
   case VALUE_TYPE_BYTES:
   case VALUE_TYPE_TPTB:
      ret.SetToDefaultForValueType(k);
      break;
   case VALUE_TYPE_VLIST:
   {
      // Wraps v in a new list, which the Ref then owns. If the allocation fails, a warning is
      // issued and a null reference is passed on.
      ListValueSet* newList = newnothrow ListValueSet(v);
      if (newList == nullptr) CORVID_WARN_OUT_OF_MEMORY;
      ret.SetValueVList(Ref<ListValueSet>(newList));
   }
   break;
   default:
      break; // unset and unknown kinds: an unset value
   }
   return ret;
}

// Between prev and next without a normalizer, at weight t for next.
ControlPointValue Blend(const ControlPointValue& prev, const ControlPointValue& next, float32 t)
{
   ControlPointValue ret = next; // next's context
   switch (next.GetValueType())
   {
   case VALUE_TYPE_FLOAT:
      // Weighting both ends, rather than adding a scaled difference, gives exactly next at t = 1
      // for finite values.
      ret.SetValueFloat(next.GetValueFloat() * t + prev.GetValueFloat() * (1.0f - t));
      break;
   case VALUE_TYPE_INT32:
   {
      // Computed in double because the difference of two int32 values can exceed the int32 range,
      // as from -2000000000 to 2000000000. From 10 to 20 at t = 0.25 this gives 12.5, which
      // llround turns into 13.
      const double d = static_cast<double>(prev.GetValueInt32()) +
                       (static_cast<double>(next.GetValueInt32()) - static_cast<double>(prev.GetValueInt32())) * t;
      ret.SetValueInt32(static_cast<int32>(std::llround(d)));
   }
   break;
   case VALUE_TYPE_INT64:
   {
      // in long double, so that large time values keep their precision
      const long double a = prev.GetValueInt64(), b = next.GetValueInt64();
      const long double d = std::roundl(a + (b - a) * static_cast<long double>(t));
      // The clamp comes before the cast because casting a value outside the int64 range is
      // undefined. Where long double is no wider than double, INT64_MAX itself rounds up to 2^63
      // and would hit that case.
      ret.SetValueInt64((d >= 9.2233720368547758e18L)    ? INT64_MAX
                        : (d <= -9.2233720368547758e18L) ? INT64_MIN
                                                         : static_cast<int64>(d));
   }
   break;
   case VALUE_TYPE_POINT:
   {
      const Point& a = prev.GetValuePoint();
      const Point& b = next.GetValuePoint();
      ret.SetValuePoint(Point(b.x() * t + a.x() * (1.0f - t), b.y() * t + a.y() * (1.0f - t)));
   }
   break;
   default:
      // Replaces the whole value, so prev's context comes with it. At exactly 0.5 next is already
      // chosen.
      if (t < 0.5f) ret = prev; // kinds without a middle step over halfway
      break;
   }
   return ret;
}

} // namespace

ControlPointValue ControlPointValue::CoercedToType(ValueType type) const
{
   return Coerce(*this, type, 0);
}

// Expects the list in ascending time order and does not sort it. Up to the first stamp the first
// value holds, after the last stamp the last one does, and in between the two neighbours are
// blended. With stamps 100 and 200, atTime 175 mixes them at t = 0.75.
ControlPointValue
ControlPointValue::GetInterpolatedTrajectoryValue(int64 atTime, bool& retStillChanging,
                                                  const IControlPointValueNormalizer* optNormalizer) const
{
   retStillChanging = false;
   const ListValueSet* list = (GetValueType() == VALUE_TYPE_VLIST) ? GetValueVList()() : nullptr;
   if (list == nullptr) return *this;

   const Queue<ControlPointValue>& q = list->GetValues();
   // An empty list yields an unset value, not the list itself, with retStillChanging left false.
   if (q.IsEmpty()) return ControlPointValue();

   const ControlPointValue& first = q.Head();
   if (first.GetTimeStamp() >= atTime)
   {
      // A first stamp of INT64_MAX is the one case here that reports no further change.
      retStillChanging = (first.GetTimeStamp() != INT64_MAX);
      return first;
   }

   // The first value is already known to be earlier than atTime, so the scan starts at 1. It stops
   // at the first stamp not below atTime, which leaves prev before atTime and next at or after it.
   // With stamps 100, 200, 200, 300 and atTime 200, the earlier of the two equal entries becomes
   // next.
   uint32 nextIdx = 1;
   while ((nextIdx < q.GetNumItems()) && (q[nextIdx].GetTimeStamp() < atTime)) nextIdx++;
   // Past the last stamp, or with a single earlier value, there is no next to read; this must
   // return before q[nextIdx] is touched.
   if (nextIdx >= q.GetNumItems()) return q.Tail();

   const ControlPointValue& prev = q[nextIdx - 1];
   const ControlPointValue& next = q[nextIdx];
   // differences in double: time stamps far apart must not overflow
   const double span = static_cast<double>(next.GetTimeStamp()) - static_cast<double>(prev.GetTimeStamp());
   const float32 t =
       static_cast<float32>((static_cast<double>(atTime) - static_cast<double>(prev.GetTimeStamp())) / span);

   // With a normalizer the blend happens on normalized floats, so prev and next may be of
   // different kinds. The result is built from a fresh value, so neither neighbour's context is
   // passed to DenormalizeValue().
   if (optNormalizer)
   {
      const ControlPointValue np = optNormalizer->NormalizeValue(prev, NormFlags());
      const ControlPointValue nn = optNormalizer->NormalizeValue(next, NormFlags());
      // A neighbour that does not normalize to a float takes part as -1.
      const float32 a = (np.GetValueType() == VALUE_TYPE_FLOAT) ? np.GetValueFloat() : -1.0f;
      const float32 b = (nn.GetValueType() == VALUE_TYPE_FLOAT) ? nn.GetValueFloat() : -1.0f;
      ControlPointValue v;
      v.SetValueFloat((1.0f - t) * a + b * t);
      retStillChanging = true;
      return optNormalizer->DenormalizeValue(v, NormFlags());
   }

   retStillChanging = true;
   // The stamps differ here, but large ones can become equal as doubles: 2^60 and 2^60 + 1 give a
   // span of 0, which makes t unusable. That case and a change of kind are not blended; prev is
   // held instead, or next when prev is unset.
   if ((span > 0.0) && (prev.GetValueType() == next.GetValueType())) return Blend(prev, next, t);
   return (prev.GetValueType() == VALUE_TYPE_UNSET) ? next : prev;
}

} // namespace qorvcommon
