/*
 * Holds one catalogue row as plain fields plus a pointer to a default value that may be borrowed
 * or owned. The ownership flag is the state that needs care: moves, SetDefaultValue and
 * SetFromArchive each go through ReleaseDefault before they store a new pointer, so an owned
 * default is deleted exactly once. Archives and text also carry the raw range of the value
 * category, which is worked out afresh from its normalizer and never stored in the row. Reading an
 * archive replaces the fields directly and ends with an owned default or none.
 */
#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"

#include "corvid/util/ByteBuffer.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"

namespace qorvcommon
{

using namespace corvid;

// Rows borrow this object as their default, so its address must only be stored with the ownership
// flag off; ReleaseDefault would otherwise delete a static.
const ControlPointValue& GetSharedEmptyControlPointValue()
{
   static const ControlPointValue _emptyValue;
   return _emptyValue;
}

ControlPointAddressInfo::ControlPointAddressInfo() noexcept
    : _windowType(0), _setPolicy(CP_SET_POLICY_BLANK), _synthesisPolicy(CP_SYNTHESIS_POLICY_BLANK),
      _isolateCategory1(ISOLATE_CATEGORY_UNKNOWN), _isolateCategory2(ISOLATE_CATEGORY_UNKNOWN), _isolateIndex(0),
      _numTokens(0), _valueCategory(0), _defaultValue(&GetSharedEmptyControlPointValue()), _ownsDefault(false)
{
}

// The caller keeps defaultValue alive for as long as the row may use it. The token count is
// narrowed to 8 bits, so it must lie in 0 to 255: 256 would be stored as 0.
ControlPointAddressInfo::ControlPointAddressInfo(uint32 windowType, CPSetPolicy setPolicy,
                                                 CPSynthesisPolicy synthesisPolicy, const CPFlags& flags,
                                                 int16 isolateCategory1, int16 isolateCategory2, uint8 isolateIndex,
                                                 ValueCategory valueCategory, int numTokens,
                                                 const ControlPointValue* defaultValue) noexcept
    : _windowType(windowType), _setPolicy(setPolicy), _synthesisPolicy(synthesisPolicy), _flags(flags),
      _isolateCategory1(isolateCategory1), _isolateCategory2(isolateCategory2), _isolateIndex(isolateIndex),
      _numTokens(static_cast<uint8>(numTokens)), _valueCategory(valueCategory), _defaultValue(defaultValue),
      _ownsDefault(false)
{
}

ControlPointAddressInfo::~ControlPointAddressInfo()
{
   ReleaseDefault();
}

// Building the blank row first gives the assignment valid fields to work on. Without it,
// ReleaseDefault would read an uninitialized flag and pointer.
ControlPointAddressInfo::ControlPointAddressInfo(ControlPointAddressInfo&& rhs) noexcept : ControlPointAddressInfo()
{
   *this = static_cast<ControlPointAddressInfo&&>(rhs);
}

ControlPointAddressInfo& ControlPointAddressInfo::operator=(ControlPointAddressInfo&& rhs) noexcept
{
   // Moving a row onto itself must change nothing: the steps below would delete its own default
   // and then reset it to the blank row.
   if (this != &rhs)
   {
      // Has to run before _defaultValue is overwritten, or an owned default would leak.
      ReleaseDefault();
      _windowType = rhs._windowType;
      _setPolicy = rhs._setPolicy;
      _synthesisPolicy = rhs._synthesisPolicy;
      _flags = rhs._flags;
      _isolateCategory1 = rhs._isolateCategory1;
      _isolateCategory2 = rhs._isolateCategory2;
      _isolateIndex = rhs._isolateIndex;
      _numTokens = rhs._numTokens;
      _valueCategory = rhs._valueCategory;
      _defaultValue = rhs._defaultValue;
      _ownsDefault = rhs._ownsDefault;

      // rhs becomes the blank row, so that only this record deletes the default
      rhs._windowType = 0;
      rhs._setPolicy = CP_SET_POLICY_BLANK;
      rhs._synthesisPolicy = CP_SYNTHESIS_POLICY_BLANK;
      rhs._flags.ClearAllBits();
      rhs._isolateCategory1 = rhs._isolateCategory2 = ISOLATE_CATEGORY_UNKNOWN;
      rhs._isolateIndex = rhs._numTokens = 0;
      rhs._valueCategory = 0;
      rhs._defaultValue = &GetSharedEmptyControlPointValue();
      rhs._ownsDefault = false;
   }
   return *this;
}

// Afterwards nothing is owned. An owned pointer has become null, while a borrowed one is left as
// it was, so callers store the new pointer themselves.
void ControlPointAddressInfo::ReleaseDefault()
{
   if ((_ownsDefault) && (_defaultValue))
   {
      // The cast is needed for ChangeType, which modifies the value; it ends the life of the
      // payload, such as a string or a reference, before the storage goes.
      ControlPointValue* v = const_cast<ControlPointValue*>(_defaultValue);
      v->ChangeType(VALUE_TYPE_UNSET);
      delete v;
   }
   if (_ownsDefault) _defaultValue = nullptr;
   _ownsDefault = false;
}

const ControlPointValue& ControlPointAddressInfo::GetDefaultValue() const
{
   return _defaultValue ? *_defaultValue : GetSharedEmptyControlPointValue();
}

// A value passed as owned must come from new, since ReleaseDefault ends it with delete.
void ControlPointAddressInfo::SetDefaultValue(const ControlPointValue* value, bool owned)
{
   // Without this test, passing the current owned pointer again would delete the object and then
   // store its dangling address.
   if (value == _defaultValue)
   {
      _ownsDefault = owned; // the same object: only its ownership changes
      return;
   }
   ReleaseDefault();
   _defaultValue = value;
   _ownsDefault = owned;
}

// The raw minimum and maximum of a category's normalizer: the denormalized 0.0 and 1.0.
static bool GetNormalizerRange(ValueCategory vc, ControlPointValue& retMin, ControlPointValue& retMax)
{
   const ConstControlPointValueNormalizerRef norm = GetNormalizerForValueCategory(vc);
   // A category without a normalizer leaves both outputs untouched, so callers use them only after
   // a true result.
   if (norm() == nullptr) return false;

   ControlPointValue zero, one;
   zero.SetValueFloat(0.0f);
   one.SetValueFloat(1.0f);
   retMin = norm()->DenormalizeValue(zero, NormFlags());
   retMax = norm()->DenormalizeValue(one, NormFlags());
   return true;
}

// A failure part way leaves the fields already added in the archive; nothing is rolled back.
status_t ControlPointAddressInfo::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = archive.AddInt32("i_win", static_cast<int32>(_windowType))).IsError()) return ret;
   if ((ret = archive.AddInt32("i_setp", _setPolicy)).IsError()) return ret;
   if ((ret = archive.AddInt32("i_synp", _synthesisPolicy)).IsError()) return ret;
   if ((ret = archive.AddInt32("i_vc", _valueCategory)).IsError()) return ret;
   if ((ret = archive.AddInt32("i_flag", static_cast<int32>(GetCPFlagsWord(_flags)))).IsError()) return ret;
   if ((ret = archive.AddInt16("i_icat", _isolateCategory1)).IsError()) return ret;
   // The second entry under the same name. SetFromArchive tells the two categories apart only by
   // index, 0 and 1, so the order of these adds matters.
   if ((ret = archive.AddInt16("i_icat", _isolateCategory2)).IsError()) return ret;
   if ((ret = archive.AddInt8("i_iidx", static_cast<int8>(_isolateIndex))).IsError()) return ret;
   if ((ret = archive.AddInt8("i_nt", static_cast<int8>(_numTokens))).IsError()) return ret;

   // Going through GetDefaultValue keeps the head of the list for the default even when the
   // pointer is null; otherwise the minimum would sit where SetFromArchive looks for the default.
   ListValueSet values(GetDefaultValue());
   ControlPointValue minValue, maxValue;
   if (GetNormalizerRange(_valueCategory, minValue, maxValue))
   {
      if ((ret = values.GetValues().AddTail(minValue)).IsError()) return ret;
      if ((ret = values.GetValues().AddTail(maxValue)).IsError()) return ret;
   }

   const uint32 numBytes = GetFlattenedControlPointValuesSize(values);
   ByteBufferRef buf = GetByteBufferFromPool(numBytes);
   if (buf() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   // The buffer was sized by a separate pass over the list, so a different count of written bytes
   // means that the two disagree and the data must not be archived.
   if (FlattenControlPointValuesToBuffer(values, buf()->GetBuffer()) != buf()->GetNumBytes()) return B_LOGIC_ERROR;
   return archive.AddFlat("i_vals", Ref<FlatCountable>(buf));
}

