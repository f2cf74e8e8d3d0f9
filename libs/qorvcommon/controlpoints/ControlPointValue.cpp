/*
 * Implements a tagged value: the kind bits say which object currently lives in one shared 16-byte
 * payload. ChangeType is where payload objects are constructed and destroyed here; setters call it
 * and then assign, and getters check the kind before they touch the payload. Assignment copies the
 * accompanying fields and then runs the setter that matches the source's kind. Referenced objects
 * are shared, so == compares them by identity and IsDeeplyEqualTo by contents. The checksum covers
 * the contents together with the accompanying fields.
 */
#include "qorvcommon/controlpoints/ControlPointValue.h"

#include <cstring>

#include "corvid/util/CalculateHashCode.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

using MessageRefT = Ref<Message>;
using GeometryRef = Ref<IValueGeometry>;
using VListRef = Ref<ListValueSet>;
using BytesRef = ConstRef<ByteBuffer>;
using TPTBRef = ConstRef<TrajectoryPlaybackTimeBase>;

// ChangeType builds these types in place inside the payload, so a larger one would write past it.
// Ref and ConstRef are represented by one instance each; a new kind with another payload type
// needs its own term here.
static_assert(sizeof(String) <= 16 && sizeof(Point) <= 16 && sizeof(ControlPointAddress) <= 16 &&
                  sizeof(MessageRefT) <= 16 && sizeof(BytesRef) <= 16,
              "every payload fits the value's 16 bytes");

// -0.0 taken as 0.0, so that values equal as numbers hash alike.
uint32 HashFloat(float32 f)
{
   // The comparison is true for both zeros, so the bits 0x80000000 of -0.0 are replaced by 0
   // before hashing.
   if (f == 0.0f) f = 0.0f;
   return CalculateHashCode(&f, sizeof(f));
}

} // namespace

// memcpy reads the representation without breaking the aliasing rules, as a pointer cast would.
// For example, 1.0f gives 0x3F800000.
uint32 GetBits(float32 f)
{
   uint32 bits;
   memcpy(&bits, &f, sizeof(bits));
   return bits;
}

// Delegating first matters, because ChangeType reads the old kind to decide what to destroy. A
// null text, or a copy that fails, still gives a value of the string kind, holding an empty
// string.
ControlPointValue::ControlPointValue(const char* text) : ControlPointValue()
{
   ChangeType(VALUE_TYPE_STRING);
   if ((text) && (Payload<String>().SetCstr(text).IsError())) Payload<String>().Clear();
}

// Works in a fixed order: destroy the old payload, record the new kind, construct the new payload.
// Afterwards the payload matches the kind bits, which the typed access in the other methods relies
// on. Scalar payloads are left unwritten, so a caller must store one before it is read.
void ControlPointValue::ChangeType(ValueType type)
{
   // The kind has four bits, so a larger number wraps: 17 would be taken as 1.
   const uint32 newType = static_cast<uint32>(type) & 0x0F;
   const uint32 oldType = GetValueType();
   // The same kind keeps its payload as it is. Setters count on this to assign onto a live object,
   // and SetToDefaultForValueType has to work around it.
   if (oldType == newType) return;

   // Points and addresses are dropped without a destructor call, like the scalars, so those types
   // must not come to own resources unless they get a case here.
   switch (oldType)
   {
   case VALUE_TYPE_STRING:
      Payload<String>().~String();
      break;
   case VALUE_TYPE_MESSAGE:
      Payload<MessageRefT>().~MessageRefT();
      break;
   case VALUE_TYPE_GEOMETRY:
      Payload<GeometryRef>().~GeometryRef();
      break;
   case VALUE_TYPE_VLIST:
      Payload<VListRef>().~VListRef();
      break;
   case VALUE_TYPE_BYTES:
      Payload<BytesRef>().~BytesRef();
      break;
   case VALUE_TYPE_TPTB:
      Payload<TPTBRef>().~TPTBRef();
      break;
   default:
      break;
   }

   SetKindBits(static_cast<ValueType>(newType));

   // Placement new is required because the payload holds leftover bytes of the old kind. Assigning
   // a reference over them would make it release a pointer that was never one.
   switch (newType)
   {
   case VALUE_TYPE_STRING:
      new (_payload) String();
      break;
   case VALUE_TYPE_POINT:
      new (_payload) Point(0.0f, 0.0f);
      break;
   case VALUE_TYPE_ADDRESS:
      new (_payload) ControlPointAddress();
      break;
   case VALUE_TYPE_MESSAGE:
      new (_payload) MessageRefT();
      break;
   case VALUE_TYPE_GEOMETRY:
      new (_payload) GeometryRef();
      break;
   case VALUE_TYPE_VLIST:
      new (_payload) VListRef();
      break;
   case VALUE_TYPE_BYTES:
      new (_payload) BytesRef();
      break;
   case VALUE_TYPE_TPTB:
      new (_payload) TPTBRef();
      break;
   default:
      break; // scalars are written by their setter; unset and unknown kinds hold nothing
   }
}

