// Message: a what code and an insertion-ordered table of named, typed fields, with a flat binary form.
#ifndef CORVID_MESSAGE_MESSAGE_H
#define CORVID_MESSAGE_MESSAGE_H

#include <cstdio>

#include "corvid/message/MessageField.h"
#include "corvid/util/Hashtable.h"

namespace corvid
{

class Message;
class MessageFieldNameIterator;
using MessageRef = Ref<Message>;
using ConstMessageRef = ConstRef<Message>;

/** A value object with a flat form (flattenable by value, as opposed to a reference to a counted object). */
template <class T>
concept FlattenableValue = requires(const T& t)
{
   t.TypeCode();
   t.FlattenedSize();
};

/** The process-wide pool of messages (at most 100 idle ones). */
ObjectPool<Message>& GetMessagePool();

/** A pooled message with the what code and no fields; null when out of memory. */
MessageRef GetMessageFromPool(uint32 what = 0);
MessageRef GetMessageFromPool(ObjectPool<Message>& pool, uint32 what = 0);

/** A pooled full copy of the message (each value array made private); null when out of memory. */
MessageRef GetMessageFromPool(const Message& copyMe);
MessageRef GetMessageFromPool(ObjectPool<Message>& pool, const Message& copyMe);

/** A pooled message read from flat bytes; null when out of memory or the bytes are refused. */
MessageRef GetMessageFromPool(const uint8* flatBytes, uint32 numBytes);
MessageRef GetMessageFromPool(ObjectPool<Message>& pool, const uint8* flatBytes, uint32 numBytes);

/** A pooled copy whose fields share the value arrays of the source; null when out of memory. */
MessageRef GetLightweightCopyOfMessageFromPool(const Message& copyMe);
MessageRef GetLightweightCopyOfMessageFromPool(ObjectPool<Message>& pool, const Message& copyMe);

/** The shared empty message (what code 0, no fields); never recycled, never to be changed. */
ConstMessageRef GetEmptyMessageRef();

/** Walks the names of a message's fields in field order, optionally only those of one type code. */
class MessageFieldNameIterator
{
public:
   /** An iterator that yields nothing. */
   MessageFieldNameIterator() : _typeCode(B_ANY_TYPE) {}

   /** Flags: bit 0 walks backwards, bit 1 leaves the iterator unregistered with the table. */
   MessageFieldNameIterator(const Message& msg, uint32 typeCode = B_ANY_TYPE, uint32 flags = 0);

   bool HasData() const { return _iter.HasCurrent(); }
   const String& GetFieldName() const { return _iter.CurrentKey(); }

   void operator++(int)
   {
      _iter++;
      SkipNonMatchingFieldNames();
   }

private:
   void SkipNonMatchingFieldNames();

   uint32 _typeCode;
   HashtableIterator<String, corvid_message_imp::MessageField> _iter;
};

/** A what code and named fields, each field holding one or more values of one type. */
class Message : public FlatCountable, public Cloneable
{
public:
   /** The what code; applications use four-character codes. */
   uint32 what;

   Message() : what(0) {}
   explicit Message(uint32 w) : what(w) {}
   /** See operator=. */
   Message(const Message& rhs) : FlatCountable(), Cloneable(), what(0) { *this = rhs; }
   ~Message() override = default;

   /** Full copy: the field table is copied and every value array made private; nested objects are shared. A copy
    *  that runs out of memory is logged and left incomplete; CopyFromImplementation() reports it too. */
   Message& operator=(const Message& rhs);

   /** Same what code, same number of fields, and every field found in the other with equal values. */
   bool operator==(const Message& rhs) const;
   bool operator!=(const Message& rhs) const { return !(*this == rhs); }

   /** Whether every field of this message has an equal field (same name) in the other. */
   bool FieldsAreSubsetOf(const Message& rhs, bool compareContents) const;

   /** Exchanges the what codes and the field tables. */
   void SwapContents(Message& swapWith);

   // ---- Flattenable ----
   bool IsFixedSize() const override { return false; }
   uint32 TypeCode() const override { return B_MESSAGE_TYPE; }
   uint32 FlattenedSize() const override;
   void Flatten(uint8* buffer) const override { (void)FlattenAux(buffer); }
   status_t Unflatten(const uint8* buffer, uint32 numBytes) override;
   status_t CopyFromImplementation(const Flattenable& copyFrom) override;