// Missing fields do not fall back to the blank row: an empty archive gives set policy 0 and
// isolate categories 0, where the blank row has 3 and Unknown.
status_t ControlPointAddressInfo::SetFromArchive(const Message& archive)
{
   int32 i32 = 0;
   _windowType = archive.FindInt32("i_win", 0, i32).IsOK() ? static_cast<uint32>(i32) : 0;
   _setPolicy = static_cast<CPSetPolicy>(archive.FindInt32("i_setp", 0, i32).IsOK() ? i32 : 0);
   _synthesisPolicy = static_cast<CPSynthesisPolicy>(archive.FindInt32("i_synp", 0, i32).IsOK() ? i32 : 0);
   _valueCategory = archive.FindInt32("i_vc", 0, i32).IsOK() ? i32 : 0;
   _flags = MakeCPFlags(archive.FindInt32("i_flag", 0, i32).IsOK() ? static_cast<uint32>(i32) : 0);

   int16 i16 = 0;
   _isolateCategory1 = archive.FindInt16("i_icat", 0, i16).IsOK() ? i16 : 0;
   _isolateCategory2 = archive.FindInt16("i_icat", 1, i16).IsOK() ? i16 : 0;

   int8 i8 = 0;
   // The cast undoes the one in SaveToArchive: an index of 200 travels as the int8 -56 and comes
   // back as 200.
   _isolateIndex = archive.FindInt8("i_iidx", 0, i8).IsOK() ? static_cast<uint8>(i8) : 0;
   _numTokens = archive.FindInt8("i_nt", 0, i8).IsOK() ? static_cast<uint8>(i8) : 0;

   Queue<ControlPointValue> values;
   ByteBufferRef buf;
   if ((archive.FindFlat("i_vals", 0, buf).IsOK()) && (buf()) &&
       (UnflattenControlPointValuesFromBuffer(values, buf()->GetBuffer(), buf()->GetNumBytes()).IsError()))
      values.Clear(); // a list that does not read back whole gives no default rather than a made-up one

   if (values.HasItems())
   {
      // Only the head is kept; the minimum and maximum behind it can be derived again from the
      // category. If the allocation fails the pointer is null, which GetDefaultValue and
      // ReleaseDefault both handle.
      ControlPointValue* v = newnothrow ControlPointValue(values.Head());
      if (v == nullptr) CORVID_WARN_OUT_OF_MEMORY;
      ReleaseDefault();
      _defaultValue = v;
      _ownsDefault = true;
   }
   else
   {
      ReleaseDefault();
      _defaultValue = nullptr;
      _ownsDefault = false;
   }
   return B_NO_ERROR;
}