// Strings are copied, while messages, geometries, lists, byte buffers and time bases are shared
// with rhs through their references.
ControlPointValue& ControlPointValue::operator=(const ControlPointValue& rhs)
{
   if (&rhs == this) return *this;
   _ts = rhs._ts;
   // Takes over only the CLP bits and keeps this value's own kind bits. Copying the whole word
   // would make ChangeType destroy the old payload as if it were of rhs's kind.
   _typeAndCLP = static_cast<uint16>((_typeAndCLP & ~VALUE_CLP_MASK) | (rhs._typeAndCLP & VALUE_CLP_MASK));
   _subcue = rhs._subcue;
   switch (rhs.GetValueType())
   {
   case VALUE_TYPE_BOOL:
      SetValueBool(rhs.Payload<uint8>() != 0);
      break;
   case VALUE_TYPE_FLOAT:
      SetValueFloat(rhs.Payload<float32>());
      break;
   case VALUE_TYPE_INT32:
      SetValueInt32(rhs.Payload<int32>());
      break;
   case VALUE_TYPE_STRING:
      SetValueString(rhs.Payload<String>());
      break;
   case VALUE_TYPE_POINT:
      SetValuePoint(rhs.Payload<Point>());
      break;
   case VALUE_TYPE_MESSAGE:
      SetValueMessage(rhs.Payload<MessageRefT>());
      break;
   case VALUE_TYPE_GEOMETRY:
      SetValueCoreGeometry(rhs.Payload<GeometryRef>());
      break;
   case VALUE_TYPE_ADDRESS:
      SetValueAddress(rhs.Payload<ControlPointAddress>());
      break;
   case VALUE_TYPE_INT64:
      SetValueInt64(rhs.Payload<int64>());
      break;
   case VALUE_TYPE_VLIST:
      SetValueVList(rhs.Payload<VListRef>());
      break;
   case VALUE_TYPE_BYTES:
      SetValueBytes(rhs.Payload<BytesRef>());
      break;
   case VALUE_TYPE_TPTB:
      SetValueTPTB(rhs.Payload<TPTBRef>());
      break;
   default:
      // Reached for the unset kind and for kinds without a case, so a value of an unknown kind is
      // copied as unset.
      ChangeType(VALUE_TYPE_UNSET);
      break;
   }
   return *this;
}

// ---- setters ----

void ControlPointValue::SetValueBool(bool b)
{
   ChangeType(VALUE_TYPE_BOOL);
   // Stored as exactly 0 or 1, since == compares the raw bytes and the checksum adds them.
   Payload<uint8>() = b ? 1 : 0;
}

void ControlPointValue::SetValueFloat(float32 f)
{
   ChangeType(VALUE_TYPE_FLOAT);
   Payload<float32>() = f;
}

