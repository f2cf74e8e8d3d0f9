// The value-array classes of message fields: one class per type code, each from its own object pool.
#ifndef CORVID_MESSAGE_DATAARRAYS_H
#define CORVID_MESSAGE_DATAARRAYS_H

#include <algorithm>
#include <bit>
#include <type_traits>

#include "corvid/message/AbstractDataArray.h"
#include "corvid/message/MessageItemHelpers.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/DefaultObject.h"
#include "corvid/util/ObjectPool.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/Queue.h"

namespace corvid
{

class Message;
using MessageRef = Ref<Message>;

namespace corvid_message_imp
{

/** The process-wide pool of one array class (at most 100 idle arrays). */
template <class ArrayType>
ObjectPool<ArrayType>& GetDataArrayPool()
{
   static ProcessWide<ObjectPool<ArrayType>> _pool(100);
   return _pool.Get();
}

/** A new empty array of the class from its pool; a null reference when the pool has no memory. */
template <class ArrayType>
Ref<ArrayType> ObtainDataArray()
{
   return Ref<ArrayType>(GetDataArrayPool<ArrayType>().ObtainObject(), true);
}

/** Items of one in-memory type kept in a ring buffer. */
template <typename T>
class FixedSizeDataArray : public AbstractDataArray
{
public:
   status_t AddDataItem(const void* item, uint32 numBytes) override
   {
      if (numBytes != sizeof(T)) return B_BAD_ARGUMENT;
      return _data.AddTailAndGet(item ? *static_cast<const T*>(item) : GetDefaultObjectForType<T>()) ? B_NO_ERROR
                                                                                                     : B_OUT_OF_MEMORY;
   }

   status_t PrependDataItem(const void* item, uint32 numBytes) override
   {
      if (numBytes != sizeof(T)) return B_BAD_ARGUMENT;
      return _data.AddHeadAndGet(item ? *static_cast<const T*>(item) : GetDefaultObjectForType<T>()) ? B_NO_ERROR
                                                                                                     : B_OUT_OF_MEMORY;
   }

   /** One block append; classes that check their items (references) keep the item-by-item base version. */
   status_t AddDataItems(const void* items, uint32 numItems, uint32 itemSize) override
   {
      if (itemSize != sizeof(T)) return B_BAD_ARGUMENT;
      if ((items == nullptr) || (!std::is_trivially_copyable_v<T>))
         return AbstractDataArray::AddDataItems(items, numItems, itemSize);
      return _data.AddTailMulti(static_cast<const T*>(items), numItems);
   }

   status_t RemoveDataItem(uint32 index) override { return _data.RemoveItemAt(index); }

   void Clear(bool releaseDataBuffers) override { _data.Clear(releaseDataBuffers); }

   void Normalize() override { _data.Normalize(); }

   status_t FindDataItem(uint32 index, const void** setDataLoc) const override
   {
      if (index >= _data.GetNumItems()) return B_DATA_NOT_FOUND;
      *setDataLoc = &_data[index];
      return B_NO_ERROR;
   }

   status_t ReplaceDataItem(uint32 index, const void* item, uint32 numBytes) override
   {
      if ((numBytes != sizeof(T)) || (item == nullptr) || (index >= _data.GetNumItems())) return B_BAD_ARGUMENT;
      _data[index] = *static_cast<const T*>(item);
      return B_NO_ERROR;
   }

   uint32 GetItemSize(uint32 /*index*/) const override { return sizeof(T); }
   uint32 GetNumItems() const override { return _data.GetNumItems(); }
   bool ElementsAreFixedSize() const override { return true; }

   const T& ItemAt(uint32 i) const { return _data[i]; }

   /** Copies the items into another array of the same class (references shared). */
   status_t CopyItemsTo(FixedSizeDataArray<T>& target) const { return target._data.CopyFrom(_data); }

protected:
   Queue<T> _data;
};

/** Common Clone for a leaf class: a pooled array of the same class holding copies of the items. */
template <class ArrayType>
Ref<AbstractDataArray> CloneDataArray(const ArrayType& source)
{
   Ref<ArrayType> ret = ObtainDataArray<ArrayType>();
   if (ret() == nullptr) return Ref<AbstractDataArray>();
   if (source.CopyArrayTo(*ret()).IsError()) return Ref<AbstractDataArray>();
   return ret;
}

/** Numbers (and pointers) kept by value and flattened as little-endian blocks. */
template <typename T, uint32 TC>
class PrimitiveTypeDataArray final : public FixedSizeDataArray<T>
{
public:
   using FixedSizeDataArray<T>::ItemAt;

   static constexpr uint32 FlatItemSize = std::is_pointer_v<T> ? 8 : sizeof(T);

