// What a message holds in memory, estimated from its structure: each object at its size with what the allocator adds
// to a block (its header and rounding) and what a pooled object's slab keeps beside it, each array and string at its
// items' in-memory size. It is meant as a bound for queues of waiting messages: the figures lean high, so that a
// queue counted by them holds no more than its bound whatever shape its messages take (many empty nested messages,
// many fields of one value each, long field names).
#include "corvid/message/DataArrays.h"
#include "corvid/message/Message.h"
#include "corvid/message/MessageField.h"

namespace corvid
{

namespace
{

using corvid_message_imp::AbstractDataArray;
using corvid_message_imp::ByteBufferDataArray;
using corvid_message_imp::MessageDataArray;
using corvid_message_imp::MessageField;
using corvid_message_imp::StringDataArray;

/** What the allocator adds to a block: its header, and the rounding of the block to 16 bytes, on average and more. */
constexpr uint64 BLOCK_OVERHEAD = 16;
/** A pooled object's share of its slab beyond the object itself. */
constexpr uint64 POOLED_OVERHEAD = 16;
/** A value array object (its class's fields and its ring buffer's inline slots), at the largest class's size. */
constexpr uint64 ARRAY_OBJECT_BYTES = 128 + POOLED_OVERHEAD;
/** A field table's entry beyond its name and field: the hash and the links. */
constexpr uint64 TABLE_ENTRY_EXTRA_BYTES = 32;

uint64 HeapBlock(uint64 bytes)
{
   return ((bytes + 15) & ~uint64(15)) + BLOCK_OVERHEAD;
}

/** A string's text, when it does not fit inside the string object. */
uint64 StringHeldBytes(const String& s)
{
   return (s.Length() + 1 > 8) ? HeapBlock(s.Length() + 1) : 0;
}

uint64 FlatHeldBytes(const FlatCountable* item)
{
   if (item == nullptr) return 0;
   if (const ByteBuffer* b = dynamic_cast<const ByteBuffer*>(item))
      return sizeof(ByteBuffer) + POOLED_OVERHEAD +
             ((b->GetNumAllocatedBytes() > 0) ? HeapBlock(b->GetNumAllocatedBytes()) : 0);
   if (const Message* m = dynamic_cast<const Message*>(item)) return m->GetHeldBytes();
   return HeapBlock(64 + item->FlattenedSize());
}

/** A value held by reference in a field of the type code: a nested message, a tag, or a flat object. */
uint64 ReferenceHeldBytes(const RefCountable* item, uint32 typeCode)
{
   if (item == nullptr) return 0;
   if (typeCode == B_MESSAGE_TYPE) return static_cast<const Message*>(item)->GetHeldBytes();
   if (typeCode == B_TAG_TYPE) return HeapBlock(64);
   return FlatHeldBytes(dynamic_cast<const FlatCountable*>(item));
}

uint64 ArrayHeldBytes(const AbstractDataArray& array, uint32 typeCode)
{
   const uint32 n = array.GetNumItems();
   uint64 ret = ARRAY_OBJECT_BYTES + HeapBlock(static_cast<uint64>(n) * MessageField::GetInMemoryItemSize(typeCode));
   if (array.ElementsAreFixedSize()) return ret;
   if (typeCode == B_MESSAGE_TYPE)
   {
      const MessageDataArray& messages = static_cast<const MessageDataArray&>(array);
      for (uint32 i = 0; i < n; i++)
         if (const Message* m = messages.ItemAt(i)()) ret += m->GetHeldBytes();
   }
   else if (typeCode == B_STRING_TYPE)
   {
      const StringDataArray& strings = static_cast<const StringDataArray&>(array);
      for (uint32 i = 0; i < n; i++) ret += StringHeldBytes(strings.ItemAt(i));
   }
   else if (const ByteBufferDataArray* flats = dynamic_cast<const ByteBufferDataArray*>(&array))
   {
      for (uint32 i = 0; i < n; i++) ret += FlatHeldBytes(flats->ItemAt(i)());
   }
   else
   {
      for (uint32 i = 0; i < n; i++) ret += ReferenceHeldBytes(array.GetItemAtAsRefCountableRef(i)(), typeCode);
   }
   return ret;
}

uint64 FieldHeldBytes(const MessageField& field)
{
   switch (field.GetState())
   {
   case MessageField::FIELD_STATE_INLINE:
      switch (MessageField::GetInlineKindForTypeCode(field.TypeCode()))
      {
      case MessageField::INLINE_STRING:
         return StringHeldBytes(field.GetInlineItemAsString());
      case MessageField::INLINE_REFERENCE:
         return ReferenceHeldBytes(field.GetInlineItemAsRefCountable(), field.TypeCode());
      default:
         return 0;
      }
   case MessageField::FIELD_STATE_ARRAY:
      return ArrayHeldBytes(*field.GetArray(), field.TypeCode());
   default:
      return 0;
   }
}

} // namespace

uint64 Message::GetHeldBytes() const
{
   uint64 ret = sizeof(Message) + POOLED_OVERHEAD;
   // A table allocates its slots with its first entry.
   const uint32 slots = _entries.HasItems() ? _entries.GetNumAllocatedItemSlots() : 0;
   if (slots > 0)
      ret += HeapBlock(static_cast<uint64>(slots) * (sizeof(String) + sizeof(MessageField) + TABLE_ENTRY_EXTRA_BYTES));
   // Nesting is bounded by the reader of the flat form (MAX_MESSAGE_NESTING_DEPTH), and so is this recursion.
   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
      ret += StringHeldBytes(it.CurrentKey()) + FieldHeldBytes(it.CurrentValue());
   return ret;
}

} // namespace corvid