void ControlPointValue::SetValueInt32(int32 i)
{
   ChangeType(VALUE_TYPE_INT32);
   Payload<int32>() = i;
}

void ControlPointValue::SetValueString(const String& s)
{
   ChangeType(VALUE_TYPE_STRING);
   String& mine = Payload<String>();
   // Here s is this value's own string. That is possible only if the kind was a string already, so
   // ChangeType has left it intact and there is nothing to copy.
   if (&mine == &s) return;
   if (mine.SetCstr(s.Cstr(), s.Length()).IsError()) mine.Clear(); // out of memory: an empty string
}

void ControlPointValue::SetValuePoint(const Point& p)
{
   ChangeType(VALUE_TYPE_POINT);
   Payload<Point>() = p;
}

void ControlPointValue::SetValueMessage(const Ref<Message>& msg)
{
   ChangeType(VALUE_TYPE_MESSAGE);
   // Assigning works for the first message too: ChangeType has built an empty reference when the
   // kind was different, and otherwise the old reference is replaced.
   Payload<MessageRefT>() = msg;
}

void ControlPointValue::SetValueCoreGeometry(const Ref<IValueGeometry>& geom)
{
   ChangeType(VALUE_TYPE_GEOMETRY);
   Payload<GeometryRef>() = geom;
}

void ControlPointValue::SetValueAddress(const ControlPointAddress& a)
{
   ChangeType(VALUE_TYPE_ADDRESS);
   Payload<ControlPointAddress>() = a;
}

void ControlPointValue::SetValueInt64(int64 i)
{
   ChangeType(VALUE_TYPE_INT64);
   Payload<int64>() = i;
}

void ControlPointValue::SetValueVList(const Ref<ListValueSet>& list)
{
   ChangeType(VALUE_TYPE_VLIST);
   Payload<VListRef>() = list;
}

void ControlPointValue::SetValueBytes(const ConstRef<ByteBuffer>& bytes)
{
   ChangeType(VALUE_TYPE_BYTES);
   Payload<BytesRef>() = bytes;
}

void ControlPointValue::SetValueTPTB(const ConstRef<TrajectoryPlaybackTimeBase>& tb)
{
   ChangeType(VALUE_TYPE_TPTB);
   Payload<TPTBRef>() = tb;
}

// ---- getters ----

bool ControlPointValue::GetValueBool(bool dflt) const
{
   // No getter converts between kinds: an int32 value of 1 read with GetValueBool(false) gives
   // false.
   return (GetValueType() == VALUE_TYPE_BOOL) ? (Payload<uint8>() != 0) : dflt;
}

float32 ControlPointValue::GetValueFloat(float32 dflt) const
{
   return (GetValueType() == VALUE_TYPE_FLOAT) ? Payload<float32>() : dflt;
}

int32 ControlPointValue::GetValueInt32(int32 dflt) const
{
   return (GetValueType() == VALUE_TYPE_INT32) ? Payload<int32>() : dflt;
}

int64 ControlPointValue::GetValueInt64(int64 dflt) const
{
   return (GetValueType() == VALUE_TYPE_INT64) ? Payload<int64>() : dflt;
}

const String& ControlPointValue::GetValueString() const
{
   // The reference points into the payload, so it must not be kept beyond a change of kind or the
   // end of this value. On another kind it refers to a shared default object instead.
   return (GetValueType() == VALUE_TYPE_STRING) ? Payload<String>() : GetDefaultObjectForType<String>();
}

const Point& ControlPointValue::GetValuePoint() const
{
   return (GetValueType() == VALUE_TYPE_POINT) ? Payload<Point>() : GetDefaultObjectForType<Point>();
}

const Ref<Message>& ControlPointValue::GetValueMessage() const
{
   // A value of another kind and a message value with a null reference can look alike to the
   // caller; GetValueType tells them apart.
   return (GetValueType() == VALUE_TYPE_MESSAGE) ? Payload<MessageRefT>() : GetDefaultObjectForType<MessageRefT>();
}