   uint32 TypeCode() const override { return TC; }
   bool IsFlattenable() const override { return !std::is_pointer_v<T>; }
   uint32 FlattenedSize() const override { return this->GetNumItems() * FlatItemSize; }

   uint8* FlattenItems(uint8* p, uint32 maxItems) const override
   {
      if constexpr (std::is_pointer_v<T>)
      {
         (void)maxItems;
         CORVID_CRASH("PointerDataArray::ConvertToNetworkByteOrder should never be called");
         return p;
      }
      else
      {
         // Block copies of the (at most two) contiguous runs of the ring buffer.
         uint32 left = std::min(maxItems, this->GetNumItems());
         for (uint32 run = 0; (run < 2) && (left > 0); run++)
         {
            uint32 runLength = 0;
            const T* items = this->_data.GetArrayPointer(run, runLength);
            runLength = std::min(runLength, left);
            if (runLength == 0) break;
            if constexpr (std::is_same_v<T, bool>)
            {
               for (uint32 i = 0; i < runLength; i++) p[i] = items[i] ? 1 : 0;
            }
            else if constexpr (std::endian::native == std::endian::little)
               memcpy(p, items, runLength * sizeof(T));
            else
               for (uint32 i = 0; i < runLength; i++) StoreLittleEndian<T>(p + (i * sizeof(T)), items[i]);
            p += runLength * sizeof(T);
            left -= runLength;
         }
         return p;
      }
   }

   status_t Unflatten(const uint8* buffer, uint32 numBytes) override;

   uint32 CalculateChecksum(bool /*countNonFlattenableFields*/) const override
   {
      const uint32 n = this->GetNumItems();
      uint32 sum = TC + n;
      if constexpr (!std::is_pointer_v<T>)
         for (uint32 i = 0; i < n; i++) sum += (i + 1) * ItemChecksum(ItemAt(i));
      return sum;
   }

   void AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const override;

   Ref<AbstractDataArray> Clone() const override { return CloneDataArray(*this); }
   status_t CopyArrayTo(PrimitiveTypeDataArray& target) const { return this->CopyItemsTo(target); }

   bool AreContentsEqual(const AbstractDataArray* rhs) const override
   {
      const PrimitiveTypeDataArray* r = dynamic_cast<const PrimitiveTypeDataArray*>(rhs);
      if (r == nullptr) return false;
      for (uint32 i = 0; i < this->GetNumItems(); i++)
         if (!(ItemAt(i) == r->ItemAt(i))) return false;
      return true;
   }

   /** The checksum term of one value. */
   static uint32 ItemChecksum(const T& v)
   {
      if constexpr (std::is_same_v<T, bool>)
         return v ? 1 : 0;
      else if constexpr (std::is_same_v<T, float>)
         return FloatChecksum(v);
      else if constexpr (std::is_same_v<T, double>)
         return DoubleChecksum(v);
      else if constexpr (std::is_same_v<T, int64>)
         return Int64Checksum(v);
      else if constexpr (std::is_pointer_v<T>)
         return 0;
      else
         return static_cast<uint32>(static_cast<int32>(v));
   }

   /** The printf format of one value in a value line. */
   static const char* GetFormatString()
   {
      if constexpr (std::is_same_v<T, int64>)
         return "%lli";
      else if constexpr (std::is_same_v<T, float>)
         return "%f";
      else if constexpr (std::is_same_v<T, double>)
         return "%lf";
      else if constexpr (std::is_pointer_v<T>)
         return "%p";
      else
         return "%i";
   }
};

using BoolDataArray = PrimitiveTypeDataArray<bool, B_BOOL_TYPE>;
using Int8DataArray = PrimitiveTypeDataArray<int8, B_INT8_TYPE>;
using Int16DataArray = PrimitiveTypeDataArray<int16, B_INT16_TYPE>;
using Int32DataArray = PrimitiveTypeDataArray<int32, B_INT32_TYPE>;
using Int64DataArray = PrimitiveTypeDataArray<int64, B_INT64_TYPE>;
using FloatDataArray = PrimitiveTypeDataArray<float, B_FLOAT_TYPE>;
using DoubleDataArray = PrimitiveTypeDataArray<double, B_DOUBLE_TYPE>;
using PointerDataArray = PrimitiveTypeDataArray<const void*, B_POINTER_TYPE>;

/** Points and rects: objects of a fixed flat size, flattened coordinate by coordinate. */
template <typename T, uint32 FlatSize, uint32 TC>
class FixedSizeFlatObjectArray final : public FixedSizeDataArray<T>
{
public:
   using FixedSizeDataArray<T>::ItemAt;