   /** Writes the flat form and returns the address after it. */
   uint8* FlattenAux(uint8* buffer) const;

   /** What the message holds in memory, nested messages, field tables, values and each allocation's overhead
    *  included (MessageHeldBytes.cpp): a bound of what keeping it costs, which its flat size is not (an empty nested
    *  message takes 16 bytes flat and about 170 held). */
   uint64 GetHeldBytes() const;

   // ---- Cloneable ----
   Cloneable* CloneImp() const override;

   // ---- field information ----
   status_t GetInfo(const String& fieldName, uint32* optRetType = nullptr, uint32* optRetNumItems = nullptr,
                    bool* optRetIsFixedSize = nullptr) const;
   uint32 GetNumNames(uint32 typeCode = B_ANY_TYPE) const;
   /** The most field names one look-up of a name can compare (the longest chain of the field table). */
   uint32 GetLongestFieldChainLength() const { return _entries.GetLongestChainLength(); }
   bool HasNames(uint32 typeCode = B_ANY_TYPE) const { return GetNumNames(typeCode) > 0; }
   uint32 GetNumValuesInName(const String& fieldName, uint32 typeCode = B_ANY_TYPE) const;
   uint32 GetFieldTypeForName(const String& fieldName, uint32 defaultTypeCode = B_ANY_TYPE) const;
   MessageFieldNameIterator GetFieldNameIterator(uint32 typeCode = B_ANY_TYPE, uint32 flags = 0) const
   {
      return MessageFieldNameIterator(*this, typeCode, flags);
   }

   const corvid_message_imp::MessageField* GetMessageField(const String& fieldName, uint32 typeCode) const;
   corvid_message_imp::MessageField* GetMessageField(const String& fieldName, uint32 typeCode);
   const corvid_message_imp::MessageField* GetMessageFieldAndTypeCode(const String& fieldName, uint32 index,
                                                                      uint32* retTypeCode) const;
   corvid_message_imp::MessageField* GetOrCreateMessageField(const String& fieldName, uint32 typeCode);

   /** In-memory size of one value of the type code; 0 for codes whose values are references. */
   static uint32 GetElementSize(uint32 typeCode);

   /** Address of the field's values lying contiguously in order (an array is normalized first). */
   const void* GetPointerToNormalizedFieldData(const String& fieldName, uint32* optRetNumItems, uint32 typeCode) const;

   status_t EnsureFieldIsPrivate(const String& fieldName);

   // ---- removing, renaming, moving ----
   status_t RemoveData(const String& fieldName, uint32 index = 0);
   status_t RemoveName(const String& fieldName);
   void Clear(bool releaseCachedBuffers = false);
   status_t Rename(const String& oldFieldName, const String& newFieldName);
   status_t CopyName(const String& oldFieldName, Message& copyTo, const String& newFieldName) const;
   status_t CopyName(const String& fieldName, Message& copyTo) const { return CopyName(fieldName, copyTo, fieldName); }
   status_t ShareName(const String& oldFieldName, Message& shareTo, const String& newFieldName) const;
   status_t ShareName(const String& fieldName, Message& shareTo) const
   {
      return ShareName(fieldName, shareTo, fieldName);
   }
   status_t MoveName(const String& oldFieldName, Message& moveTo, const String& newFieldName);
   status_t MoveName(const String& fieldName, Message& moveTo) { return MoveName(fieldName, moveTo, fieldName); }
   void SortFieldsByName();