const Ref<IValueGeometry>& ControlPointValue::GetValueCoreGeometry() const
{
   return (GetValueType() == VALUE_TYPE_GEOMETRY) ? Payload<GeometryRef>() : GetDefaultObjectForType<GeometryRef>();
}

const ControlPointAddress& ControlPointValue::GetValueAddress() const
{
   // The fallback is the same null address that IsDefaultValue compares with.
   return (GetValueType() == VALUE_TYPE_ADDRESS) ? Payload<ControlPointAddress>() : GetNullAddress();
}

const Ref<ListValueSet>& ControlPointValue::GetValueVList() const
{
   return (GetValueType() == VALUE_TYPE_VLIST) ? Payload<VListRef>() : GetDefaultObjectForType<VListRef>();
}

const ConstRef<ByteBuffer>& ControlPointValue::GetValueBytes() const
{
   return (GetValueType() == VALUE_TYPE_BYTES) ? Payload<BytesRef>() : GetDefaultObjectForType<BytesRef>();
}

const ConstRef<TrajectoryPlaybackTimeBase>& ControlPointValue::GetValueTPTB() const
{
   return (GetValueType() == VALUE_TYPE_TPTB) ? Payload<TPTBRef>() : GetDefaultObjectForType<TPTBRef>();
}

// ---- defaults ----

void ControlPointValue::SetToDefaultForValueType(ValueType type)
{
   // The type is not masked here as it is in ChangeType: 17 matches no case and gives an unset
   // value. Only kind and payload are reset; _ts, the CLP bits and _subcue stay.
   switch (type)
   {
   case VALUE_TYPE_BOOL:
      // Scalars go through their setters because ChangeType writes no payload for them.
      SetValueBool(false);
      break;
   case VALUE_TYPE_FLOAT:
      SetValueFloat(0.0f);
      break;
   case VALUE_TYPE_INT32:
      SetValueInt32(0);
      break;
   case VALUE_TYPE_INT64:
      SetValueInt64(0);
      break;
   case VALUE_TYPE_STRING:
   case VALUE_TYPE_POINT:
   case VALUE_TYPE_ADDRESS:
   case VALUE_TYPE_MESSAGE:
   case VALUE_TYPE_GEOMETRY:
   case VALUE_TYPE_VLIST:
   case VALUE_TYPE_BYTES:
   case VALUE_TYPE_TPTB:
      ChangeType(VALUE_TYPE_UNSET); // so that the new kind starts from its default payload
      ChangeType(type);
      break;
   default:
      ChangeType(VALUE_TYPE_UNSET);
      break;
   }
}

bool ControlPointValue::IsDefaultValue() const
{
   switch (GetValueType())
   {
   case VALUE_TYPE_BOOL:
      // A bool never counts as default, not even the false that SetToDefaultForValueType stores.
      return false;
   case VALUE_TYPE_FLOAT:
      // True for -0.0 as well; a NaN is not a default.
      return Payload<float32>() == 0.0f;
   case VALUE_TYPE_INT32:
      return Payload<int32>() == 0;
   case VALUE_TYPE_INT64:
      return Payload<int64>() == 0;
   case VALUE_TYPE_STRING:
      return Payload<String>().Length() == 0;
   case VALUE_TYPE_POINT:
      return (Payload<Point>().x() == 0.0f) && (Payload<Point>().y() == 0.0f);
   case VALUE_TYPE_ADDRESS:
      return Payload<ControlPointAddress>() == GetNullAddress();
   case VALUE_TYPE_MESSAGE:
      return Payload<MessageRefT>().IsNull();
   case VALUE_TYPE_GEOMETRY:
      return Payload<GeometryRef>().IsNull();
   case VALUE_TYPE_VLIST:
      // Only a null reference is the default; a list object without items is not.
      return Payload<VListRef>().IsNull();
   case VALUE_TYPE_BYTES:
      return Payload<BytesRef>().IsNull();
   case VALUE_TYPE_TPTB:
      return Payload<TPTBRef>().IsNull();
   default:
      return true;
   }
}