   uint32 TypeCode() const override { return TC; }
   bool IsFlattenable() const override { return true; }
   uint32 FlattenedSize() const override { return this->GetNumItems() * FlatSize; }

   uint8* FlattenItems(uint8* p, uint32 maxItems) const override
   {
      const uint32 n = std::min(maxItems, this->GetNumItems());
      for (uint32 i = 0; i < n; i++)
      {
         if constexpr (TC == B_POINT_TYPE)
            p = WritePoint(p, ItemAt(i));
         else
            p = WriteRect(p, ItemAt(i));
      }
      return p;
   }

   status_t Unflatten(const uint8* buffer, uint32 numBytes) override;

   uint32 CalculateChecksum(bool /*countNonFlattenableFields*/) const override
   {
      const uint32 n = this->GetNumItems();
      uint32 sum = TC + n;
      for (uint32 i = 0; i < n; i++)
      {
         if constexpr (TC == B_POINT_TYPE)
            sum += (i + 1) * PointChecksum(ItemAt(i));
         else
            sum += (i + 1) * RectChecksum(ItemAt(i));
      }
      return sum;
   }

   void AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const override;

   Ref<AbstractDataArray> Clone() const override { return CloneDataArray(*this); }
   status_t CopyArrayTo(FixedSizeFlatObjectArray& target) const { return this->CopyItemsTo(target); }

   bool AreContentsEqual(const AbstractDataArray* rhs) const override
   {
      if (rhs == this) return true; // an item compared with its own storage
      const FixedSizeFlatObjectArray* r = dynamic_cast<const FixedSizeFlatObjectArray*>(rhs);
      if (r == nullptr) return false;
      for (uint32 i = 0; i < this->GetNumItems(); i++)
      {
         if constexpr (TC == B_POINT_TYPE)
         {
            if (!PointsEqual(ItemAt(i), r->ItemAt(i))) return false;
         }
         else if (!RectsEqual(ItemAt(i), r->ItemAt(i)))
            return false;
      }
      return true;
   }
};

using PointDataArray = FixedSizeFlatObjectArray<Point, 8, B_POINT_TYPE>;
using RectDataArray = FixedSizeFlatObjectArray<Rect, 16, B_RECT_TYPE>;

/** Strings: a count, then per string its length + 1 and its text with the NUL. */
class StringDataArray final : public FixedSizeDataArray<String>
{
public:
   uint32 TypeCode() const override { return B_STRING_TYPE; }
   bool IsFlattenable() const override { return true; }
   bool ElementsAreFixedSize() const override { return false; }
   uint32 GetItemSize(uint32 index) const override { return ItemAt(index).Length() + 1; }
   uint32 FlattenedSize() const override;
   uint8* FlattenItems(uint8* p, uint32 maxItems) const override;
   status_t Unflatten(const uint8* buffer, uint32 numBytes) override;
   uint32 CalculateChecksum(bool countNonFlattenableFields) const override;
   void AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const override;
   Ref<AbstractDataArray> Clone() const override { return CloneDataArray(*this); }
   status_t CopyArrayTo(StringDataArray& target) const { return CopyItemsTo(target); }
   bool AreContentsEqual(const AbstractDataArray* rhs) const override;
};

/** References to objects with a flat form. Null references are refused on the way in, so that every item
 *  is counted, sized and written alike. */
template <typename RefType>
class FlatCountableRefDataArray : public FixedSizeDataArray<RefType>
{
public:
   using FixedSizeDataArray<RefType>::ItemAt;

   status_t AddDataItem(const void* item, uint32 numBytes) override
   {
      return IsNonNullItem(item, numBytes) ? FixedSizeDataArray<RefType>::AddDataItem(item, numBytes) : B_BAD_ARGUMENT;
   }
   status_t PrependDataItem(const void* item, uint32 numBytes) override
   {
      return IsNonNullItem(item, numBytes) ? FixedSizeDataArray<RefType>::PrependDataItem(item, numBytes)
                                           : B_BAD_ARGUMENT;
   }
   status_t ReplaceDataItem(uint32 index, const void* item, uint32 numBytes) override
   {
      return IsNonNullItem(item, numBytes) ? FixedSizeDataArray<RefType>::ReplaceDataItem(index, item, numBytes)
                                           : B_BAD_ARGUMENT;
   }

   bool ElementsAreFixedSize() const override { return false; }
   bool IsFlattenable() const override { return true; }