   // ---- adding ----
   status_t AddBool(const String& fieldName, bool val) { return AddValue(fieldName, B_BOOL_TYPE, &val, false); }
   status_t AddInt8(const String& fieldName, int8 val) { return AddValue(fieldName, B_INT8_TYPE, &val, false); }
   status_t AddInt16(const String& fieldName, int16 val) { return AddValue(fieldName, B_INT16_TYPE, &val, false); }
   status_t AddInt32(const String& fieldName, int32 val) { return AddValue(fieldName, B_INT32_TYPE, &val, false); }
   status_t AddInt64(const String& fieldName, int64 val) { return AddValue(fieldName, B_INT64_TYPE, &val, false); }
   status_t AddFloat(const String& fieldName, float val) { return AddValue(fieldName, B_FLOAT_TYPE, &val, false); }
   status_t AddDouble(const String& fieldName, double val) { return AddValue(fieldName, B_DOUBLE_TYPE, &val, false); }
   status_t AddPointer(const String& fieldName, const void* ptr)
   {
      return AddValue(fieldName, B_POINTER_TYPE, &ptr, false);
   }
   status_t AddPoint(const String& fieldName, const Point& p) { return AddValue(fieldName, B_POINT_TYPE, &p, false); }
   status_t AddRect(const String& fieldName, const Rect& r) { return AddValue(fieldName, B_RECT_TYPE, &r, false); }
   status_t AddString(const String& fieldName, const String& s)
   {
      return AddValue(fieldName, B_STRING_TYPE, &s, false);
   }
   status_t AddMessage(const String& fieldName, const MessageRef& msg) { return AddMessageAux(fieldName, msg, false); }
   status_t AddTag(const String& fieldName, const Ref<RefCountable>& tag) { return AddTagAux(fieldName, tag, false); }
   status_t AddFlat(const String& fieldName, const Ref<FlatCountable>& ref)
   {
      return AddFlatAux2(fieldName, ref, false);
   }

   status_t PrependBool(const String& fieldName, bool val) { return AddValue(fieldName, B_BOOL_TYPE, &val, true); }
   status_t PrependInt8(const String& fieldName, int8 val) { return AddValue(fieldName, B_INT8_TYPE, &val, true); }
   status_t PrependInt16(const String& fieldName, int16 val) { return AddValue(fieldName, B_INT16_TYPE, &val, true); }
   status_t PrependInt32(const String& fieldName, int32 val) { return AddValue(fieldName, B_INT32_TYPE, &val, true); }
   status_t PrependInt64(const String& fieldName, int64 val) { return AddValue(fieldName, B_INT64_TYPE, &val, true); }
   status_t PrependFloat(const String& fieldName, float val) { return AddValue(fieldName, B_FLOAT_TYPE, &val, true); }
   status_t PrependDouble(const String& fieldName, double val)
   {
      return AddValue(fieldName, B_DOUBLE_TYPE, &val, true);
   }
   status_t PrependPointer(const String& fieldName, const void* ptr)
   {
      return AddValue(fieldName, B_POINTER_TYPE, &ptr, true);
   }
   status_t PrependPoint(const String& fieldName, const Point& p)
   {
      return AddValue(fieldName, B_POINT_TYPE, &p, true);
   }
   status_t PrependRect(const String& fieldName, const Rect& r) { return AddValue(fieldName, B_RECT_TYPE, &r, true); }
   status_t PrependString(const String& fieldName, const String& s)
   {
      return AddValue(fieldName, B_STRING_TYPE, &s, true);
   }
   status_t PrependMessage(const String& fieldName, const MessageRef& msg)
   {
      return AddMessageAux(fieldName, msg, true);
   }
   status_t PrependTag(const String& fieldName, const Ref<RefCountable>& tag)
   {
      return AddTagAux(fieldName, tag, true);
   }
   status_t PrependFlat(const String& fieldName, const Ref<FlatCountable>& ref)
   {
      return AddFlatAux2(fieldName, ref, true);
   }

   /** Stores a reference under the given code (B_TYPE_MISMATCH for a null reference or a code whose values are
    *  not held by reference). */
   status_t AddFlatAux(const String& fieldName, const Ref<FlatCountable>& ref, uint32 typeCode, bool prepend);

   /** Adds items given in memory form (see the type-code table for the item sizes). */
   status_t AddDataAux(const String& fieldName, const void* data, uint32 numBytes, uint32 typeCode, bool prepend);
   status_t AddData(const String& fieldName, uint32 typeCode, const void* data, uint32 numBytes)
   {
      return AddDataAux(fieldName, data, numBytes, typeCode, false);
   }
   status_t PrependData(const String& fieldName, uint32 typeCode, const void* data, uint32 numBytes)
   {
      return AddDataAux(fieldName, data, numBytes, typeCode, true);
   }