// ---- identity ----

bool ControlPointValue::operator==(const ControlPointValue& rhs) const
{
   // Besides saving time, this makes a value equal to itself when it holds a NaN, which the float
   // comparison below would deny.
   if (&rhs == this) return true;
   const uint32 t = GetValueType();
   // Kinds are not converted, so int32 1 and int64 1 differ. The _ts, CLP and _subcue fields are
   // not compared, although CalculateChecksum includes them: values equal here may have different
   // checksums.
   if (t != rhs.GetValueType()) return false;
   switch (t)
   {
   case VALUE_TYPE_UNSET:
      return true;
   case VALUE_TYPE_BOOL:
      return Payload<uint8>() == rhs.Payload<uint8>();
   case VALUE_TYPE_FLOAT:
      return Payload<float32>() == rhs.Payload<float32>();
   case VALUE_TYPE_INT32:
      return Payload<int32>() == rhs.Payload<int32>();
   case VALUE_TYPE_INT64:
      return Payload<int64>() == rhs.Payload<int64>();
   case VALUE_TYPE_STRING:
   {
      const String& a = Payload<String>();
      const String& b = rhs.Payload<String>();
      // Equal lengths are established first, so memcmp stays inside both strings.
      return (a.Length() == b.Length()) && (memcmp(a.Cstr(), b.Cstr(), a.Length()) == 0);
   }
   case VALUE_TYPE_POINT:
      return (Payload<Point>().x() == rhs.Payload<Point>().x()) && (Payload<Point>().y() == rhs.Payload<Point>().y());
   case VALUE_TYPE_ADDRESS:
      return Payload<ControlPointAddress>() == rhs.Payload<ControlPointAddress>();
   case VALUE_TYPE_MESSAGE:
      // Compares the addresses of the objects: two messages with the same contents are unequal
      // here, and two null references are equal.
      return Payload<MessageRefT>()() == rhs.Payload<MessageRefT>()();
   case VALUE_TYPE_GEOMETRY:
      return Payload<GeometryRef>()() == rhs.Payload<GeometryRef>()();
   case VALUE_TYPE_VLIST:
      return Payload<VListRef>()() == rhs.Payload<VListRef>()();
   case VALUE_TYPE_BYTES:
      return Payload<BytesRef>()() == rhs.Payload<BytesRef>()();
   case VALUE_TYPE_TPTB:
      return Payload<TPTBRef>()() == rhs.Payload<TPTBRef>()();
   default:
      // A kind without a case is equal only to the very same object, through the test at the top.
      return false;
   }
}

namespace
{

bool AreListsDeeplyEqual(const ListValueSet& a, const ListValueSet& b)
{
   const Queue<ControlPointValue>& qa = a.GetValues();
   const Queue<ControlPointValue>& qb = b.GetValues();
   // Equal counts make each index below valid in both queues.
   if (qa.GetNumItems() != qb.GetNumItems()) return false;
   // The index is unsigned, so the loop tests i before using i - 1: three items are read as 2, 1,
   // 0, and empty lists go straight on to the repeat index and the declared count.
   for (uint32 i = qa.GetNumItems(); i > 0; i--)
      if (qa[i - 1] != qb[i - 1]) return false;
   return (a.GetRepeatIndex() == b.GetRepeatIndex()) && (a.GetDeclaredNumValues() == b.GetDeclaredNumValues());
}

template <typename RefT, typename Equal>
bool AreReferencedDeeplyEqual(const RefT& a, const RefT& b, Equal equal)
{
   // Settles two null references as equal too. After the next test both pointers are known to be
   // set, so the callback may take references.
   if (a() == b()) return true;
   if ((a() == nullptr) || (b() == nullptr)) return false;
   return equal(*a(), *b());
}

} // namespace

