// One named entry of a Message: its type code and its values, the first one inline, more in a shared array.
#ifndef CORVID_MESSAGE_MESSAGEFIELD_H
#define CORVID_MESSAGE_MESSAGEFIELD_H

#include "corvid/message/DataArrays.h"

namespace corvid
{

class Message;

namespace corvid_message_imp
{

/** A field holds no value (state 0), one value inline (state 1), or a reference to a value array that other
 *  fields may share (state 2). The first value needs no allocation; a second one moves the values into an
 *  array from its class's pool. */
class MessageField
{
public:
   enum : uint8
   {
      FIELD_STATE_EMPTY = 0,
      FIELD_STATE_INLINE,
      FIELD_STATE_ARRAY
   };

   /** Which member of the value slot is live. */
   enum : uint8
   {
      INLINE_NONE = 0,
      INLINE_BOOL,
      INLINE_DOUBLE,
      INLINE_FLOAT,
      INLINE_INT8,
      INLINE_INT16,
      INLINE_INT32,
      INLINE_INT64,
      INLINE_POINTER,
      INLINE_POINT,
      INLINE_RECT,
      INLINE_STRING,
      INLINE_REFERENCE
   };

   explicit MessageField(uint32 typeCode = B_ANY_TYPE) : _typeCode(typeCode), _state(0), _inlineKind(0) {}
   MessageField(const MessageField& rhs) : _typeCode(rhs._typeCode), _state(0), _inlineKind(0) { *this = rhs; }
   MessageField(MessageField&& rhs) noexcept : _typeCode(rhs._typeCode), _state(0), _inlineKind(0) { MoveFrom(rhs); }
   ~MessageField() { Clear(); }

   /** Copies the type code; an array is shared, an inline value copied (an inline reference shared). */
   MessageField& operator=(const MessageField& rhs);
   /** operator=, with its result: B_OUT_OF_MEMORY (and the field left empty) when an inline text cannot be copied. */
   status_t SetFrom(const MessageField& rhs);
   MessageField& operator=(MessageField&& rhs) noexcept;

   /** Equal type codes and item counts, and with the flag equal values. */
   bool IsEqualTo(const MessageField& rhs, bool compareContents) const;

   uint32 TypeCode() const { return _typeCode; }
   uint8 GetState() const { return _state; }

   /** 0 for an empty field, 1 for an inline value, the array's count otherwise. */
   uint32 GetNumItems() const
   {
      return (_state == FIELD_STATE_ARRAY) ? _u._array()->GetNumItems() : ((_state == FIELD_STATE_INLINE) ? 1 : 0);
   }

   /** The field's array while it holds one, else null. */
   AbstractDataArray* GetArray() const { return (_state == FIELD_STATE_ARRAY) ? _u._array() : nullptr; }

   /** Drops the values: the field becomes empty. */
   void Clear() { DestroySlot(FIELD_STATE_EMPTY); }

   // Item operations: the array's when the field holds one, else the single-value ones.
   status_t AddDataItem(const void* item, uint32 numBytes);
   /** Appends numItems items of itemSize bytes each, in one step: all are added or none. */
   status_t AddDataItems(const void* items, uint32 numItems, uint32 itemSize);
   status_t PrependDataItem(const void* item, uint32 numBytes);
   status_t RemoveDataItem(uint32 index);
   status_t FindDataItem(uint32 index, const void** setDataLoc) const;
   status_t ReplaceDataItem(uint32 index, const void* item, uint32 numBytes);
   uint32 GetItemSize(uint32 index) const;

   /** Afterwards no other field holds this field's array (B_OUT_OF_MEMORY when it cannot be cloned). */
   status_t EnsurePrivate();

   /** Whether the field has a flat form (not 'PNTR' or 'MTAG'). */
   bool IsFlattenable() const;

   /** Whether the values are of a fixed size. */
   bool ElementsAreFixedSize() const;

   /** Payload length of the field's flat record. */
   uint32 FlattenedSize() const;

   /** Writes the payload; returns the address after it. */
   uint8* FlattenPayload(uint8* buffer) const;

   /** Replaces the values with those of a payload, read by the field's type code. */
   status_t Unflatten(const uint8* buffer, uint32 numBytes);

   /** How many values a payload of this field's type code holds. */
   uint32 GetNumItemsInFlattenedBuffer(const uint8* buffer, uint32 numBytes) const;

   /** The field's checksum: type code + count + the weighted value terms. */
   uint32 CalculateChecksum(bool countNonFlattenableFields) const;

   /** Appends the field's value lines. */
   void AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const;