   /** Whether the flat form starts with the item count. */
   virtual bool ShouldWriteNumItems() const = 0;

private:
   static bool IsNonNullItem(const void* item, uint32 numBytes)
   {
      return (numBytes == sizeof(RefType)) && (item != nullptr) && ((*static_cast<const RefType*>(item))() != nullptr);
   }
};

/** Raw items under the field's own type code ('RAWT' or any code without a class of its own): byte buffers,
 *  or live flattenable objects. */
class ByteBufferDataArray final : public FlatCountableRefDataArray<Ref<FlatCountable>>
{
public:
   ByteBufferDataArray() : _typeCode(B_RAW_TYPE) {}

   uint32 GetItemSize(uint32 index) const override
   {
      const FlatCountable* fc = ItemAt(index)();
      return fc ? fc->FlattenedSize() : 0;
   }
   Ref<RefCountable> GetItemAtAsRefCountableRef(uint32 index) const override { return ItemAt(index); }

   uint32 TypeCode() const override { return _typeCode; }
   void SetTypeCode(uint32 tc) { _typeCode = tc; }
   bool ShouldWriteNumItems() const override { return true; }
   uint32 FlattenedSize() const override;
   uint8* FlattenItems(uint8* p, uint32 maxItems) const override;
   status_t Unflatten(const uint8* buffer, uint32 numBytes) override;
   uint32 CalculateChecksum(bool countNonFlattenableFields) const override;
   void AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const override;
   Ref<AbstractDataArray> Clone() const override { return CloneDataArray(*this); }
   status_t CopyArrayTo(ByteBufferDataArray& target) const;
   bool AreContentsEqual(const AbstractDataArray* rhs) const override;

   /** Appends the value line of one raw item. */
   static void AddItemDescriptionToString(int32 indentLevel, uint32 index, const FlatCountable* item, String& s);

   /** Equality of two raw items: the same object, or byte buffers of equal bytes. */
   static bool ItemsAreEqual(const FlatCountable* a, const FlatCountable* b);

   /** Checksum term of one raw item: the hash of a byte buffer's bytes, 0 for anything else. */
   static uint32 ItemChecksum(const FlatCountable* item);

private:
   uint32 _typeCode;
};

/** Nested messages: per message its flat size and its flat form, with no count. */
class MessageDataArray final : public FlatCountableRefDataArray<MessageRef>
{
public:
   uint32 TypeCode() const override { return B_MESSAGE_TYPE; }
   bool ShouldWriteNumItems() const override { return false; }
   uint32 GetItemSize(uint32 index) const override;
   Ref<RefCountable> GetItemAtAsRefCountableRef(uint32 index) const override;
   uint32 FlattenedSize() const override;
   uint8* FlattenItems(uint8* p, uint32 maxItems) const override;
   status_t Unflatten(const uint8* buffer, uint32 numBytes) override;
   uint32 CalculateChecksum(bool countNonFlattenableFields) const override;
   void AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const override;
   Ref<AbstractDataArray> Clone() const override { return CloneDataArray(*this); }
   status_t CopyArrayTo(MessageDataArray& target) const { return CopyItemsTo(target); }
   bool AreContentsEqual(const AbstractDataArray* rhs) const override;

   /** Appends the value line of one nested message, then (recursion allowing) its own description. */
   static void AddItemDescriptionToString(int32 indentLevel, uint32 index, const Message* msg, String& s,
                                          uint32 maxRecurseLevel);
};

/** In-memory tags: references to any counted object; never flattened. */
class TagDataArray final : public FixedSizeDataArray<Ref<RefCountable>>
{
public:
   uint32 TypeCode() const override { return B_TAG_TYPE; }
   bool IsFlattenable() const override { return false; }
   uint32 FlattenedSize() const override { return 0; }
   uint8* FlattenItems(uint8* p, uint32 /*maxItems*/) const override
   {
      CORVID_CRASH("Message::TagDataArray:Flatten()  This method should never be called!");
      return p;
   }
   status_t Unflatten(const uint8*, uint32) override
   {
      Clear(false);
      return B_UNIMPLEMENTED;
   }
   uint32 CalculateChecksum(bool /*countNonFlattenableFields*/) const override { return B_TAG_TYPE + GetNumItems(); }
   void AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const override;
   Ref<AbstractDataArray> Clone() const override { return CloneDataArray(*this); }
   status_t CopyArrayTo(TagDataArray& target) const { return CopyItemsTo(target); }
   Ref<RefCountable> GetItemAtAsRefCountableRef(uint32 index) const override { return ItemAt(index); }
   bool AreContentsEqual(const AbstractDataArray* rhs) const override;
};

/** A new empty array of the class that serves the type code; null when its pool has no memory. */
Ref<AbstractDataArray> CreateDataArray(uint32 typeCode);

} // namespace corvid_message_imp
} // namespace corvid

#endif
