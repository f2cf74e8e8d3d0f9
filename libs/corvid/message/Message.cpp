/*
 * Implements a message as a `what` code plus a table that maps unique field names to typed fields,
 * and keeps pools from which messages are obtained. The add, find and replace calls look a field
 * up by name, check its type code and pass the item on as a pointer to its in-memory form with a
 * byte size. A field may share its value array with a field of another message until EnsurePrivate
 * separates them; deep copies make that call, lightweight ones skip it. Calls that must allocate
 * report failure through a status or a null reference, so results need checking before use.
 */
#include "corvid/message/Message.h"

#include "corvid/util/ProcessWide.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

using corvid_message_imp::AbstractDataArray;
using corvid_message_imp::MessageField;

// ---- pools ----

ObjectPool<Message>& GetMessagePool()
{
   static ProcessWide<ObjectPool<Message>> _messagePool(100);
   return _messagePool.Get();
}

// The reference is null when the pool gives no object, so `what` is set only after that check and
// callers must make the same check.
MessageRef GetMessageFromPool(ObjectPool<Message>& pool, uint32 what)
{
   MessageRef ret(pool.ObtainObject(), true);
   if (ret()) ret()->what = what;
   return ret;
}

MessageRef GetMessageFromPool(uint32 what)
{
   return GetMessageFromPool(GetMessagePool(), what);
}

// A deep copy: either every field arrives with values of its own, or the result is null and the
// half-filled message is given up with its reference.
MessageRef GetMessageFromPool(ObjectPool<Message>& pool, const Message& copyMe)
{
   MessageRef ret(pool.ObtainObject(), true);
   if ((ret()) && (ret()->CopyMessageFrom(copyMe, true).IsError())) return MessageRef(); // no incomplete copy
   return ret;
}

MessageRef GetMessageFromPool(const Message& copyMe)
{
   return GetMessageFromPool(GetMessagePool(), copyMe);
}

// Null stands both for a pool without memory and for bytes that Unflatten refuses; the caller
// cannot tell the two apart.
MessageRef GetMessageFromPool(ObjectPool<Message>& pool, const uint8* flatBytes, uint32 numBytes)
{
   MessageRef ret(pool.ObtainObject(), true);
   if ((ret()) && (ret()->Unflatten(flatBytes, numBytes).IsError())) return MessageRef();
   return ret;
}

MessageRef GetMessageFromPool(const uint8* flatBytes, uint32 numBytes)
{
   return GetMessageFromPool(GetMessagePool(), flatBytes, numBytes);
}

// The new message has its own table and names, but its fields go on using the value arrays of
// copyMe, which saves copying the values. EnsureFieldIsPrivate later separates a single field.
MessageRef GetLightweightCopyOfMessageFromPool(ObjectPool<Message>& pool, const Message& copyMe)
{
   MessageRef ret(pool.ObtainObject(), true);
   if ((ret()) && (ret()->CopyMessageFrom(copyMe, false).IsError())) return MessageRef(); // arrays stay shared
   return ret;
}

MessageRef GetLightweightCopyOfMessageFromPool(const Message& copyMe)
{
   return GetLightweightCopyOfMessageFromPool(GetMessagePool(), copyMe);
}

// All callers get a reference to the same constant instance, so asking for an empty message takes
// nothing from the pool.
ConstMessageRef GetEmptyMessageRef()
{
   static const ProcessWide<Message> _emptyMessage;
   return DummyConstRef<Message>(_emptyMessage.Get());
}

// ---- field-name iterator ----

MessageFieldNameIterator::MessageFieldNameIterator(const Message& msg, uint32 typeCode, uint32 flags)
    : _typeCode(typeCode), _iter(msg._entries, flags)
{
   // The iterator has to stand on a matching field from the start. With fields of type int32,
   // string, int32 and the string code asked for, this step passes the first field and stops at
   // the second.
   SkipNonMatchingFieldNames();
}

void MessageFieldNameIterator::SkipNonMatchingFieldNames()
{
   // With the wildcard code every field matches, so the position is left as it is. Otherwise the
   // loop ends at a match or at the end of the table, where HasCurrent is false.
   if (_typeCode == B_ANY_TYPE) return;
   while ((_iter.HasCurrent()) && (_iter.CurrentValue().TypeCode() != _typeCode)) _iter++;
}

// ---- copying and comparing ----

Message& Message::operator=(const Message& rhs)
{
   (void)CopyMessageFrom(rhs, true); // logged when incomplete
   return *this;
}