   /** The value at the index when it is held by reference; else a null reference. */
   Ref<RefCountable> GetItemAtAsRefCountableRef(uint32 index) const;

   /** The value at the index for string, point and rect fields, or a shared default. */
   const String& GetItemAtAsString(uint32 index) const;
   const Point& GetItemAtAsPoint(uint32 index) const;
   const Rect& GetItemAtAsRect(uint32 index) const;

   // Single-value operations (state 0 or 1).
   status_t SingleSetValue(const void* item, uint32 numBytes);
   status_t SingleAddDataItem(const void* item, uint32 numBytes) { return SingleAddOrPrepend(item, numBytes, false); }
   status_t SinglePrependDataItem(const void* item, uint32 numBytes)
   {
      return SingleAddOrPrepend(item, numBytes, true);
   }
   status_t SingleRemoveDataItem(uint32 index);
   status_t SingleFindDataItem(uint32 index, const void** setDataLoc) const;
   status_t SingleReplaceDataItem(uint32 index, const void* item, uint32 numBytes);
   uint32 SingleGetItemSize(uint32 index) const;
   uint32 SingleFlattenedSize() const;
   uint8* SingleFlatten(uint8* buffer) const;
   status_t SingleUnflatten(const uint8* buffer, uint32 numBytes);
   uint32 SingleCalculateChecksum(bool countNonFlattenableFields) const;
   bool SingleElementsAreFixedSize() const;
   bool SingleIsFlattenable() const { return (_typeCode != B_POINTER_TYPE) && (_typeCode != B_TAG_TYPE); }
   void SingleAddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const;

   // Compact form against a template: this field is the template's, the argument the message's.
   uint32 TemplatedFlattenedSize(const MessageField* optMessageField) const;
   void TemplatedFlatten(const MessageField* optMessageField, uint8*& bufferPosition) const;
   status_t TemplatedUnflatten(Message& unflattenTo, const String& fieldName, const uint8*& bytesPosition,
                               uint32& numBytesLeft) const;

   // Inline accessors: state 1 with the matching kind, else a fatal assertion.
   bool GetInlineItemAsBool() const;
   double GetInlineItemAsDouble() const;
   float GetInlineItemAsFloat() const;
   int8 GetInlineItemAsInt8() const;
   int16 GetInlineItemAsInt16() const;
   int32 GetInlineItemAsInt32() const;
   int64 GetInlineItemAsInt64() const;
   const void* GetInlineItemAsPointer() const;
   const Point& GetInlineItemAsPoint() const;
   const Rect& GetInlineItemAsRect() const;
   const String& GetInlineItemAsString() const;
   /** The inline reference: a nested message, a flattenable object or a tag, as a counted object. */
   RefCountable* GetInlineItemAsRefCountable() const;

   /** The inline kind that holds a value of the type code. */
   static uint8 GetInlineKindForTypeCode(uint32 typeCode);

   /** In-memory size of one item of the type code: the numBytes that the item operations want. */
   static uint32 GetInMemoryItemSize(uint32 typeCode);

private:
   status_t SingleAddOrPrepend(const void* item, uint32 numBytes, bool prepend);
   void DestroySlot(uint8 newState);
   void ConstructSlot(uint8 kind);
   void SetArray(const Ref<AbstractDataArray>& array);
   void MoveFrom(MessageField& rhs) noexcept;
   const void* GetInlineItemPointer() const;
   status_t SetInlineFromItem(const void* item);
   uint32 TemplatedItemsSize(const MessageField* optMessageField) const;
   bool InlineValueEquals(const MessageField& rhs) const;

   uint32 _typeCode;
   uint8 _state;
   uint8 _inlineKind;

   union ValueSlot
   {
      ValueSlot() {}
      ~ValueSlot() {}

      bool _bool;
      double _double;
      float _float;
      int8 _int8;
      int16 _int16;
      int32 _int32;
      int64 _int64;
      const void* _pointer;
      Point _point;
      Rect _rect;
      String _string;
      MessageRef _message;           // 'MSGG', state 1
      Ref<RefCountable> _tag;        // 'MTAG', state 1
      Ref<FlatCountable> _flat;      // raw and other codes, state 1
      Ref<AbstractDataArray> _array; // any code, state 2
   } _u;
};

/** Formats one value with a C format and appends it as a value line. */
template <typename T>
void AddFormattedSingleItemToString(int32 indentLevel, const char* fmt, T value, String& s)
{
   char buf[128];
   snprintf(buf, sizeof(buf), fmt, value);
   AddSingleItemToString(indentLevel, buf, s);
}

} // namespace corvid_message_imp
} // namespace corvid

#endif