   /** Adds a flattenable value object (not reference-counted) as a byte buffer of its flat form. */
   template <class T>
   requires FlattenableValue<T> status_t AddFlat(const String& fieldName, const T& obj)
   {
      return AddFlatAux(fieldName, GetFlattenedByteBufferFromPool(obj), obj.TypeCode(), false);
   }

   /** Adds the archive of an object (its SaveToArchive into a new message). */
   template <class T>
   status_t AddArchiveMessage(const String& fieldName, const T& obj);

   // ---- finding ----
   status_t FindBool(const String& fieldName, uint32 index, bool& val) const
   {
      return FindDataItemAux(fieldName, index, B_BOOL_TYPE, &val, sizeof(val));
   }
   status_t FindInt8(const String& fieldName, uint32 index, int8& val) const
   {
      return FindDataItemAux(fieldName, index, B_INT8_TYPE, &val, sizeof(val));
   }
   status_t FindInt16(const String& fieldName, uint32 index, int16& val) const
   {
      return FindDataItemAux(fieldName, index, B_INT16_TYPE, &val, sizeof(val));
   }
   status_t FindInt32(const String& fieldName, uint32 index, int32& val) const
   {
      return FindDataItemAux(fieldName, index, B_INT32_TYPE, &val, sizeof(val));
   }
   status_t FindInt64(const String& fieldName, uint32 index, int64& val) const
   {
      return FindDataItemAux(fieldName, index, B_INT64_TYPE, &val, sizeof(val));
   }
   status_t FindFloat(const String& fieldName, uint32 index, float& val) const
   {
      return FindDataItemAux(fieldName, index, B_FLOAT_TYPE, &val, sizeof(val));
   }
   status_t FindDouble(const String& fieldName, uint32 index, double& val) const
   {
      return FindDataItemAux(fieldName, index, B_DOUBLE_TYPE, &val, sizeof(val));
   }
   status_t FindPointer(const String& fieldName, uint32 index, const void*& val) const
   {
      return FindDataItemAux(fieldName, index, B_POINTER_TYPE, &val, sizeof(val));
   }
   status_t FindBool(const String& fieldName, bool& val) const { return FindBool(fieldName, 0, val); }
   status_t FindInt8(const String& fieldName, int8& val) const { return FindInt8(fieldName, 0, val); }
   status_t FindInt16(const String& fieldName, int16& val) const { return FindInt16(fieldName, 0, val); }
   status_t FindInt32(const String& fieldName, int32& val) const { return FindInt32(fieldName, 0, val); }
   status_t FindInt64(const String& fieldName, int64& val) const { return FindInt64(fieldName, 0, val); }
   status_t FindFloat(const String& fieldName, float& val) const { return FindFloat(fieldName, 0, val); }
   status_t FindDouble(const String& fieldName, double& val) const { return FindDouble(fieldName, 0, val); }

   /** Copies up to numBytes of the value's in-memory form (meant for fixed-size values). */
   status_t FindDataItemAux(const String& fieldName, uint32 index, uint32 typeCode, void* setValue,
                            uint32 numBytes) const;

   status_t FindPoint(const String& fieldName, uint32 index, Point& p) const;
   status_t FindRect(const String& fieldName, uint32 index, Rect& r) const;
   status_t FindString(const String& fieldName, uint32 index, const char*& s) const;
   status_t FindString(const String& fieldName, uint32 index, const String** s) const;
   status_t FindString(const String& fieldName, uint32 index, String& s) const;
   status_t FindString(const String& fieldName, String& s) const { return FindString(fieldName, 0, s); }
   status_t FindMessage(const String& fieldName, uint32 index, MessageRef& msg) const;
   status_t FindMessage(const String& fieldName, uint32 index, Message& msg) const;
   status_t FindMessage(const String& fieldName, MessageRef& msg) const { return FindMessage(fieldName, 0, msg); }
   status_t FindTag(const String& fieldName, uint32 index, Ref<RefCountable>& tag) const;
   status_t FindFlat(const String& fieldName, uint32 index, Ref<FlatCountable>& ref) const;
   status_t FindFlat(const String& fieldName, uint32 index, Ref<ByteBuffer>& ref) const;

   /** Fills a flattenable value object from the field's value at the index. */
   template <class T>
   requires FlattenableValue<T> status_t FindFlat(const String& fieldName, uint32 index, T& obj)
   const;

