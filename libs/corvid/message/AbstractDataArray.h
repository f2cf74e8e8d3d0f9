// Base of the value arrays that hold a message field's values once it has more than one.
#ifndef CORVID_MESSAGE_ABSTRACTDATAARRAY_H
#define CORVID_MESSAGE_ABSTRACTDATAARRAY_H

#include "corvid/message/MessageTypeCodes.h"
#include "corvid/util/Flattenable.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"

namespace corvid
{
namespace corvid_message_imp
{

class AbstractDataArray;
using AbstractDataArrayRef = Ref<AbstractDataArray>;

/** A reference-counted, pooled array of the values of one type code. Items are passed as pointers to their
 *  in-memory form; numBytes must equal the class's item size. */
class AbstractDataArray : public FlatCountable
{
public:
   AbstractDataArray() = default;
   ~AbstractDataArray() override = default;

   /** Appends a copy of the item (the element's default when item is null). */
   virtual status_t AddDataItem(const void* item, uint32 numBytes) = 0;

   /** Appends copies of numItems items lying one after the other (defaults when items is null); all or none. */
   virtual status_t AddDataItems(const void* items, uint32 numItems, uint32 itemSize)
   {
      const uint32 oldCount = GetNumItems();
      const uint8* bytes = static_cast<const uint8*>(items);
      for (uint32 i = 0; i < numItems; i++)
      {
         if (AddDataItem(bytes ? (bytes + (i * itemSize)) : nullptr, itemSize).IsOK()) continue;
         while (GetNumItems() > oldCount) (void)RemoveDataItem(GetNumItems() - 1);
         return B_OUT_OF_MEMORY;
      }
      return B_NO_ERROR;
   }

   /** Removes the item at the index; B_BAD_ARGUMENT at or past the count. */
   virtual status_t RemoveDataItem(uint32 index) = 0;

   /** Inserts a copy of the item before the first one. */
   virtual status_t PrependDataItem(const void* item, uint32 numBytes) = 0;

   /** Removes every item; with the flag also frees the item storage. */
   virtual void Clear(bool releaseDataBuffers) = 0;

   /** Makes the items lie contiguously, in order, from the start of the storage. */
   virtual void Normalize() = 0;

   /** Points at the stored item; B_DATA_NOT_FOUND at or past the count. */
   virtual status_t FindDataItem(uint32 index, const void** setDataLoc) const = 0;

   /** Overwrites the item at the index with a copy of the given (non-null) item. */
   virtual status_t ReplaceDataItem(uint32 index, const void* item, uint32 numBytes) = 0;

   /** The item's size: the fixed size, or for variable-size classes the item's flat size. */
   virtual uint32 GetItemSize(uint32 index) const = 0;

   virtual uint32 GetNumItems() const = 0;

   /** TypeCode + n + the sum of (i + 1) * v(item i). */
   virtual uint32 CalculateChecksum(bool countNonFlattenableFields) const = 0;

   virtual bool ElementsAreFixedSize() const = 0;

   bool IsFixedSize() const override { return false; }

   /** A new array of the same class holding copies of the items (references shared); null without memory. */
   virtual Ref<AbstractDataArray> Clone() const = 0;

   /** False for the arrays that have no flat form (tags and pointers). */
   virtual bool IsFlattenable() const = 0;

   /** Appends one value line per item. */
   virtual void AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const = 0;

   /** The item as a reference for the arrays that hold references; a null reference for the others. */
   virtual Ref<RefCountable> GetItemAtAsRefCountableRef(uint32 /*index*/) const { return Ref<RefCountable>(); }

   /** Writes the first min(count, maxItemsToFlatten) items in the flat layout. */
   void Flatten(uint8* buffer, uint32 maxItemsToFlatten) const { (void)FlattenItems(buffer, maxItemsToFlatten); }

   void Flatten(uint8* buffer) const override { (void)FlattenItems(buffer, 0xFFFFFFFF); }

   /** Writes the first min(count, maxItemsToFlatten) items and returns the address after the last byte written. */
   virtual uint8* FlattenItems(uint8* buffer, uint32 maxItemsToFlatten) const = 0;

   /** Item-by-item comparison; the caller has checked that the counts are equal. */
   virtual bool AreContentsEqual(const AbstractDataArray* rhs) const = 0;
};

} // namespace corvid_message_imp
} // namespace corvid

#endif