// Differs from == in both directions: two buffers with the same bytes match here but not there,
// while values that == accepts are rejected here when their context info differs.
bool ControlPointValue::IsDeeplyEqualTo(const ControlPointValue& rhs) const
{
   if (&rhs == this) return true;
   if ((GetValueType() != rhs.GetValueType()) || (GetContextInfo() != rhs.GetContextInfo())) return false;
   switch (GetValueType())
   {
   case VALUE_TYPE_MESSAGE:
      return AreReferencedDeeplyEqual(Payload<MessageRefT>(), rhs.Payload<MessageRefT>(),
                                      [](const Message& a, const Message& b) { return a == b; });
   case VALUE_TYPE_GEOMETRY:
      return AreReferencedDeeplyEqual(Payload<GeometryRef>(), rhs.Payload<GeometryRef>(),
                                      [](const IValueGeometry& a, const IValueGeometry& b)
                                      { return a.HasSameContentsAs(b); });
   case VALUE_TYPE_VLIST:
      return AreReferencedDeeplyEqual(Payload<VListRef>(), rhs.Payload<VListRef>(), AreListsDeeplyEqual);
   case VALUE_TYPE_BYTES:
      return AreReferencedDeeplyEqual(Payload<BytesRef>(), rhs.Payload<BytesRef>(),
                                      [](const ByteBuffer& a, const ByteBuffer& b)
                                      {
                                         // memcmp must not be given a null pointer even for a
                                         // length of zero, so empty buffers are settled without
                                         // calling it.
                                         return (a.GetNumBytes() == b.GetNumBytes()) &&
                                                ((a.GetNumBytes() == 0) ||
                                                 (memcmp(a.GetBuffer(), b.GetBuffer(), a.GetNumBytes()) == 0));
                                      });
   case VALUE_TYPE_TPTB:
      return AreReferencedDeeplyEqual(Payload<TPTBRef>(), rhs.Payload<TPTBRef>(),
                                      [](const TrajectoryPlaybackTimeBase& a, const TrajectoryPlaybackTimeBase& b)
                                      { return a == b; });
   default:
      // The remaining kinds hold their data in the payload itself, so == already compares their
      // contents.
      return *this == rhs;
   }
}

// Referenced objects compare by identity: the plain hash adds their checksum, which equal references share, and
// the keyed one takes the object's address, the very part that == compares.
void ControlPointValue::AddHashParts(HashParts& parts) const
{
   const uint32 t = GetValueType();
   // Marks the kind with one bit, for example 8 for kind 3. The shift is defined because a kind
   // fits in four bits.
   parts.Number(1u << t);
   auto object = [&parts](const auto* p, auto checksum)
   {
      // A null reference enters the keyed hash as address 0 and adds nothing to the plain one
      // beyond the kind's bit.
      if (parts.IsKeyed())
         parts.BytesOf(reinterpret_cast<uintptr_t>(p));
      else if (p != nullptr)
         parts.Number(checksum(*p));
   };
   switch (t)
   {
   case VALUE_TYPE_BOOL:
      parts.Number(Payload<uint8>());
      break;
   case VALUE_TYPE_FLOAT:
      parts.BytesOf(Payload<float32>());
      break;
   case VALUE_TYPE_INT32:
      parts.BytesOf(Payload<int32>());
      break;
   case VALUE_TYPE_INT64:
      parts.BytesOf(Payload<int64>());
      break;
   case VALUE_TYPE_STRING:
      parts.Key(Payload<String>());
      break;
   case VALUE_TYPE_POINT:
      parts.BytesOf(Payload<Point>().x()).BytesOf(Payload<Point>().y());
      break;
   case VALUE_TYPE_ADDRESS:
      parts.Key(Payload<ControlPointAddress>());
      break;
   case VALUE_TYPE_MESSAGE:
      object(Payload<MessageRefT>()(), [](const Message& m) { return m.CalculateChecksum(false); });
      break;
   case VALUE_TYPE_GEOMETRY:
      object(Payload<GeometryRef>()(), [](const auto& g) { return g.CalculateChecksum(); });
      break;
   case VALUE_TYPE_VLIST:
      object(Payload<VListRef>()(), [](const auto& l) { return l.CalculateChecksum(); });
      break;
   case VALUE_TYPE_BYTES:
      object(Payload<BytesRef>()(),
             [](const ByteBuffer& b) { return CalculateHashCode(b.GetBuffer(), b.GetNumBytes()); });
      break;
   case VALUE_TYPE_TPTB:
      object(Payload<TPTBRef>()(), [](const TrajectoryPlaybackTimeBase& b) { return b.CalculateChecksum(); });
      break;
   default:
      break;
   }
}