   status_t FindData(const String& fieldName, uint32 typeCode, uint32 index, const void** data,
                     uint32* optNumBytes = nullptr) const;
   status_t FindData(const String& fieldName, uint32 typeCode, const void** data, uint32* optNumBytes = nullptr) const
   {
      return FindData(fieldName, typeCode, 0, data, optNumBytes);
   }
   status_t FindDataPointer(const String& fieldName, uint32 typeCode, uint32 index, void** data,
                            uint32* optNumBytes = nullptr);

   /** The value's bytes (a byte buffer's, or a fixed-size value's memory form), or the live object. */
   const uint8* FindFlatAux(const corvid_message_imp::MessageField* field, uint32 index, uint32& retNumBytes,
                            const FlatCountable** optRetFCPtr) const;

   /** The byte buffer FindFlat finds, else the default. */
   Ref<ByteBuffer> GetFlat(const String& fieldName, const Ref<ByteBuffer>& defaultValue = Ref<ByteBuffer>(),
                           uint32 index = 0) const;

   /** The nested message FindMessage finds, else the default. */
   MessageRef GetMessage(const String& fieldName, const MessageRef& defaultValue = MessageRef(),
                         uint32 index = 0) const;

   // ---- replacing ----
   status_t ReplaceBool(bool okayToAdd, const String& fieldName, uint32 index, bool val)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_BOOL_TYPE, &val);
   }
   status_t ReplaceInt8(bool okayToAdd, const String& fieldName, uint32 index, int8 val)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_INT8_TYPE, &val);
   }
   status_t ReplaceInt16(bool okayToAdd, const String& fieldName, uint32 index, int16 val)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_INT16_TYPE, &val);
   }
   status_t ReplaceInt32(bool okayToAdd, const String& fieldName, uint32 index, int32 val)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_INT32_TYPE, &val);
   }
   status_t ReplaceInt64(bool okayToAdd, const String& fieldName, uint32 index, int64 val)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_INT64_TYPE, &val);
   }
   status_t ReplaceFloat(bool okayToAdd, const String& fieldName, uint32 index, float val)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_FLOAT_TYPE, &val);
   }
   status_t ReplaceDouble(bool okayToAdd, const String& fieldName, uint32 index, double val)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_DOUBLE_TYPE, &val);
   }
   status_t ReplacePointer(bool okayToAdd, const String& fieldName, uint32 index, const void* ptr)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_POINTER_TYPE, &ptr);
   }
   status_t ReplacePoint(bool okayToAdd, const String& fieldName, uint32 index, const Point& p)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_POINT_TYPE, &p);
   }
   status_t ReplaceRect(bool okayToAdd, const String& fieldName, uint32 index, const Rect& r)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_RECT_TYPE, &r);
   }
   status_t ReplaceString(bool okayToAdd, const String& fieldName, uint32 index, const String& s)
   {
      return ReplaceValue(okayToAdd, fieldName, index, B_STRING_TYPE, &s);
   }
   status_t ReplaceMessage(bool okayToAdd, const String& fieldName, uint32 index, const MessageRef& msg);
   status_t ReplaceTag(bool okayToAdd, const String& fieldName, uint32 index, const Ref<RefCountable>& tag);
   status_t ReplaceFlat(bool okayToAdd, const String& fieldName, uint32 index, const Ref<FlatCountable>& ref);
   status_t ReplaceFlatAux(bool okayToAdd, const String& fieldName, uint32 index, const Ref<ByteBuffer>& ref,
                           uint32 typeCode);
   status_t ReplaceDataAux(bool okayToAdd, const String& fieldName, uint32 index, const void* data, uint32 numBytes,
                           uint32 typeCode);
   status_t ReplaceData(bool okayToAdd, const String& fieldName, uint32 typeCode, uint32 index, const void* data,
                        uint32 numBytes);

   /** Replaces (or with the flag appends) a flattenable value object as a byte buffer of its flat form. */
   template <class T>
   requires FlattenableValue<T> status_t ReplaceFlat(bool okayToAdd, const String& fieldName, uint32 index,
                                                     const T& obj)
   {
      return ReplaceFlatAux(okayToAdd, fieldName, index, GetFlattenedByteBufferFromPool(obj), obj.TypeCode());
   }

   // ---- checksum, text form ----
   uint32 CalculateChecksum(bool countNonFlattenableFields = false) const;
   void AddToString(String& s, uint32 maxRecurseLevel = 0xFFFFFFFF, int32 indentLevel = 0) const;
   String ToString(uint32 maxRecurseLevel = 0xFFFFFFFF, int32 indentLevel = 0) const;
   void PrintToStream(FILE* optFile = nullptr, uint32 maxRecurseLevel = 0xFFFFFFFF, int32 indentLevel = 0) const;

   // ---- templates ----
   MessageRef CreateMessageTemplate() const;
   uint64 TemplateHashCode64() const;
   uint64 TemplateHashCode64Aux(uint32& counter) const;
   uint32 TemplatedFlattenedSize(const Message& templateMsg) const;
   void TemplatedFlatten(const Message& templateMsg, uint8* buffer) const;
   status_t TemplatedUnflatten(const Message& templateMsg, const uint8* buffer, uint32 numBytes);