uint32 ControlPointAddressInfo::CalculateChecksum() const
{
   uint32 sum = GetCPFlagsWord(_flags);
   sum += _windowType;
   sum += static_cast<uint32>(_setPolicy);
   sum += static_cast<uint32>(_synthesisPolicy);
   sum += static_cast<uint32>(_valueCategory);
   // Widened with its sign, so Unknown (0x8003) adds 0xFFFF8003 rather than 0x8003. Dropping the
   // inner cast to int32 would not change that, but going through uint16 would.
   sum += static_cast<uint32>(static_cast<int32>(_isolateCategory1));
   sum += _isolateIndex;
   sum += _numTokens;
   sum += _defaultValue ? _defaultValue->CalculateChecksum() : 0;
   return sum;
}

String ControlPointAddressInfo::ToString() const
{
   const String isolateText =
       ControlPointAddress(_isolateCategory1).ToString(true, ControlPointAddress::_defaultTranslator);
   // snprintf cuts the text at 255 characters instead of overrunning the buffer. The default
   // value's text can be of any length, so it is appended to the String instead.
   char head[256];
   snprintf(head, sizeof(head),
            "(WinType=%u ValueCat=%i NumTokens=%u Flags=[%s] IsolateCat=%s IsolateIdx=%u DefaultVal=[", _windowType,
            static_cast<int>(_valueCategory), static_cast<unsigned>(_numTokens), _flags.ToHexString().Cstr(),
            isolateText.Cstr(), static_cast<unsigned>(_isolateIndex));
   String ret(head);
   // Tests the pointer itself, so a row without a default prints None while one that borrows the
   // shared empty value prints that value's own text.
   ret += _defaultValue ? _defaultValue->ToString(false) : String("None");
   ret += "] ";

   ControlPointValue minValue, maxValue;
   if (GetNormalizerRange(_valueCategory, minValue, maxValue))
      ret += String("MinVal=[%1] MaxVal=[%2] ").Arg(minValue.ToString(false)).Arg(maxValue.ToString(false));

   char tail[64];
   snprintf(tail, sizeof(tail), "setP=%i synP=%i)", static_cast<int>(_setPolicy), static_cast<int>(_synthesisPolicy));
   ret += tail;
   return ret;
}

status_t ControlPointAddressInfo::SetFromString(const String& text)
{
   LogTime(LOG_LEVEL_WARNINGS, "ControlPointAddressInfo::SetFromString not implemented!  Can not parse [%s]\n",
           text.Cstr());
   return B_UNIMPLEMENTED;
}

} // namespace qorvcommon