// Each kind adds its own small constant, so the same raw number gives different sums across kinds:
// before the final terms, bool false gives 1 and int32 0 gives 3. The sums wrap, so int32 -1 gives
// 2.
uint32 ControlPointValue::CalculateChecksum() const
{
   const uint32 t = GetValueType();
   uint32 sum = 0;
   switch (t)
   {
   case VALUE_TYPE_BOOL:
      sum = Payload<uint8>() + 1u;
      break;
   case VALUE_TYPE_FLOAT:
      sum = HashFloat(Payload<float32>()) + 2u;
      break;
   case VALUE_TYPE_INT32:
      sum = static_cast<uint32>(Payload<int32>()) + 3u;
      break;
   case VALUE_TYPE_STRING:
      sum = CalculateHashCode(Payload<String>().Cstr(), Payload<String>().Length()) + 4u;
      break;
   case VALUE_TYPE_POINT:
      // The factor 3 makes the order of the coordinates count; a plain sum would be the same for
      // (1, 2) and (2, 1).
      sum = HashFloat(Payload<Point>().x()) + 3u * HashFloat(Payload<Point>().y()) + 5u;
      break;
   case VALUE_TYPE_MESSAGE:
      // A null reference contributes just the constant 6; the other reference kinds follow the
      // same pattern with their own constants.
      sum = 6u + (Payload<MessageRefT>()() ? Payload<MessageRefT>()()->CalculateChecksum(false) : 0u);
      break;
   case VALUE_TYPE_GEOMETRY:
      sum = 7u + (Payload<GeometryRef>()() ? Payload<GeometryRef>()()->CalculateChecksum() : 0u);
      break;
   case VALUE_TYPE_ADDRESS:
      sum = Payload<ControlPointAddress>().CalculateChecksum() + 8u;
      break;
   case VALUE_TYPE_INT64:
      // Hashes all eight bytes, so numbers that differ only in the upper half are told apart,
      // which a cast to uint32 would lose.
      sum = CalculateHashCode(&Payload<int64>(), sizeof(int64)) + 9u;
      break;
   case VALUE_TYPE_VLIST:
      sum = 10u + (Payload<VListRef>()() ? Payload<VListRef>()()->CalculateChecksum() : 0u);
      break;
   case VALUE_TYPE_BYTES:
      sum = 11u;
      if (Payload<BytesRef>()())
         sum += CalculateHashCode(Payload<BytesRef>()()->GetBuffer(), Payload<BytesRef>()()->GetNumBytes());
      break;
   case VALUE_TYPE_TPTB:
      sum = 12u + (Payload<TPTBRef>()() ? Payload<TPTBRef>()()->CalculateChecksum() : 0u);
      break;
   default:
      // No constant here: the kind number itself is the contribution of unset and unknown kinds.
      sum = t;
      break;
   }
   // These fields count for every kind, so a change of _ts alone normally changes the sum, and
   // with it the checksum of a ControlPointAddressInfo that has this value as its default.
   return sum + CalculateHashCode(&_ts, sizeof(_ts)) + static_cast<uint32>(GetCLP()) +
          static_cast<uint32>(static_cast<int32>(_subcue));
}

} // namespace qorvcommon