private:
   friend class MessageFieldNameIterator;
   friend class corvid_message_imp::MessageField;
   friend MessageRef GetMessageFromPool(ObjectPool<Message>& pool, const Message& copyMe);
   friend MessageRef GetLightweightCopyOfMessageFromPool(ObjectPool<Message>& pool, const Message& copyMe);

   using FieldTable = Hashtable<String, corvid_message_imp::MessageField>;
   using FieldIterator = HashtableIterator<String, corvid_message_imp::MessageField>;

   /** Makes this message a copy of rhs: its what code, then its fields in order, each array made private when
    *  asked. Out of memory, the copy keeps what it could take (fields may be missing or still share their arrays),
    *  the failure is logged and B_OUT_OF_MEMORY returned. */
   status_t CopyMessageFrom(const Message& rhs, bool makeArraysPrivate);

   status_t AddValue(const String& fieldName, uint32 typeCode, const void* item, bool prepend);
   status_t AddMessageAux(const String& fieldName, const MessageRef& msg, bool prepend);
   status_t AddTagAux(const String& fieldName, const Ref<RefCountable>& tag, bool prepend);
   status_t AddFlatAux2(const String& fieldName, const Ref<FlatCountable>& ref, bool prepend);
   status_t ReplaceValue(bool okayToAdd, const String& fieldName, uint32 index, uint32 typeCode, const void* item);
   status_t UnflattenAux(const uint8* buffer, uint32 numBytes);
   uint8* TemplatedFlattenAux(const Message& templateMsg, uint8* buffer) const;

   FieldTable _entries;
};

/** A pooled message holding the object's archive; null when out of memory or the archiving fails. */
template <class T>
MessageRef GetArchiveMessageFromPool(const T& obj)
{
   MessageRef msg = GetMessageFromPool();
   if ((msg()) && (obj.SaveToArchive(*msg()).IsError())) msg = MessageRef();
   return msg;
}

template <class T>
status_t Message::AddArchiveMessage(const String& fieldName, const T& obj)
{
   return AddMessage(fieldName, GetArchiveMessageFromPool(obj));
}

template <class T>
requires FlattenableValue<T> status_t Message::FindFlat(const String& fieldName, uint32 index, T& obj)
const
{
   const corvid_message_imp::MessageField* mf = GetMessageField(fieldName, B_ANY_TYPE);
   if ((mf == nullptr) || (index >= mf->GetNumItems())) return B_DATA_NOT_FOUND;
   if (!obj.AllowsTypeCode(mf->TypeCode())) return B_TYPE_MISMATCH;

   const FlatCountable* fcPtr = nullptr;
   uint32 numBytes = 0;
   const uint8* bytes = FindFlatAux(mf, index, numBytes, &fcPtr);
   if (bytes) return obj.Unflatten(bytes, numBytes);
   if (fcPtr == nullptr) return B_TYPE_MISMATCH;
   if (static_cast<const void*>(fcPtr) == static_cast<const void*>(&obj)) return B_NO_ERROR;
   return obj.AllowsTypeCode(fcPtr->TypeCode()) ? obj.CopyFromImplementation(*fcPtr) : B_TYPE_MISMATCH;
}

} // namespace corvid

#endif
