/*
 * Stores the values of one message field, keeping a lone value inline in a union and moving to a
 * data array when more arrive. The state, the type code and the inline kind together tell which
 * union member is alive, so code that builds or destroys the slot needs them in step. General
 * calls test the state first: an array gets the call forwarded, otherwise a Single... method works
 * on the slot. Copying an array field shares the array, and the mutating calls don't unshare it
 * themselves, so EnsurePrivate() has to come before a change that other holders must not see.
 */
#include "corvid/message/MessageField.h"

#include <memory>

#include "corvid/message/Message.h"

namespace corvid
{
namespace corvid_message_imp
{

namespace
{

/** Equality of two items of the code, both given in memory form. */
bool ItemsEqual(uint32 tc, const void* a, const void* b)
{
   switch (tc)
   {
   case B_BOOL_TYPE:
      return *static_cast<const bool*>(a) == *static_cast<const bool*>(b);
   case B_DOUBLE_TYPE:
      // Plain floating-point equality, here and for float: 0.0 equals -0.0, and a NaN is unequal
      // even to itself, so a field holding one NaN inline doesn't compare equal to itself.
      return *static_cast<const double*>(a) == *static_cast<const double*>(b);
   case B_FLOAT_TYPE:
      return *static_cast<const float*>(a) == *static_cast<const float*>(b);
   case B_INT8_TYPE:
      return *static_cast<const int8*>(a) == *static_cast<const int8*>(b);
   case B_INT16_TYPE:
      return *static_cast<const int16*>(a) == *static_cast<const int16*>(b);
   case B_INT32_TYPE:
      return *static_cast<const int32*>(a) == *static_cast<const int32*>(b);
   case B_INT64_TYPE:
      return *static_cast<const int64*>(a) == *static_cast<const int64*>(b);
   case B_POINTER_TYPE:
      return *static_cast<const void* const*>(a) == *static_cast<const void* const*>(b);
   case B_POINT_TYPE:
      return (a == b) || PointsEqual(*static_cast<const Point*>(a), *static_cast<const Point*>(b));
   case B_RECT_TYPE:
      return (a == b) || RectsEqual(*static_cast<const Rect*>(a), *static_cast<const Rect*>(b));
   case B_STRING_TYPE:
      return StringsEqual(*static_cast<const String*>(a), *static_cast<const String*>(b));
   case B_MESSAGE_TYPE:
   {
      const Message* ma = (*static_cast<const MessageRef*>(a))();
      const Message* mb = (*static_cast<const MessageRef*>(b))();
      // Two references to one message match without a look inside, and so do two null ones. The
      // null tests guard the deep comparison, so null against a real message is unequal.
      return (ma == mb) || ((ma) && (mb) && (*ma == *mb));
   }
   case B_TAG_TYPE:
   {
      const RefCountable* ta = (*static_cast<const Ref<RefCountable>*>(a))();
      const RefCountable* tb = (*static_cast<const Ref<RefCountable>*>(b))();
      // Identity settles it for tags that can't be flattened: two distinct objects compare as
      // equal only if both casts below succeed and their bytes match. A null tag makes its cast
      // null too, so null against non-null is false.
      if (ta == tb) return true;
      const FlatCountable* fa = dynamic_cast<const FlatCountable*>(ta);
      const FlatCountable* fb = dynamic_cast<const FlatCountable*>(tb);
      return (fa) && (fb) && ByteBufferDataArray::ItemsAreEqual(fa, fb);
   }
   default:
      return ByteBufferDataArray::ItemsAreEqual((*static_cast<const Ref<FlatCountable>*>(a))(),
                                                (*static_cast<const Ref<FlatCountable>*>(b))());
   }
}

} // namespace

// Gives the size of an item as it lies in memory, which is what the data arrays get when an inline
// value is handed over. For strings, messages, tags and raw data that is the size of the String or
// reference object, not of the text or bytes behind it; SingleGetItemSize() reports the flattened
// size instead.
uint32 MessageField::GetInMemoryItemSize(uint32 tc)
{
   switch (tc)
   {
   case B_BOOL_TYPE:
      return sizeof(bool);
   case B_DOUBLE_TYPE:
      return sizeof(double);
   case B_FLOAT_TYPE:
      return sizeof(float);
   case B_INT8_TYPE:
      return sizeof(int8);
   case B_INT16_TYPE:
      return sizeof(int16);
   case B_INT32_TYPE:
      return sizeof(int32);
   case B_INT64_TYPE:
      return sizeof(int64);
   case B_POINTER_TYPE:
      return sizeof(const void*);
   case B_POINT_TYPE:
      return sizeof(Point);
   case B_RECT_TYPE:
      return sizeof(Rect);
   case B_STRING_TYPE:
      return sizeof(String);
   case B_MESSAGE_TYPE:
      return sizeof(MessageRef);
   case B_TAG_TYPE:
      return sizeof(Ref<RefCountable>);
   default:
      return sizeof(Ref<FlatCountable>);
   }
}

// Maps a type code to the slot layout. Messages, tags and every code without a case of its own
// share INLINE_REFERENCE, so the kind alone doesn't identify the union member: code that meets
// this kind must also look at _typeCode, and at _state, since an array is held under the same
// kind.
uint8 MessageField::GetInlineKindForTypeCode(uint32 tc)
{
   switch (tc)
   {
   case B_BOOL_TYPE:
      return INLINE_BOOL;
   case B_DOUBLE_TYPE:
      return INLINE_DOUBLE;
   case B_FLOAT_TYPE:
      return INLINE_FLOAT;
   case B_INT8_TYPE:
      return INLINE_INT8;
   case B_INT16_TYPE:
      return INLINE_INT16;
   case B_INT32_TYPE:
      return INLINE_INT32;
   case B_INT64_TYPE:
      return INLINE_INT64;
   case B_POINTER_TYPE:
      return INLINE_POINTER;
   case B_POINT_TYPE:
      return INLINE_POINT;
   case B_RECT_TYPE:
      return INLINE_RECT;
   case B_STRING_TYPE:
      return INLINE_STRING;
   default:
      return INLINE_REFERENCE;
   }
}

// ---- the value slot ----

void MessageField::DestroySlot(uint8 newState)
{
   switch (_inlineKind)
   {
   case INLINE_POINT:
      std::destroy_at(&_u._point);
      break;
   case INLINE_RECT:
      std::destroy_at(&_u._rect);
      break;
   case INLINE_STRING:
      std::destroy_at(&_u._string);
      break;
   case INLINE_REFERENCE:
      if (_state == FIELD_STATE_ARRAY)
         std::destroy_at(&_u._array);
      else if (_typeCode == B_MESSAGE_TYPE)
         std::destroy_at(&_u._message);
      else if (_typeCode == B_TAG_TYPE)
         std::destroy_at(&_u._tag);
      else
         std::destroy_at(&_u._flat);
      break;
   default:
      break;
   }
   _inlineKind = INLINE_NONE;
   _state = newState;
}

// Starts the lifetime of the member for this kind with a zero or default value. The slot must be
// vacant, because nothing is destroyed here, and _state and _typeCode must already hold their new
// values, because the reference case chooses the member by them.
void MessageField::ConstructSlot(uint8 kind)
{
   switch (kind)
   {
   case INLINE_BOOL:
      _u._bool = false;
      break;
   case INLINE_DOUBLE:
      _u._double = 0.0;
      break;
   case INLINE_FLOAT:
      _u._float = 0.0f;
      break;
   case INLINE_INT8:
      _u._int8 = 0;
      break;
   case INLINE_INT16:
      _u._int16 = 0;
      break;
   case INLINE_INT32:
      _u._int32 = 0;
      break;
   case INLINE_INT64:
      _u._int64 = 0;
      break;
   case INLINE_POINTER:
      _u._pointer = nullptr;
      break;
   case INLINE_POINT:
      std::construct_at(&_u._point);
      break;
   case INLINE_RECT:
      std::construct_at(&_u._rect);
      break;
   case INLINE_STRING:
      std::construct_at(&_u._string);
      break;
   case INLINE_REFERENCE:
      if (_state == FIELD_STATE_ARRAY)
         std::construct_at(&_u._array);
      else if (_typeCode == B_MESSAGE_TYPE)
         std::construct_at(&_u._message);
      else if (_typeCode == B_TAG_TYPE)
         std::construct_at(&_u._tag);
      else
         std::construct_at(&_u._flat);
      break;
   default:
      break;
   }
   _inlineKind = kind;
}

void MessageField::SetArray(const Ref<AbstractDataArray>& array)
{
   const Ref<AbstractDataArray> keep = array; // the argument may live in our own slot
   DestroySlot(FIELD_STATE_ARRAY);
   // DestroySlot() has already set FIELD_STATE_ARRAY, and that makes this call build _array. With
   // the state still inline, a message field would get a _message here and the assignment below
   // would write to a member that was never constructed.
   ConstructSlot(INLINE_REFERENCE);
   _u._array = keep;
}

// Returns the address of the slot member itself, so for reference kinds the caller gets a pointer
// to the Ref and not to the object it refers to. That is the form ItemsEqual(),
// SetInlineFromItem() and the data arrays take. The pointer is good only until the slot is
// destroyed. An array or an unused slot gives nullptr.
const void* MessageField::GetInlineItemPointer() const
{
   switch (_inlineKind)
   {
   case INLINE_BOOL:
      return &_u._bool;
   case INLINE_DOUBLE:
      return &_u._double;
   case INLINE_FLOAT:
      return &_u._float;
   case INLINE_INT8:
      return &_u._int8;
   case INLINE_INT16:
      return &_u._int16;
   case INLINE_INT32:
      return &_u._int32;
   case INLINE_INT64:
      return &_u._int64;
   case INLINE_POINTER:
      return &_u._pointer;
   case INLINE_POINT:
      return &_u._point;
   case INLINE_RECT:
      return &_u._rect;
   case INLINE_STRING:
      return &_u._string;
   case INLINE_REFERENCE:
      if (_state == FIELD_STATE_ARRAY) return nullptr;
      if (_typeCode == B_MESSAGE_TYPE) return &_u._message;
      if (_typeCode == B_TAG_TYPE) return &_u._tag;
      return &_u._flat;
   default:
      return nullptr;
   }
}

// Assigns to a member that ConstructSlot() has already built; it never changes the kind or the
// state. A null item resets the value to zero or its default, except for messages and raw data,
// whose references are read without a test. SingleSetValue() replaces a null item for these before
// it calls here.
status_t MessageField::SetInlineFromItem(const void* item)
{
   switch (_inlineKind)
   {
   case INLINE_BOOL:
      _u._bool = item ? *static_cast<const bool*>(item) : false;
      break;
   case INLINE_DOUBLE:
      _u._double = item ? *static_cast<const double*>(item) : 0.0;
      break;
   case INLINE_FLOAT:
      _u._float = item ? *static_cast<const float*>(item) : 0.0f;
      break;
   case INLINE_INT8:
      _u._int8 = item ? *static_cast<const int8*>(item) : 0;
      break;
   case INLINE_INT16:
      _u._int16 = item ? *static_cast<const int16*>(item) : 0;
      break;
   case INLINE_INT32:
      _u._int32 = item ? *static_cast<const int32*>(item) : 0;
      break;
   case INLINE_INT64:
      _u._int64 = item ? *static_cast<const int64*>(item) : 0;
      break;
   case INLINE_POINTER:
      _u._pointer = item ? *static_cast<const void* const*>(item) : nullptr;
      break;
   case INLINE_POINT:
      _u._point = item ? *static_cast<const Point*>(item) : Point();
      break;
   case INLINE_RECT:
      _u._rect = item ? *static_cast<const Rect*>(item) : Rect();
      break;
   case INLINE_STRING:
      if (item) return _u._string.SetFromString(*static_cast<const String*>(item)); // a long text may not fit
      _u._string.Clear();
      break;
   case INLINE_REFERENCE:
      if (_typeCode == B_MESSAGE_TYPE)
         _u._message = *static_cast<const MessageRef*>(item);
      else if (_typeCode == B_TAG_TYPE)
         _u._tag = item ? *static_cast<const Ref<RefCountable>*>(item) : Ref<RefCountable>();
      else
         _u._flat = *static_cast<const Ref<FlatCountable>*>(item);
      break;
   default:
      break;
   }
   return B_NO_ERROR;
}

// ---- copying ----

MessageField& MessageField::operator=(const MessageField& rhs)
{
   (void)SetFrom(rhs);
   // The status of the copy is dropped, so a caller who needs to know whether a long string was
   // copied has to use SetFrom() and check its result.
   return *this;
}

// An array is taken over by reference, without copying its items, so this can't fail for lack of
// memory on the items and both fields then see the same array. An inline value goes through
// SingleSetValue(), where a string may fail to copy.
status_t MessageField::SetFrom(const MessageField& rhs)
{
   if (this == &rhs) return B_NO_ERROR;
   if (rhs._state == FIELD_STATE_ARRAY)
   {
      const Ref<AbstractDataArray> array = rhs._u._array;
      Clear();
      _typeCode = rhs._typeCode;
      SetArray(array);
      return B_NO_ERROR;
   }

   // The old value has to go while _typeCode still names its type, since DestroySlot() picks the
   // member to destroy by that code. The new code must then be in place before SingleSetValue()
   // derives the slot kind from it.
   Clear();
   _typeCode = rhs._typeCode;
   if (rhs._state != FIELD_STATE_INLINE) return B_NO_ERROR;
   const status_t ret = SingleSetValue(rhs.GetInlineItemPointer(), 0);
   if (ret.IsError()) Clear(); // no half-copied value
   return ret;
}

MessageField& MessageField::operator=(MessageField&& rhs) noexcept
{
   if (this != &rhs)
   {
      Clear();
      MoveFrom(rhs);
   }
   return *this;
}

// Takes over the value of rhs and leaves rhs cleared. The target's slot must be vacant on entry,
// as nothing here destroys an old value; the move assignment clears it first for that reason. An
// empty rhs passes on just its type code.
void MessageField::MoveFrom(MessageField& rhs) noexcept
{
   _typeCode = rhs._typeCode;
   if (rhs._state == FIELD_STATE_EMPTY) return;

   // State and type code are set before the slot is built, because ConstructSlot() uses both to
   // decide between _array, _message, _tag and _flat.
   _state = rhs._state;
   ConstructSlot(rhs._inlineKind);
   switch (_inlineKind)
   {
   case INLINE_STRING:
      // Strings are moved rather than sent through SetInlineFromItem(), whose string copy can
      // fail, and this method has no way to report an error. The kinds left to the default case
      // are plain assignments.
      _u._string = std::move(rhs._u._string);
      break;
   case INLINE_REFERENCE:
      if (_state == FIELD_STATE_ARRAY)
         _u._array = std::move(rhs._u._array);
      else if (_typeCode == B_MESSAGE_TYPE)
         _u._message = std::move(rhs._u._message);
      else if (_typeCode == B_TAG_TYPE)
         _u._tag = std::move(rhs._u._tag);
      else
         _u._flat = std::move(rhs._u._flat);
      break;
   default:
      (void)SetInlineFromItem(rhs.GetInlineItemPointer());
      break;
   }
   rhs.Clear();
}

// Replaces the array with a clone so that changes no longer reach other fields sharing the old
// one. It clones on every call, without asking whether the array is shared at all. If cloning
// fails, the field keeps its present array. Inline values are left as they are, so a nested
// message held inline is not cloned.
status_t MessageField::EnsurePrivate()
{
   if (_state != FIELD_STATE_ARRAY) return B_NO_ERROR;
   const Ref<AbstractDataArray> clone = _u._array()->Clone();
   if (clone() == nullptr) return B_OUT_OF_MEMORY;
   _u._array = clone;
   return B_NO_ERROR;
}

// ---- single values ----

status_t MessageField::SingleSetValue(const void* item, uint32 /*numBytes*/)
{
   // The kind depends on _typeCode alone, so the code must be set before a value is stored. The
   // size argument is ignored because the type code already tells how to read the item.
   const uint8 kind = GetInlineKindForTypeCode(_typeCode);

   // Nested messages and raw values are never stored as null references: a missing item gets a new
   // empty message or byte buffer, and a null reference is refused.
   MessageRef defaultMsg;
   Ref<FlatCountable> defaultFlat;
   // Tags are exempt from the rule below: a tag field accepts a missing item or a null reference
   // and stores null. Both refusals and failed allocations return before the slot is touched, so
   // the former value survives them.
   if ((kind == INLINE_REFERENCE) && (_typeCode != B_TAG_TYPE))
   {
      if (item == nullptr)
      {
         if (_typeCode == B_MESSAGE_TYPE)
         {
            defaultMsg = GetMessageFromPool();
            if (defaultMsg() == nullptr) return B_OUT_OF_MEMORY;
            item = &defaultMsg;
         }
         else
         {
            defaultFlat = GetByteBufferFromPool(0, nullptr);
            if (defaultFlat() == nullptr) return B_OUT_OF_MEMORY;
            item = &defaultFlat;
         }
      }
      else if (_typeCode == B_MESSAGE_TYPE ? ((*static_cast<const MessageRef*>(item))() == nullptr)
                                           : ((*static_cast<const Ref<FlatCountable>*>(item))() == nullptr))
         return B_BAD_ARGUMENT;
   }

   // A slot of the right kind is kept and simply assigned to. This also covers an item pointer
   // that came from this very slot, which would dangle if the slot were destroyed first. An empty
   // field or one holding an array gets a fresh slot.
   if ((_state != FIELD_STATE_INLINE) || (_inlineKind != kind))
   {
      DestroySlot(FIELD_STATE_INLINE);
      ConstructSlot(kind);
   }
   return SetInlineFromItem(item);
}

// Stores the first value inline and turns the field into an array at the second. The array is
// filled completely before SetArray() swaps it in, so any failure leaves the inline value in
// place. With 5 stored, the array starts as [5]; prepending 7 gives [7, 5], adding 7 gives [5, 7].
status_t MessageField::SingleAddOrPrepend(const void* item, uint32 numBytes, bool prepend)
{
   if (_state == FIELD_STATE_EMPTY) return SingleSetValue(item, numBytes);
   // Array fields don't come this way: AddDataItem() and PrependDataItem() send them to the array
   // directly.
   if (_state != FIELD_STATE_INLINE) return B_BAD_ARGUMENT;

   const Ref<AbstractDataArray> array = CreateDataArray(_typeCode);
   if (array() == nullptr) return B_OUT_OF_MEMORY;

   const uint32 itemSize = GetInMemoryItemSize(_typeCode);
   if (array()->AddDataItem(GetInlineItemPointer(), itemSize).IsError()) return B_OUT_OF_MEMORY;
   const status_t ret = prepend ? array()->PrependDataItem(item, numBytes) : array()->AddDataItem(item, numBytes);
   if (ret.IsError()) return B_OUT_OF_MEMORY;

   SetArray(array);
   return B_NO_ERROR;
}

status_t MessageField::SingleRemoveDataItem(uint32 index)
{
   if ((_state != FIELD_STATE_INLINE) || (index != 0)) return B_BAD_ARGUMENT;
   Clear();
   return B_NO_ERROR;
}

status_t MessageField::SingleFindDataItem(uint32 index, const void** setDataLoc) const
{
   // Index 0 is the only one an inline value has. On an error *setDataLoc is left unwritten, so
   // callers must check the status before using it.
   if ((_state != FIELD_STATE_INLINE) || (index != 0)) return B_BAD_ARGUMENT;
   *setDataLoc = GetInlineItemPointer();
   return B_NO_ERROR;
}

status_t MessageField::SingleReplaceDataItem(uint32 index, const void* item, uint32 numBytes)
{
   if ((_state != FIELD_STATE_INLINE) || (index != 0)) return B_BAD_ARGUMENT;
   return SingleSetValue(item, numBytes);
}

uint32 MessageField::SingleGetItemSize(uint32 index) const
{
   if ((_state != FIELD_STATE_INLINE) || (index != 0)) return 0;
   const uint32 fixed = GetFixedFlatItemSize(_typeCode);
   if (fixed > 0) return fixed;
   // The extra byte is for the terminating NUL: "abc" takes 3 + 1 = 4 bytes, and an empty string
   // takes 1.
   if (_typeCode == B_STRING_TYPE) return _u._string.Length() + 1;
   // Read without a null test, relying on SingleSetValue() never storing a null message reference.
   if (_typeCode == B_MESSAGE_TYPE) return _u._message()->FlattenedSize();
   if (_typeCode == B_TAG_TYPE)
   {
      const FlatCountable* fc = dynamic_cast<const FlatCountable*>(_u._tag());
      // A null tag, or one that isn't a FlatCountable, has no flattened form and counts as 0
      // bytes.
      return fc ? fc->FlattenedSize() : 0;
   }
   return _u._flat() ? _u._flat()->FlattenedSize() : 0;
}

bool MessageField::SingleElementsAreFixedSize() const
{
   return GetFixedFlatItemSize(_typeCode) > 0;
}

// ---- routing to the array or the single value ----

status_t MessageField::AddDataItem(const void* item, uint32 numBytes)
{
   return (_state == FIELD_STATE_ARRAY) ? _u._array()->AddDataItem(item, numBytes) : SingleAddDataItem(item, numBytes);
}

// Adds a block of numItems items lying one after another. One item into an empty field stays
// inline; otherwise the outcome is an array that keeps the old value in front: with 5 stored,
// adding 7 and 8 gives [5, 7, 8]. The new array replaces the slot only after all additions
// succeed, so an error leaves the field as it was.
status_t MessageField::AddDataItems(const void* items, uint32 numItems, uint32 itemSize)
{
   if (_state == FIELD_STATE_ARRAY) return _u._array()->AddDataItems(items, numItems, itemSize);
   if (numItems == 0) return B_NO_ERROR;
   if ((_state == FIELD_STATE_EMPTY) && (numItems == 1)) return SingleSetValue(items, itemSize);

   // Several values: straight into an array, behind the inline value if there is one.
   const Ref<AbstractDataArray> array = CreateDataArray(_typeCode);
   if (array() == nullptr) return B_OUT_OF_MEMORY;
   if ((_state == FIELD_STATE_INLINE) && (array()->AddDataItem(GetInlineItemPointer(), itemSize).IsError()))
      return B_OUT_OF_MEMORY;
   const status_t ret = array()->AddDataItems(items, numItems, itemSize);
   if (ret.IsError()) return ret;
   SetArray(array);
   return B_NO_ERROR;
}

status_t MessageField::PrependDataItem(const void* item, uint32 numBytes)
{
   return (_state == FIELD_STATE_ARRAY) ? _u._array()->PrependDataItem(item, numBytes)
                                        : SinglePrependDataItem(item, numBytes);
}

// An array stays an array however few items remain, even one or none. The field never goes back to
// inline storage here, which is why IsEqualTo() has to cope with equal fields stored in different
// ways.
status_t MessageField::RemoveDataItem(uint32 index)
{
   return (_state == FIELD_STATE_ARRAY) ? _u._array()->RemoveDataItem(index) : SingleRemoveDataItem(index);
}

status_t MessageField::FindDataItem(uint32 index, const void** setDataLoc) const
{
   return (_state == FIELD_STATE_ARRAY) ? _u._array()->FindDataItem(index, setDataLoc)
                                        : SingleFindDataItem(index, setDataLoc);
}

status_t MessageField::ReplaceDataItem(uint32 index, const void* item, uint32 numBytes)
{
   return (_state == FIELD_STATE_ARRAY) ? _u._array()->ReplaceDataItem(index, item, numBytes)
                                        : SingleReplaceDataItem(index, item, numBytes);
}

uint32 MessageField::GetItemSize(uint32 index) const
{
   if (_state != FIELD_STATE_ARRAY) return SingleGetItemSize(index);
   // The range is tested before the array is asked, so an index past the end gives 0.
   return (index < _u._array()->GetNumItems()) ? _u._array()->GetItemSize(index) : 0;
}

bool MessageField::IsFlattenable() const
{
   return (_state == FIELD_STATE_ARRAY) ? _u._array()->IsFlattenable() : SingleIsFlattenable();
}

bool MessageField::ElementsAreFixedSize() const
{
   return (_state == FIELD_STATE_ARRAY) ? _u._array()->ElementsAreFixedSize() : SingleElementsAreFixedSize();
}

Ref<RefCountable> MessageField::GetItemAtAsRefCountableRef(uint32 index) const
{
   if (_state == FIELD_STATE_ARRAY)
      return (index < _u._array()->GetNumItems()) ? _u._array()->GetItemAtAsRefCountableRef(index)
                                                  : Ref<RefCountable>();
   // Only reference kinds can supply a Ref. Numbers, points, rects, strings and an empty field end
   // at the null reference below, as does an index past the end of an array.
   if ((_state == FIELD_STATE_INLINE) && (_inlineKind == INLINE_REFERENCE))
   {
      if (_typeCode == B_MESSAGE_TYPE) return _u._message;
      if (_typeCode == B_TAG_TYPE) return _u._tag;
      return _u._flat;
   }
   return Ref<RefCountable>();
}

const String& MessageField::GetItemAtAsString(uint32 index) const
{
   if (_state == FIELD_STATE_INLINE) return GetInlineItemAsString();
   // The cast gives null when there is no array or when it holds another type. Those cases and an
   // index past the end all return the shared default object, so the result is always a valid
   // reference but doesn't reveal whether an item was found. GetItemAtAsPoint() and
   // GetItemAtAsRect() do the same.
   const StringDataArray* a = dynamic_cast<const StringDataArray*>(GetArray());
   return ((a) && (index < a->GetNumItems())) ? a->ItemAt(index) : GetDefaultObjectForType<String>();
}

const Point& MessageField::GetItemAtAsPoint(uint32 index) const
{
   if (_state == FIELD_STATE_INLINE) return GetInlineItemAsPoint();
   const PointDataArray* a = dynamic_cast<const PointDataArray*>(GetArray());
   return ((a) && (index < a->GetNumItems())) ? a->ItemAt(index) : GetDefaultObjectForType<Point>();
}

const Rect& MessageField::GetItemAtAsRect(uint32 index) const
{
   if (_state == FIELD_STATE_INLINE) return GetInlineItemAsRect();
   const RectDataArray* a = dynamic_cast<const RectDataArray*>(GetArray());
   return ((a) && (index < a->GetNumItems())) ? a->ItemAt(index) : GetDefaultObjectForType<Rect>();
}

// ---- comparison ----

bool MessageField::IsEqualTo(const MessageField& rhs, bool compareContents) const
{
   if (_typeCode != rhs._typeCode) return false;
   const uint32 n = GetNumItems();
   if (n != rhs.GetNumItems()) return false;
   if ((n == 0) || (!compareContents)) return true;

   if (_state == FIELD_STATE_ARRAY)
   {
      if (rhs._state == FIELD_STATE_ARRAY)
      {
         const AbstractDataArray* a = _u._array();
         const AbstractDataArray* b = rhs._u._array();
         return (a->TypeCode() == b->TypeCode()) && (a->AreContentsEqual(b));
      }
      // Swapping the sides leaves a single mixed case to handle below. It can't recurse again,
      // because rhs holds no array here and so takes the inline path when it becomes the left
      // side.
      return rhs.IsEqualTo(*this, true); // inline value first
   }

   CORVID_ASSERT(_state == FIELD_STATE_INLINE, "MessageField::IsEqualTo():  Bad _state C!");
   const void* other = nullptr;
   if (rhs._state == FIELD_STATE_INLINE)
      other = rhs.GetInlineItemPointer();
   else
   {
      CORVID_ASSERT(rhs._state == FIELD_STATE_ARRAY, "MessageField::IsEqualTo():  Bad _state B!");
      // The counts already match, so an array facing an inline value has just one item, and
      // comparing item 0 compares everything.
      if (rhs._u._array()->FindDataItem(0, &other).IsError()) return false;
   }
   return ItemsEqual(_typeCode, GetInlineItemPointer(), other);
}

// ---- inline accessors ----

#define CORVID_INLINE_ACCESSOR(retType, name, kind, member)                                                            \
   retType MessageField::name() const                                                                                  \
   {                                                                                                                   \
      CORVID_ASSERT((_state == FIELD_STATE_INLINE) && (_inlineKind == kind), #name ":  invalid state!");               \
      return _u.member;                                                                                                \
   }

// Each accessor asserts that the slot holds exactly its own kind, since reading another union
// member would be undefined; no conversion between types takes place. Points, rects and strings
// come back as references into the slot, so they must not be used after the field is changed or
// cleared.
CORVID_INLINE_ACCESSOR(bool, GetInlineItemAsBool, INLINE_BOOL, _bool)
CORVID_INLINE_ACCESSOR(double, GetInlineItemAsDouble, INLINE_DOUBLE, _double)
CORVID_INLINE_ACCESSOR(float, GetInlineItemAsFloat, INLINE_FLOAT, _float)
CORVID_INLINE_ACCESSOR(int8, GetInlineItemAsInt8, INLINE_INT8, _int8)
CORVID_INLINE_ACCESSOR(int16, GetInlineItemAsInt16, INLINE_INT16, _int16)
CORVID_INLINE_ACCESSOR(int32, GetInlineItemAsInt32, INLINE_INT32, _int32)
CORVID_INLINE_ACCESSOR(int64, GetInlineItemAsInt64, INLINE_INT64, _int64)
CORVID_INLINE_ACCESSOR(const void*, GetInlineItemAsPointer, INLINE_POINTER, _pointer)
CORVID_INLINE_ACCESSOR(const Point&, GetInlineItemAsPoint, INLINE_POINT, _point)
CORVID_INLINE_ACCESSOR(const Rect&, GetInlineItemAsRect, INLINE_RECT, _rect)
CORVID_INLINE_ACCESSOR(const String&, GetInlineItemAsString, INLINE_STRING, _string)

#undef CORVID_INLINE_ACCESSOR

RefCountable* MessageField::GetInlineItemAsRefCountable() const
{
   // Hands out a plain pointer that doesn't keep the object alive; the field's own reference does
   // that. The member has to be chosen by type code because the three reference types are separate
   // union members. A null tag yields nullptr.
   CORVID_ASSERT((_state == FIELD_STATE_INLINE) && (_inlineKind == INLINE_REFERENCE),
                 "GetInlineItemAsRefCountable:  invalid state!");
   if (_typeCode == B_MESSAGE_TYPE) return _u._message();
   if (_typeCode == B_TAG_TYPE) return _u._tag();
   return _u._flat();
}

} // namespace corvid_message_imp
} // namespace corvid