// Replaces the whole content, field by field. A failure does not restore the old content: whatever
// could be copied stays and B_OUT_OF_MEMORY is returned, so callers that need all or nothing, such
// as CloneImp and the pool functions, throw the target away.
status_t Message::CopyMessageFrom(const Message& rhs, bool makeArraysPrivate)
{
   // Without this test the Clear below would empty the very message that is to be read.
   if (this == &rhs) return B_NO_ERROR;

   what = rhs.what;
   // The table's memory is given back only when nothing will be put in and the table has grown
   // beyond its default capacity; otherwise the slots are kept for the fields about to arrive.
   _entries.Clear((rhs._entries.GetNumItems() == 0) &&
                  (_entries.GetNumAllocatedItemSlots() > CORVID_HASHTABLE_DEFAULT_CAPACITY));
   const uint32 numFields = rhs._entries.GetNumItems();
   // numMissing counts fields that were not stored at all, numShared those that were stored but
   // could not get an array of their own. Either one makes the copy incomplete.
   uint32 numMissing = 0, numShared = 0;
   // Room for all fields is reserved before the first is copied. If that fails nothing is copied,
   // so with five source fields the log reports 5 of 5 missing.
   if (_entries.EnsureSize(numFields).IsError())
      numMissing = numFields;
   else
   {
      for (FieldIterator it(rhs._entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
      {
         // Name and value are copied first, so that a failure shows (a plain copy of a String would come out
         // empty, and could land on another field); moving them into the reserved table allocates nothing.
         String name;
         MessageField field;
         MessageField* stored = nullptr;
         if ((name.SetFromString(it.CurrentKey()).IsOK()) && (field.SetFrom(it.CurrentValue()).IsOK()))
            stored = _entries.PutAndGet(std::move(name), std::move(field));
         if (stored == nullptr)
            numMissing++;
         else if ((makeArraysPrivate) && (stored->EnsurePrivate().IsError()))
            numShared++;
      }
   }
   if ((numMissing == 0) && (numShared == 0)) return B_NO_ERROR;

   // Logged here because operator= drops the status, which would otherwise leave an incomplete
   // assignment unnoticed.
   LogTime(LOG_LEVEL_ERRORS,
           "Message %p: copy of Message %p (what=%u) is incomplete, out of memory: %u of %u fields missing, %u still "
           "sharing their values\n",
           this, &rhs, rhs.what, numMissing, numFields, numShared);
   return B_OUT_OF_MEMORY;
}

// Another message is copied directly, with private arrays; any other flattenable object is left to
// the base class.
status_t Message::CopyFromImplementation(const Flattenable& copyFrom)
{
   const Message* m = dynamic_cast<const Message*>(&copyFrom);
   return m ? CopyMessageFrom(*m, true) : FlatCountable::CopyFromImplementation(copyFrom);
}

// The clone comes from new and not from the pool, and belongs to the caller. Null means that
// either the object or its content could not be allocated.
Cloneable* Message::CloneImp() const
{
   Message* m = newnothrow Message;
   if (m == nullptr)
      CORVID_WARN_OUT_OF_MEMORY;
   else if (m->CopyMessageFrom(*this, true).IsError())
   {
      delete m; // no incomplete clone
      m = nullptr;
   }
   return m;
}

void Message::SwapContents(Message& swapWith)
{
   if (&swapWith == this) return;
   std::swap(what, swapWith.what);
   _entries.SwapContents(swapWith._entries);
}

// Names are unique within a table, so equal field counts and a one-way subset test are enough: if
// all N of our names are found among N fields, rhs has no room for an extra one. The order of the
// fields does not matter.
bool Message::operator==(const Message& rhs) const
{
   if (this == &rhs) return true;
   return (what == rhs.what) && (_entries.GetNumItems() == rhs._entries.GetNumItems()) && FieldsAreSubsetOf(rhs, true);
}

// Each field is looked up by name in rhs, which may hold further fields. A message without fields
// is therefore a subset of any other.
bool Message::FieldsAreSubsetOf(const Message& rhs, bool compareContents) const
{
   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField* theirs = rhs._entries.GetValue(it.CurrentKey());
      if ((theirs == nullptr) || (!it.CurrentValue().IsEqualTo(*theirs, compareContents))) return false;
   }
   return true;
}

// ---- field information ----

status_t Message::GetInfo(const String& fieldName, uint32* optRetType, uint32* optRetNumItems,
                          bool* optRetIsFixedSize) const
{
   // The output pointers may be null, and none of them is written when the field does not exist.
   const MessageField* mf = _entries.GetValue(fieldName);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   if (optRetType) *optRetType = mf->TypeCode();
   if (optRetNumItems) *optRetNumItems = mf->GetNumItems();
   if (optRetIsFixedSize) *optRetIsFixedSize = mf->ElementsAreFixedSize();
   return B_NO_ERROR;
}

// The wildcard is answered from the table's own count; any other code needs a pass over all
// fields.
uint32 Message::GetNumNames(uint32 typeCode) const
{
   if (typeCode == B_ANY_TYPE) return _entries.GetNumItems();
   uint32 count = 0;
   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
      if (it.CurrentValue().TypeCode() == typeCode) count++;
   return count;
}

uint32 Message::GetNumValuesInName(const String& fieldName, uint32 typeCode) const
{
   const MessageField* mf = GetMessageField(fieldName, typeCode);
   return mf ? mf->GetNumItems() : 0;
}

uint32 Message::GetFieldTypeForName(const String& fieldName, uint32 defaultTypeCode) const
{
   const MessageField* mf = _entries.GetValue(fieldName);
   return mf ? mf->TypeCode() : defaultTypeCode;
}

// Null means either that there is no such field or that its code differs from the one asked for;
// B_ANY_TYPE accepts whatever code the field has.
const MessageField* Message::GetMessageField(const String& fieldName, uint32 typeCode) const
{
   const MessageField* mf = _entries.GetValue(fieldName);
   return ((mf) && ((typeCode == B_ANY_TYPE) || (mf->TypeCode() == typeCode))) ? mf : nullptr;
}

MessageField* Message::GetMessageField(const String& fieldName, uint32 typeCode)
{
   MessageField* mf = _entries.GetValue(fieldName);
   return ((mf) && ((typeCode == B_ANY_TYPE) || (mf->TypeCode() == typeCode))) ? mf : nullptr;
}

// An index past the last value counts as not found, and retTypeCode then keeps its old value.
const MessageField* Message::GetMessageFieldAndTypeCode(const String& fieldName, uint32 index,
                                                        uint32* retTypeCode) const
{
   const MessageField* mf = _entries.GetValue(fieldName);
   if ((mf == nullptr) || (index >= mf->GetNumItems())) return nullptr;
   if (retTypeCode) *retTypeCode = mf->TypeCode();
   return mf;
}

MessageField* Message::GetOrCreateMessageField(const String& fieldName, uint32 typeCode)
{
   // One hash and one lookup for both cases.
   const uint32 oldCount = _entries.GetNumItems();
   MessageField* mf = _entries.GetOrPut(fieldName, MessageField(typeCode));
   // A grown table means the entry was just created with the requested code, so it needs no type
   // check. An unchanged count means the field was there before and its code must match, unless
   // the wildcard was given.
   if ((mf == nullptr) || (_entries.GetNumItems() != oldCount)) return mf;
   return ((typeCode == B_ANY_TYPE) || (mf->TypeCode() == typeCode)) ? mf : nullptr;
}

// FindData reports this number as the byte count of an item of fixed size, so a found message item
// is reported as 8 bytes, whatever the size of the reference object in memory.
uint32 Message::GetElementSize(uint32 typeCode)
{
   switch (typeCode)
   {
   case B_MESSAGE_TYPE:
      return 8;
   case B_STRING_TYPE:
      return 16;
   default:
      return GetFixedFlatItemSize(typeCode);
   }
}

const void* Message::GetPointerToNormalizedFieldData(const String& fieldName, uint32* optRetNumItems,
                                                     uint32 typeCode) const
{
   const MessageField* mf = GetMessageField(fieldName, typeCode);
   if (mf == nullptr) return nullptr;
   AbstractDataArray* array = mf->GetArray();
   // The array is a ring buffer, so its items may lie in two runs, the later ones at the start of
   // the storage. Normalizing joins them, which lets the caller step from the returned address
   // through all items. This moves storage although the method is const; the order by index stays
   // the same.
   if (array) array->Normalize();
   const void* ret = nullptr;
   // An empty field gives null and leaves optRetNumItems unwritten.
   if ((mf->GetNumItems() == 0) || (mf->FindDataItem(0, &ret).IsError())) return nullptr;
   if (optRetNumItems) *optRetNumItems = mf->GetNumItems();
   return ret;
}

// Ends the sharing that ShareName or a lightweight copy sets up, for this one field.
status_t Message::EnsureFieldIsPrivate(const String& fieldName)
{
   MessageField* mf = _entries.GetValue(fieldName);
   return mf ? mf->EnsurePrivate() : B_DATA_NOT_FOUND;
}

// ---- removing, renaming, moving ----

status_t Message::RemoveData(const String& fieldName, uint32 index)
{
   MessageField* mf = _entries.GetValue(fieldName);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   const status_t ret = mf->RemoveDataItem(index);
   // Taking out the last value removes the field as well, so no empty field stays in the table.
   // The status returned is then that of the field's removal.
   return (mf->GetNumItems() == 0) ? RemoveName(fieldName) : ret;
}

status_t Message::RemoveName(const String& fieldName)
{
   return _entries.Remove(fieldName);
}

void Message::Clear(bool releaseCachedBuffers)
{
   _entries.Clear(releaseCachedBuffers);
}

status_t Message::Rename(const String& oldFieldName, const String& newFieldName)
{
   // This test comes before the lookup, so renaming a field to its own name succeeds even when no
   // such field exists.
   if ((&oldFieldName == &newFieldName) || (oldFieldName == newFieldName)) return B_NO_ERROR;
   if (_entries.GetValue(oldFieldName) == nullptr) return B_DATA_NOT_FOUND;
   String newName; // the argument may be a key inside our table; copied before anything changes
   if (newName.SetFromString(newFieldName).IsError()) return B_OUT_OF_MEMORY;
   // The field is taken out of the table as a whole and moved back in under the new name; its
   // values are not copied one by one.
   MessageField field;
   (void)_entries.Remove(oldFieldName, field);
   return _entries.Put(std::move(newName), std::move(field)).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

status_t Message::CopyName(const String& oldFieldName, Message& copyTo, const String& newFieldName) const
{
   if ((&copyTo == this) && ((&oldFieldName == &newFieldName) || (oldFieldName == newFieldName))) return B_NO_ERROR;
   const MessageField* mf = _entries.GetValue(oldFieldName);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   // Both copies are complete before copyTo is touched. copyTo may be this same message, and mf
   // points into its table, so mf must no longer be needed once the table changes.
   String newName;
   MessageField copy;
   if ((newName.SetFromString(newFieldName).IsError()) || (copy.SetFrom(*mf).IsError())) return B_OUT_OF_MEMORY;
   MessageField* stored = copyTo._entries.PutAndGet(std::move(newName), std::move(copy));
   // If EnsurePrivate fails, the field is already in copyTo but still shares its values with the
   // source; the error status reports this.
   return stored ? stored->EnsurePrivate() : B_OUT_OF_MEMORY;
}

status_t Message::ShareName(const String& oldFieldName, Message& shareTo, const String& newFieldName) const
{
   if ((&shareTo == this) && ((&oldFieldName == &newFieldName) || (oldFieldName == newFieldName))) return B_NO_ERROR;
   const MessageField* mf = _entries.GetValue(oldFieldName);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   // A field without an array holds its value itself, so there is nothing to share and the value
   // is copied instead.
   if (mf->GetArray() == nullptr) return CopyName(oldFieldName, shareTo, newFieldName);
   String newName;
   if (newName.SetFromString(newFieldName).IsError()) return B_OUT_OF_MEMORY;
   MessageField shared(*mf); // shares the array: nothing to allocate
   return shareTo._entries.Put(std::move(newName), std::move(shared)).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

status_t Message::MoveName(const String& oldFieldName, Message& moveTo, const String& newFieldName)
{
   if ((&moveTo == this) && ((&oldFieldName == &newFieldName) || (oldFieldName == newFieldName))) return B_NO_ERROR;
   const MessageField* mf = _entries.GetValue(oldFieldName);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   // Both names are copied before anything changes (either may be a key inside one of the tables).
   String oldName, newName;
   // SetFrom leaves the source field in place until the target has accepted the copy.
   // EnsurePrivate is not needed here, unlike in CopyName, because the source entry is removed at
   // the end.
   MessageField copy;
   if ((oldName.SetFromString(oldFieldName).IsError()) || (newName.SetFromString(newFieldName).IsError()) ||
       (copy.SetFrom(*mf).IsError()))
      return B_OUT_OF_MEMORY;
   // The new entry goes in before the old one is removed, so a failed Put leaves the source field
   // where it was.
   if (moveTo._entries.Put(std::move(newName), std::move(copy)).IsError()) return B_OUT_OF_MEMORY;
   (void)_entries.Remove(oldName);
   return B_NO_ERROR;
}

void Message::SortFieldsByName()
{
   _entries.SortEntriesByKey();
}

// ---- adding ----

status_t Message::AddValue(const String& fieldName, uint32 typeCode, const void* item, bool prepend)
{
   // GetOrPut does not say whether it found or made the field; comparing the counts before and
   // after does.
   const uint32 oldCount = _entries.GetNumItems();
   MessageField* mf = _entries.GetOrPut(fieldName, MessageField(typeCode)); // one hash and one lookup
   if (mf == nullptr) return B_TYPE_MISMATCH;
   const bool created = (_entries.GetNumItems() != oldCount);
   // A field holds values of a single code. B_ANY_TYPE is no wildcard here, unlike in
   // GetMessageField: it must equal the field's code like any other.
   if ((!created) && (mf->TypeCode() != typeCode)) return B_TYPE_MISMATCH;

   // The item pointer addresses the in-memory form: for a reference type that is the Ref object
   // itself, not the object it refers to. The size has to match it, as the arrays refuse any other
   // size.
   const uint32 itemSize = MessageField::GetInMemoryItemSize(typeCode);
   const status_t ret = prepend ? mf->PrependDataItem(item, itemSize) : mf->AddDataItem(item, itemSize);
   if ((ret.IsError()) && (created)) (void)_entries.Remove(fieldName); // leave no empty field behind
   return ret;
}

status_t Message::AddMessageAux(const String& fieldName, const MessageRef& msg, bool prepend)
{
   return msg() ? AddValue(fieldName, B_MESSAGE_TYPE, &msg, prepend) : B_BAD_ARGUMENT;
}

status_t Message::AddTagAux(const String& fieldName, const Ref<RefCountable>& tag, bool prepend)
{
   return tag() ? AddValue(fieldName, B_TAG_TYPE, &tag, prepend) : B_BAD_ARGUMENT;
}

// Files the object under the code it reports for itself, whereas AddFlatAux uses a code chosen by
// the caller.
status_t Message::AddFlatAux2(const String& fieldName, const Ref<FlatCountable>& ref, bool prepend)
{
   if (ref() == nullptr) return B_BAD_ARGUMENT;
   const uint32 tc = ref()->TypeCode();
   if (tc == B_MESSAGE_TYPE)
   {
      // A message array stores MessageRef items, so the general reference must first be converted
      // to that type; an object that only claims the message code fails here.
      MessageRef msg;
      if (msg.SetFromRefCountableRef(ref).IsError() || (msg() == nullptr)) return B_BAD_ARGUMENT;
      return AddMessageAux(fieldName, msg, prepend);
   }
   return AddFlatAux(fieldName, ref, tc, prepend);
}

status_t Message::AddFlatAux(const String& fieldName, const Ref<FlatCountable>& ref, uint32 typeCode, bool prepend)
{
   // Codes whose values are stored directly, such as numbers, cannot take a reference.
   if ((ref() == nullptr) || (!IsReferenceTypeCode(typeCode))) return B_TYPE_MISMATCH;
   if (typeCode == B_MESSAGE_TYPE)
   {
      MessageRef msg;
      if (msg.SetFromRefCountableRef(ref).IsError() || (msg() == nullptr)) return B_TYPE_MISMATCH;
      return AddValue(fieldName, B_MESSAGE_TYPE, &msg, prepend);
   }
   if (typeCode == B_TAG_TYPE)
   {
      // The item travels on as an untyped pointer and is read back as the array's own item type.
      // Each kind therefore needs a reference of exactly that type: MessageRef for messages,
      // Ref<RefCountable> for tags, and Ref<FlatCountable> for the rest.
      const Ref<RefCountable> tag = ref;
      return AddValue(fieldName, B_TAG_TYPE, &tag, prepend);
   }
   return AddValue(fieldName, typeCode, &ref, prepend);
}

/** Item size of AddDataAux and ReplaceData for the codes whose items have a fixed in-memory size; 0 otherwise. */
static uint32 GetDataItemSize(uint32 tc)
{
   return (tc == B_MESSAGE_TYPE) ? sizeof(MessageRef) : GetFixedFlatItemSize(tc);
}

status_t Message::AddDataAux(const String& fieldName, const void* data, uint32 numBytes, uint32 typeCode, bool prepend)
{
   // Zero bytes hold no item, and for raw data numBytes becomes the item size, by which the code
   // below divides.
   if (numBytes == 0) return B_BAD_ARGUMENT;
   if (typeCode == B_STRING_TYPE)
   {
      // The text is read up to its NUL and numBytes is not used, so one call adds one string.
      const String s(static_cast<const char*>(data));
      return AddValue(fieldName, B_STRING_TYPE, &s, prepend);
   }

   // With 'ANYT' an existing field of any code takes the items, read by its own code.
   const MessageField* existing = _entries.GetValue(fieldName);
   if ((existing) && (typeCode == B_ANY_TYPE)) typeCode = existing->TypeCode();
   if ((existing) && (existing->TypeCode() != typeCode)) return B_TYPE_MISMATCH;

   const uint32 fixedSize = GetDataItemSize(typeCode);
   // Data of a fixed-size code is cut into items, other data is one single item. Twelve bytes of
   // int32 make three items of 4, while twelve raw bytes make one item of 12. Thirteen bytes of
   // int32 leave a remainder of 1 and are refused.
   const uint32 itemSize = fixedSize ? fixedSize : numBytes;
   if ((numBytes % itemSize) != 0) return B_BAD_ARGUMENT;

   const uint8* bytes = static_cast<const uint8*>(data);
   if ((fixedSize) && (typeCode != B_MESSAGE_TYPE) && (!prepend))
   {
      // Numbers, points and rects: one lookup and one block append for all the items.
      const bool created = (existing == nullptr);
      MessageField* mf = created ? _entries.PutAndGet(fieldName, MessageField(typeCode)) : _entries.GetValue(fieldName);
      if (mf == nullptr) return B_OUT_OF_MEMORY;
      const status_t ret = mf->AddDataItems(bytes, numBytes / itemSize, itemSize);
      if ((ret.IsError()) && (created)) (void)_entries.Remove(fieldName); // leave no empty field behind
      return ret;
   }
   // Prepending goes one item at a time, each in front of the last, so 1, 2, 3 end up as 3, 2, 1
   // at the head of the field. Messages come through here too, because each reference needs its
   // own null check.
   for (uint32 i = 0; i < numBytes / itemSize; i++)
   {
      status_t ret;
      if (typeCode == B_MESSAGE_TYPE)
      {
         // For messages the data is an array of MessageRef objects, not flattened bytes. Without
         // data each item becomes a new empty message.
         const MessageRef msg =
             bytes ? *reinterpret_cast<const MessageRef*>(bytes + (i * itemSize)) : GetMessageFromPool();
         ret = msg() ? AddValue(fieldName, B_MESSAGE_TYPE, &msg, prepend) : B_OUT_OF_MEMORY;
      }
      else if (fixedSize)
         ret = AddValue(fieldName, typeCode, bytes ? (bytes + (i * itemSize)) : nullptr, prepend);
      else
      {
         // The item size equals numBytes here, so the loop runs once and the whole block goes into
         // one buffer.
         const Ref<ByteBuffer> buf = GetByteBufferFromPool(numBytes, bytes);
         if (buf() == nullptr) return B_OUT_OF_MEMORY;
         ret = AddFlatAux(fieldName, buf, typeCode, prepend);
      }
      // The first failure ends the loop, and items added before it stay in the field.
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

// ---- finding ----

status_t Message::FindDataItemAux(const String& fieldName, uint32 index, uint32 typeCode, void* setValue,
                                  uint32 numBytes) const
{
   const MessageField* mf = GetMessageField(fieldName, typeCode);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   const void* item = nullptr;
   const status_t ret = mf->FindDataItem(index, &item);
   if (ret.IsError()) return ret;
   // Copies the smaller of the two sizes: with an int32 field and an 8-byte target, 4 bytes are
   // written and the rest stays as it was. The copy is bitwise and counts no reference, so it
   // suits plain values only.
   memcpy(setValue, item, std::min(numBytes, MessageField::GetInMemoryItemSize(mf->TypeCode())));
   return B_NO_ERROR;
}

status_t Message::FindPoint(const String& fieldName, uint32 index, Point& p) const
{
   const MessageField* mf = GetMessageField(fieldName, B_POINT_TYPE);
   // The index is tested here because GetItemAtAsPoint returns the value itself and has no status
   // to report a bad index.
   if ((mf == nullptr) || (index >= mf->GetNumItems())) return B_DATA_NOT_FOUND;
   p = mf->GetItemAtAsPoint(index);
   return B_NO_ERROR;
}

status_t Message::FindRect(const String& fieldName, uint32 index, Rect& r) const
{
   const MessageField* mf = GetMessageField(fieldName, B_RECT_TYPE);
   if ((mf == nullptr) || (index >= mf->GetNumItems())) return B_DATA_NOT_FOUND;
   r = mf->GetItemAtAsRect(index);
   return B_NO_ERROR;
}

status_t Message::FindString(const String& fieldName, uint32 index, const String** s) const
{
   const MessageField* mf = GetMessageField(fieldName, B_STRING_TYPE);
   // The caller gets a pointer to the String stored in the field, not a copy, so it must not be
   // used after the field is changed or removed.
   if ((mf == nullptr) || (index >= mf->GetNumItems())) return B_DATA_NOT_FOUND;
   *s = &mf->GetItemAtAsString(index);
   return B_NO_ERROR;
}

status_t Message::FindString(const String& fieldName, uint32 index, const char*& s) const
{
   const String* str;
   if (FindString(fieldName, index, &str).IsError()) return B_DATA_NOT_FOUND;
   s = str->Cstr();
   return B_NO_ERROR;
}

status_t Message::FindString(const String& fieldName, uint32 index, String& s) const
{
   const String* str;
   if (FindString(fieldName, index, &str).IsError()) return B_DATA_NOT_FOUND;
   s = *str;
   return B_NO_ERROR;
}

// Hands out a reference to the stored message itself, so changes made through it show in this
// message as well. The overload below makes a deep copy instead.
status_t Message::FindMessage(const String& fieldName, uint32 index, MessageRef& msg) const
{
   const MessageField* mf = GetMessageField(fieldName, B_MESSAGE_TYPE);
   const void* item = nullptr;
   if ((mf == nullptr) || (mf->FindDataItem(index, &item).IsError())) return B_DATA_NOT_FOUND;
   const MessageRef& found = *static_cast<const MessageRef*>(item);
   if (found() == nullptr) return B_BAD_OBJECT;
   msg = found;
   return B_NO_ERROR;
}

status_t Message::FindMessage(const String& fieldName, uint32 index, Message& msg) const
{
   MessageRef found;
   const status_t ret = FindMessage(fieldName, index, found);
   // msg is untouched when nothing is found, but a copy that runs out of memory leaves it partly
   // filled.
   return ret.IsOK() ? msg.CopyMessageFrom(*found(), true) : ret;
}

status_t Message::FindTag(const String& fieldName, uint32 index, Ref<RefCountable>& tag) const
{
   const MessageField* mf = GetMessageField(fieldName, B_TAG_TYPE);
   const void* item = nullptr;
   if ((mf == nullptr) || (mf->FindDataItem(index, &item).IsError())) return B_DATA_NOT_FOUND;
   tag = *static_cast<const Ref<RefCountable>*>(item);
   return B_NO_ERROR;
}

status_t Message::FindFlat(const String& fieldName, uint32 index, Ref<FlatCountable>& ref) const
{
   const MessageField* mf = GetMessageField(fieldName, B_ANY_TYPE);
   if ((mf == nullptr) || (index >= mf->GetNumItems())) return B_DATA_NOT_FOUND;
   const Ref<RefCountable> item = mf->GetItemAtAsRefCountableRef(index);
   // A null item and an object that is not a FlatCountable end alike: ref is emptied, so no
   // earlier value is mistaken for a result.
   if ((item() == nullptr) || (ref.SetFromRefCountableRef(item).IsError()))
   {
      ref = Ref<FlatCountable>();
      return B_TYPE_MISMATCH;
   }
   return B_NO_ERROR;
}

status_t Message::FindFlat(const String& fieldName, uint32 index, Ref<ByteBuffer>& ref) const
{
   const MessageField* mf = GetMessageField(fieldName, B_ANY_TYPE);
   if ((mf == nullptr) || (index >= mf->GetNumItems())) return B_DATA_NOT_FOUND;
   const Ref<RefCountable> item = mf->GetItemAtAsRefCountableRef(index);
   // Two failures are told apart: an item that is no flattenable object gives B_TYPE_MISMATCH, a
   // flattenable object other than a byte buffer gives B_BAD_ARGUMENT.
   if (dynamic_cast<const FlatCountable*>(item()) == nullptr) return B_TYPE_MISMATCH;
   return ref.SetFromRefCountableRef(item).IsOK() ? B_NO_ERROR : B_BAD_ARGUMENT;
}

status_t Message::FindData(const String& fieldName, uint32 typeCode, uint32 index, const void** data,
                           uint32* optNumBytes) const
{
   const MessageField* mf = GetMessageField(fieldName, typeCode);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   // The wildcard is replaced by the field's real code and the method calls itself once more. A
   // field whose own code is the wildcard would repeat this without end, so it is refused.
   if (typeCode == B_ANY_TYPE)
      return (mf->TypeCode() == B_ANY_TYPE) ? B_BAD_OBJECT
                                            : FindData(fieldName, mf->TypeCode(), index, data, optNumBytes);

   const void* item = nullptr;
   const status_t ret = mf->FindDataItem(index, &item);
   if (ret.IsError()) return ret;

   uint32 numBytes;
   if (typeCode == B_STRING_TYPE)
   {
      const String* s = static_cast<const String*>(item);
      *data = s->Cstr();
      // The NUL is counted, so the text "abc" is reported as 4 bytes.
      numBytes = s->Length() + 1;
   }
   else if (GetDataItemSize(typeCode) > 0)
   {
      *data = item;
      numBytes = GetElementSize(typeCode);
   }
   else
   {
      // The item is an untyped pointer to a reference, and tag arrays store a different reference
      // type from raw arrays, so the cast must follow the code.
      const RefCountable* rc = (typeCode == B_TAG_TYPE) ? (*static_cast<const Ref<RefCountable>*>(item))()
                                                        : (*static_cast<const Ref<FlatCountable>*>(item))();
      const ByteBuffer* bb = dynamic_cast<const ByteBuffer*>(rc);
      // Only a byte buffer has its bytes lying ready in memory; for a live object there is no
      // block to point to.
      if ((bb == nullptr) || (bb->GetBuffer() == nullptr)) return B_TYPE_MISMATCH;
      *data = bb->GetBuffer();
      numBytes = bb->GetNumBytes();
   }
   if (optNumBytes) *optNumBytes = numBytes;
   return B_NO_ERROR;
}

status_t Message::FindDataPointer(const String& fieldName, uint32 typeCode, uint32 index, void** data,
                                  uint32* optNumBytes)
{
   const void* p = nullptr;
   const status_t ret = FindData(fieldName, typeCode, index, &p, optNumBytes);
   // Writes through this pointer go straight into the stored value, so every message that shares
   // the array sees them. EnsureFieldIsPrivate must come first where that is not wanted.
   if (ret.IsOK()) *data = const_cast<void*>(p);
   return ret;
}

// There are three outcomes: a pointer to bytes with their count, null with optRetFCPtr set to a
// live flattenable object, or null with no object when there is nothing to give.
const uint8* Message::FindFlatAux(const MessageField* field, uint32 index, uint32& retNumBytes,
                                  const FlatCountable** optRetFCPtr) const
{
   static const uint8 _noBytes = 0;
   if (optRetFCPtr) *optRetFCPtr = nullptr;
   if ((field == nullptr) || (index >= field->GetNumItems())) return nullptr;

   const Ref<RefCountable> item = field->GetItemAtAsRefCountableRef(index);
   if (item())
   {
      if (const ByteBuffer* bb = dynamic_cast<const ByteBuffer*>(item()))
      {
         retNumBytes = bb->GetNumBytes();
         // A buffer without memory yields the address of a static byte with the buffer's own
         // count, since a null pointer would read as not found.
         return bb->GetBuffer() ? bb->GetBuffer() : &_noBytes;
      }
      if (optRetFCPtr) *optRetFCPtr = dynamic_cast<const FlatCountable*>(item());
      return nullptr;
   }

   const void* data = nullptr;
   if (field->FindDataItem(index, &data).IsError()) return nullptr;
   if (field->TypeCode() == B_STRING_TYPE)
   {
      // A string's bytes are its text and NUL, not the String object
      const String* s = static_cast<const String*>(data);
      retNumBytes = s->Length() + 1;
      return reinterpret_cast<const uint8*>(s->Cstr());
   }
   // Other values are handed out in their in-memory form, in the byte order of the machine.
   retNumBytes = field->GetItemSize(index);
   return static_cast<const uint8*>(data);
}

// The default answers for any failure, including a value that exists but is not a byte buffer.
Ref<ByteBuffer> Message::GetFlat(const String& fieldName, const Ref<ByteBuffer>& defaultValue, uint32 index) const
{
   Ref<ByteBuffer> ret;
   return FindFlat(fieldName, index, ret).IsOK() ? ret : defaultValue;
}

MessageRef Message::GetMessage(const String& fieldName, const MessageRef& defaultValue, uint32 index) const
{
   MessageRef ret;
   return FindMessage(fieldName, index, ret).IsOK() ? ret : defaultValue;
}

// ---- replacing ----

status_t Message::ReplaceValue(bool okayToAdd, const String& fieldName, uint32 index, uint32 typeCode, const void* item)
{
   MessageField* mf = GetMessageField(fieldName, typeCode);
   // An index past the end appends and does not leave a gap: index 7 in a field of three values
   // creates value 3. If the field exists under another code, mf is null and AddValue refuses the
   // type.
   if ((okayToAdd) && ((mf == nullptr) || (index >= mf->GetNumItems())))
      return AddValue(fieldName, typeCode, item, false);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   return mf->ReplaceDataItem(index, item, MessageField::GetInMemoryItemSize(typeCode));
}

status_t Message::ReplaceMessage(bool okayToAdd, const String& fieldName, uint32 index, const MessageRef& msg)
{
   return msg() ? ReplaceValue(okayToAdd, fieldName, index, B_MESSAGE_TYPE, &msg) : B_BAD_ARGUMENT;
}

status_t Message::ReplaceTag(bool okayToAdd, const String& fieldName, uint32 index, const Ref<RefCountable>& tag)
{
   return tag() ? ReplaceValue(okayToAdd, fieldName, index, B_TAG_TYPE, &tag) : B_BAD_ARGUMENT;
}

/** Replaces one value of a field whose values are held by reference ('MTAG', 'RAWT' or another code). */
static status_t ReplaceReferenceItem(MessageField& mf, uint32 index, const Ref<FlatCountable>& ref)
{
   // Message fields are excluded because their array expects a MessageRef, while this function
   // passes on a Ref<FlatCountable> or a tag reference.
   if ((mf.TypeCode() == B_MESSAGE_TYPE) || (!IsReferenceTypeCode(mf.TypeCode()))) return B_TYPE_MISMATCH;
   if (index >= mf.GetNumItems()) return B_BAD_ARGUMENT;
   if (mf.TypeCode() == B_TAG_TYPE)
   {
      const Ref<RefCountable> tag = ref;
      return mf.ReplaceDataItem(index, &tag, sizeof(tag));
   }
   return mf.ReplaceDataItem(index, &ref, sizeof(ref));
}

status_t Message::ReplaceFlat(bool okayToAdd, const String& fieldName, uint32 index, const Ref<FlatCountable>& ref)
{
   if (ref() == nullptr) return B_BAD_ARGUMENT;
   const uint32 tc = ref()->TypeCode();
   // The object's own code selects the field, so a field of the same name with another code counts
   // as absent.
   MessageField* mf = GetMessageField(fieldName, tc);
   if (mf == nullptr) return okayToAdd ? AddFlat(fieldName, ref) : B_BAD_ARGUMENT;
   if ((okayToAdd) && (index >= mf->GetNumItems())) return AddFlat(fieldName, ref);
   if (!IsReferenceTypeCode(tc)) return B_BAD_ARGUMENT;
   if (tc == B_MESSAGE_TYPE)
   {
      MessageRef msg;
      if (msg.SetFromRefCountableRef(ref).IsError()) return B_TYPE_MISMATCH;
      return ReplaceMessage(okayToAdd, fieldName, index, msg);
   }

   AbstractDataArray* array = mf->GetArray();
   // A field without an array has just the value at index 0.
   if (array == nullptr) return (index == 0) ? ReplaceReferenceItem(*mf, index, ref) : B_BAD_ARGUMENT;
   if (dynamic_cast<corvid_message_imp::ByteBufferDataArray*>(array))
   {
      // In a raw array this call puts in byte buffers only; a live object of another class is
      // refused.
      if (dynamic_cast<const ByteBuffer*>(ref()) == nullptr) return B_TYPE_MISMATCH;
      return ReplaceReferenceItem(*mf, index, ref);
   }
   if (dynamic_cast<corvid_message_imp::TagDataArray*>(array)) return ReplaceReferenceItem(*mf, index, ref);
   return B_BAD_OBJECT;
}

status_t Message::ReplaceFlatAux(bool okayToAdd, const String& fieldName, uint32 index, const Ref<ByteBuffer>& ref,
                                 uint32 typeCode)
{
   MessageField* mf = GetMessageField(fieldName, typeCode);
   if ((okayToAdd) && ((mf == nullptr) || (index >= mf->GetNumItems())))
      return AddFlatAux(fieldName, ref, typeCode, false);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   if (ref() == nullptr) return B_TYPE_MISMATCH;
   if ((mf->GetArray() == nullptr) && (index != 0)) return B_BAD_ARGUMENT;
   return ReplaceReferenceItem(*mf, index, ref);
}

status_t Message::ReplaceDataAux(bool okayToAdd, const String& fieldName, uint32 index, const void* data,
                                 uint32 numBytes, uint32 typeCode)
{
   MessageField* mf = GetMessageField(fieldName, typeCode);
   if ((okayToAdd) && ((mf == nullptr) || (index >= mf->GetNumItems())))
      return AddDataAux(fieldName, data, numBytes, typeCode, false);
   if (mf == nullptr) return B_DATA_NOT_FOUND;
   const uint32 itemSize = MessageField::GetInMemoryItemSize(mf->TypeCode());
   // Takes exactly one item in its in-memory form; unlike ReplaceData it does not split a block
   // into several.
   if ((data == nullptr) || (numBytes != itemSize)) return B_BAD_ARGUMENT;
   return mf->ReplaceDataItem(index, data, itemSize);
}

status_t Message::ReplaceData(bool okayToAdd, const String& fieldName, uint32 typeCode, uint32 index, const void* data,
                              uint32 numBytes)
{
   if (typeCode == B_STRING_TYPE)
      return ReplaceString(okayToAdd, fieldName, index, String(static_cast<const char*>(data)));

   MessageField* mf = GetMessageField(fieldName, typeCode);
   if ((okayToAdd) && ((mf == nullptr) || (index >= mf->GetNumItems())))
      return AddDataAux(fieldName, data, numBytes, typeCode, false);
   if (mf == nullptr) return B_DATA_NOT_FOUND;

   // The argument may be the wildcard, so from here on the field's own code decides how the bytes
   // are read.
   const uint32 fieldCode = mf->TypeCode();
   const uint32 fixedSize = GetDataItemSize(fieldCode);
   // Raw data takes numBytes as its item size, so zero has to be refused before the division
   // below. With a fixed-size code zero bytes pass, and the loop then replaces nothing.
   if ((fixedSize == 0) && (numBytes == 0)) return B_TYPE_MISMATCH;
   const uint32 itemSize = fixedSize ? fixedSize : numBytes;
   if ((numBytes % itemSize) != 0) return B_BAD_ARGUMENT;
   if (data == nullptr) return B_BAD_ARGUMENT;

   const uint8* bytes = static_cast<const uint8*>(data);
   // Items go to consecutive indexes: twelve bytes of int32 at index 2 replace values 2, 3 and 4.
   // In a field of four values the third step fails; 2 and 3 are then already replaced, and
   // okayToAdd does not append the remaining one.
   for (uint32 i = 0; i < numBytes / itemSize; i++)
   {
      status_t ret;
      if (fixedSize)
         ret = mf->ReplaceDataItem(index + i, bytes + (i * itemSize), itemSize);
      else
      {
         // The bytes are packed into a new buffer that takes the place of the old reference; the
         // former buffer object is not written to, so other holders of it keep their content.
         const Ref<ByteBuffer> buf = GetByteBufferFromPool(numBytes, bytes);
         if (buf() == nullptr) return B_OUT_OF_MEMORY;
         ret = ReplaceReferenceItem(*mf, index + i, buf);
      }
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

} // namespace corvid
