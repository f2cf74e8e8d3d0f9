/*
 * Converts the value arrays of message fields from and to their flat bytes, and gives them their
 * text, checksums and comparisons. CreateDataArray() picks the class for a type code, and
 * Unflatten() then empties the array and fills it from a payload. Numbers, points and rects lie
 * packed end to end; strings and raw items follow a count and carry a size each; nested messages
 * carry sizes but no count, so the end of the payload ends them. A failed Unflatten() keeps the
 * items added before the failure, so its status has to be checked before the contents are used.
 */
#include "corvid/message/DataArrays.h"

#include <algorithm>
#include <memory>

#include "corvid/message/Message.h"
#include "corvid/util/SysLog.h"

namespace corvid
{
namespace corvid_message_imp
{

// ---- numbers ----

template <typename T, uint32 TC>
status_t PrimitiveTypeDataArray<T, TC>::Unflatten(const uint8* buffer, uint32 numBytes)
{
   // Emptying comes before the checks, so even a refused payload leaves no items from an earlier
   // use; the storage itself is kept for the new ones.
   this->Clear(false);
   if constexpr (std::is_pointer_v<T>)
   {
      (void)buffer;
      (void)numBytes;
      // An address means nothing outside its own process, so pointers are not read back; the array
      // has been emptied all the same.
      return B_UNIMPLEMENTED;
   }
   else
   {
      // Just whole items are accepted: 12 bytes make three int32 values, while 10 leave a
      // remainder of 2 and are refused before anything is added.
      if ((numBytes % sizeof(T)) != 0)
      {
         LogTime(LOG_LEVEL_DEBUG, "PrimitiveTypeDataArray %p:  Unexpected numBytes %u/%u\n", this, numBytes,
                 static_cast<uint32>(sizeof(T)));
         return B_BAD_ARGUMENT;
      }
      const uint32 n = numBytes / sizeof(T);
      // The second argument makes the n items exist instead of merely reserving room, so that the
      // loop below can write straight into them.
      if (this->_data.EnsureSize(n, true).IsError()) return B_OUT_OF_MEMORY;
      // The items can lie in two contiguous stretches of the storage, so both are filled in turn;
      // an empty stretch, as with n = 0, ends the work.
      for (uint32 run = 0; run < 2; run++)
      {
         uint32 runLength = 0;
         T* items = this->_data.GetArrayPointer(run, runLength);
         if (runLength == 0) break;
         // Bytes are turned into bool one at a time because a bool may hold just true or false; a
         // payload byte of 2 copied raw would be an invalid value, while here it becomes true.
         if constexpr (std::is_same_v<T, bool>)
         {
            for (uint32 i = 0; i < runLength; i++) items[i] = (buffer[i] != 0);
         }
         else if constexpr (std::endian::native == std::endian::little)
            memcpy(static_cast<void*>(items), buffer, runLength * sizeof(T));
         else
            for (uint32 i = 0; i < runLength; i++) items[i] = LoadLittleEndian<T>(buffer + (i * sizeof(T)));
         // The second stretch goes on where the first one stopped: five int32 values split as 3
         // and 2 take 12 bytes, then 8.
         buffer += runLength * sizeof(T);
      }
      return B_NO_ERROR;
   }
}

// Formats each value into one stack buffer whose opening bracket stays in place between rounds.
// Types without a branch of their own pass through int, so an int8 of 65 shows as 65 and not as a
// letter.
template <typename T, uint32 TC>
void PrimitiveTypeDataArray<T, TC>::AddToString(String& s, uint32 /*maxRecurseLevel*/, int32 indentLevel) const
{
   char buf[128];
   buf[0] = '[';
   for (uint32 i = 0; i < this->GetNumItems(); i++)
   {
      const T& v = ItemAt(i);
      int len;
      if constexpr (std::is_same_v<T, int64>)
         len = snprintf(buf + 1, sizeof(buf) - 2, "%lli", static_cast<long long>(v));
      else if constexpr (std::is_floating_point_v<T>)
         len = snprintf(buf + 1, sizeof(buf) - 2, "%f", static_cast<double>(v));
      else if constexpr (std::is_pointer_v<T>)
         len = snprintf(buf + 1, sizeof(buf) - 2, "%p", v);
      else
         len = snprintf(buf + 1, sizeof(buf) - 2, "%i", static_cast<int>(v));
      // snprintf() returns the length the full text would have had, or a negative value on error.
      // A double of 1e200 needs 208 characters, but 125 fit; the clamp puts the bracket at index
      // 126 and the NUL at 127, the last byte of the buffer.
      len = std::clamp(len, 0, static_cast<int>(sizeof(buf)) - 3);
      buf[1 + len] = ']';
      buf[2 + len] = '\0';
      AddSingleItemToString(indentLevel, i, buf, s);
   }
}

// The member bodies above are templates defined in a source file, so other sources can link just
// against the types instantiated here; a new number type needs its line here as well as a case in
// CreateDataArray().
template class PrimitiveTypeDataArray<bool, B_BOOL_TYPE>;
template class PrimitiveTypeDataArray<int8, B_INT8_TYPE>;
template class PrimitiveTypeDataArray<int16, B_INT16_TYPE>;
template class PrimitiveTypeDataArray<int32, B_INT32_TYPE>;
template class PrimitiveTypeDataArray<int64, B_INT64_TYPE>;
template class PrimitiveTypeDataArray<float, B_FLOAT_TYPE>;
template class PrimitiveTypeDataArray<double, B_DOUBLE_TYPE>;
template class PrimitiveTypeDataArray<const void*, B_POINTER_TYPE>;

// ---- points and rects ----

template <typename T, uint32 FlatSize, uint32 TC>
status_t FixedSizeFlatObjectArray<T, FlatSize, TC>::Unflatten(const uint8* buffer, uint32 numBytes)
{
   this->Clear(false);
   // For points of 8 bytes a payload of 24 gives three items; for rects of 16 it leaves 8 over and
   // is refused.
   if ((numBytes % FlatSize) != 0)
   {
      LogTime(LOG_LEVEL_DEBUG, "FixedSizeDataArray %p:  Unexpected numBytes %u/%u\n", this, numBytes, FlatSize);
      return B_BAD_ARGUMENT;
   }
   const uint32 n = numBytes / FlatSize;
   (void)this->_data.EnsureSize(n); // a failure shows up below, item by item
   for (uint32 i = 0; i < n; i++)
   {
      T item;
      if constexpr (TC == B_POINT_TYPE)
         item = ReadPoint(buffer + (i * FlatSize));
      else
         item = ReadRect(buffer + (i * FlatSize));
      // Items are appended one by one, so running out of memory at item i leaves the i items
      // before it in the array.
      if (this->_data.AddTailAndGet(item) == nullptr)
      {
         LogTime(LOG_LEVEL_DEBUG, "FixedSizeDataArray %p:  Error unflattened item %u/%u [%s]\n", this, i, n,
                 B_OUT_OF_MEMORY());
         return B_OUT_OF_MEMORY;
      }
   }
   return B_NO_ERROR;
}

template <typename T, uint32 FlatSize, uint32 TC>
void FixedSizeFlatObjectArray<T, FlatSize, TC>::AddToString(String& s, uint32 /*maxRecurseLevel*/,
                                                            int32 indentLevel) const
{
   for (uint32 i = 0; i < this->GetNumItems(); i++)
   {
      String line;
      if constexpr (TC == B_POINT_TYPE)
         AppendPointText(line, ItemAt(i));
      else
         AppendRectText(line, ItemAt(i));
      AddSingleItemToString(indentLevel, i, line.Cstr(), s);
   }
}

// The middle argument is the flat size that Unflatten() uses as its stride, so it has to equal the
// number of bytes ReadPoint() or ReadRect() takes in.
template class FixedSizeFlatObjectArray<Point, 8, B_POINT_TYPE>;
template class FixedSizeFlatObjectArray<Rect, 16, B_RECT_TYPE>;

// ---- strings ----

uint32 StringDataArray::FlattenedSize() const
{
   // Has to agree byte for byte with FlattenItems(): a count word, then for each string a size
   // word, its characters and a NUL. The strings "ab" and "" take 4 + 7 + 5 = 16 bytes.
   uint32 sum = sizeof(uint32);
   for (uint32 i = 0; i < GetNumItems(); i++) sum += sizeof(uint32) + ItemAt(i).Length() + 1;
   return sum;
}

// The count word holds the number of items really written, not the number held, so output cut
// short still reads back: five strings with maxItems 2 are written as a count of 2 and two
// strings.
uint8* StringDataArray::FlattenItems(uint8* p, uint32 maxItems) const
{
   const uint32 n = std::min(maxItems, GetNumItems());
   p = WriteWord(p, n);
   for (uint32 i = 0; i < n; i++) p = WriteStringItem(p, ItemAt(i));
   return p;
}

status_t StringDataArray::Unflatten(const uint8* buffer, uint32 numBytes)
{
   Clear(false);
   if (numBytes < sizeof(uint32))
   {
      LogTime(LOG_LEVEL_DEBUG,
              "VariableSizeFlatObjectArray %p:  Read of numElements failed (inputBufferBytes=%u) ret=[%s]\n", this,
              numBytes, B_BAD_ARGUMENT());
      return B_BAD_ARGUMENT;
   }
   const uint32 count = ReadWord(buffer);
   uint32 offset = sizeof(uint32);

   // Every string takes at least five bytes (its length word and its NUL), so the rest of the
   // payload bounds how many can really follow, whatever count was stated.
   if (_data.EnsureSize(std::min(count, (numBytes - offset) / 5)).IsError()) return B_OUT_OF_MEMORY;

   for (uint32 i = 0; i < count; i++)
   {
      // offset never passes numBytes, so the difference cannot wrap below zero.
      if (numBytes - offset < sizeof(uint32))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "VariableSizeFlatObjectArray %p:  Read of element size failed (inputBufferBytes=%u, i=%u/%u) "
                 "ret=[%s]\n",
                 this, numBytes, i, count, B_BAD_ARGUMENT());
         return B_BAD_ARGUMENT;
      }
      const uint32 elementSize = ReadWord(buffer + offset);
      offset += sizeof(uint32);
      // The size includes the NUL, so even an empty string is written with size 1, and zero cannot
      // come from FlattenItems().
      if (elementSize == 0)
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "VariableSizeFlatObjectArray %p:  Element size was zero! (inputBufferBytes=%u, i=%u/%u)\n", this,
                 numBytes, i, count);
         return B_BAD_DATA;
      }
      // Comparing with the bytes left, instead of adding to offset first, keeps a huge size such
      // as 0xFFFFFFF0 from wrapping around and passing the test.
      if (elementSize > numBytes - offset)
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "VariableSizeFlatObjectArray %p:  Element size was too large! (inputBufferBytes=%u, i=%u/%u, "
                 "readOffset=%u, elementSize=%u)\n",
                 this, numBytes, i, count, offset, elementSize);
         return B_BAD_DATA;
      }
      // The string is filled in its final place, which spares a copy; if SetCstr() fails, the new
      // item stays at the tail.
      String* s = _data.AddTailAndGet(String());
      if (s == nullptr) return B_OUT_OF_MEMORY;
      const status_t ret = s->SetCstr(reinterpret_cast<const char*>(buffer + offset), elementSize);
      if (ret.IsError())
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "VariableSizeFlatObjectArray %p:  Error unflattening element! (inputBufferBytes=%u, i=%u/%u, "
                 "readOffset=%u, elementSize=%u) ret=[%s]\n",
                 this, numBytes, i, count, offset, elementSize, ret());
         return ret;
      }
      // The step follows the stated size, not the length of the stored string, so the next size
      // word is found whatever the characters were.
      offset += elementSize;
   }
   return B_NO_ERROR;
}

uint32 StringDataArray::CalculateChecksum(bool /*countNonFlattenableFields*/) const
{
   const uint32 n = GetNumItems();
   uint32 sum = B_STRING_TYPE + n;
   // Weighting by position makes the order count: item checksums 5 and 7 add 5 + 14 = 19, but
   // swapped they add 7 + 10 = 17.
   for (uint32 i = 0; i < n; i++) sum += (i + 1) * StringChecksum(ItemAt(i));
   return sum;
}

void StringDataArray::AddToString(String& s, uint32 /*maxRecurseLevel*/, int32 indentLevel) const
{
   for (uint32 i = 0; i < GetNumItems(); i++)
   {
      AppendIndent(s, indentLevel);
      AppendFormat(s, "    %u. [", i);
      s += ItemAt(i);
      s += "]\n";
   }
}

bool StringDataArray::AreContentsEqual(const AbstractDataArray* rhs) const
{
   // An array of another class is unequal. The loop runs to this array's count and reads the same
   // indexes of the other, hence the need for equal counts.
   const StringDataArray* r = dynamic_cast<const StringDataArray*>(rhs);
   if (r == nullptr) return false;
   for (uint32 i = 0; i < GetNumItems(); i++)
      if (!StringsEqual(ItemAt(i), r->ItemAt(i))) return false;
   return true;
}

// ---- raw items ----

uint32 ByteBufferDataArray::FlattenedSize() const
{
   uint32 sum = sizeof(uint32);
   for (uint32 i = 0; i < GetNumItems(); i++) sum += sizeof(uint32) + GetItemSize(i);
   return sum;
}

// Each item is its size word followed by its own flat bytes. A null item is written as size 0,
// exactly like an empty one, so the difference is lost: Unflatten() never adds a null reference.
uint8* ByteBufferDataArray::FlattenItems(uint8* p, uint32 maxItems) const
{
   const uint32 n = std::min(maxItems, GetNumItems());
   p = WriteWord(p, n);
   for (uint32 i = 0; i < n; i++)
   {
      const FlatCountable* fc = ItemAt(i)();
      const uint32 itemSize = fc ? fc->FlattenedSize() : 0;
      p = WriteWord(p, itemSize);
      if (fc) fc->Flatten(p);
      p += itemSize;
   }
   return p;
}

status_t ByteBufferDataArray::Unflatten(const uint8* buffer, uint32 numBytes)
{
   Clear(false);
   if (numBytes < sizeof(uint32))
   {
      LogTime(LOG_LEVEL_DEBUG, "ByteBufferDataArray %p:  Error reading numItems (numBytes=%u) [%s]\n", this, numBytes,
              B_BAD_ARGUMENT());
      return B_BAD_ARGUMENT;
   }
   const uint32 count = ReadWord(buffer);
   uint32 offset = sizeof(uint32);

   // Every item takes at least the four bytes of its size, so the rest of the payload bounds how many can really
   // follow; room for them is made at once rather than by doubling (which would ask for up to twice as much).
   if (_data.EnsureSize(std::min(count, (numBytes - offset) / 4)).IsError()) return B_OUT_OF_MEMORY;

   for (uint32 i = 0; i < count; i++)
   {
      if (numBytes - offset < sizeof(uint32))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "ByteBufferDataArray %p:  Error reading item size (i=%u/%u, readOffset=%u, numBytes=%u) ret=[%s]\n",
                 this, i, count, offset, numBytes, B_BAD_ARGUMENT());
         return B_BAD_ARGUMENT;
      }
      const uint32 readFs = ReadWord(buffer + offset);
      offset += sizeof(uint32);
      // An item may be empty, so zero is accepted here, unlike for strings; just a size beyond the
      // bytes left is refused.
      if (readFs > numBytes - offset)
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "ByteBufferDataArray %p:  Item size too large (i=%u/%u, readOffset=%u, numBytes=%u, readFs=%u)\n",
                 this, i, count, offset, numBytes, readFs);
         return B_BAD_DATA;
      }
      Ref<FlatCountable> item = GetByteBufferFromPool(readFs, buffer + offset);
      if (item() == nullptr) return B_OUT_OF_MEMORY;
      // The array's items are references, so the address and size passed are those of the
      // reference, not of the bytes it refers to.
      const status_t ret = AddDataItem(&item, sizeof(item));
      if (ret.IsError()) return ret;
      offset += readFs;
   }
   return B_NO_ERROR;
}

// Just byte buffers are hashed. A null item, or an object of another class, counts as 0, though it
// still adds to the item count in CalculateChecksum().
uint32 ByteBufferDataArray::ItemChecksum(const FlatCountable* item)
{
   const ByteBuffer* bb = dynamic_cast<const ByteBuffer*>(item);
   return bb ? CalculateHashCode(bb->GetBuffer(), bb->GetNumBytes(), 0) : 0;
}

uint32 ByteBufferDataArray::CalculateChecksum(bool /*countNonFlattenableFields*/) const
{
   const uint32 n = GetNumItems();
   // The type code is the one the array was given, since this class serves many codes; equal bytes
   // under different codes therefore start from different sums.
   uint32 sum = _typeCode + n;
   for (uint32 i = 0; i < n; i++) sum += (i + 1) * ItemChecksum(ItemAt(i)());
   return sum;
}

// Shows an item's size and at most its first ten bytes in hex. A byte buffer is read in place,
// while another kind of object is first flattened into temporary storage, which lives until the
// line has been written.
void ByteBufferDataArray::AddItemDescriptionToString(int32 indentLevel, uint32 index, const FlatCountable* item,
                                                     String& s)
{
   AppendIndent(s, indentLevel);
   AppendFormat(s, "    %u. ", index);

   const uint8* bytes = nullptr;
   uint32 numBytes = 0;
   std::unique_ptr<uint8[]> temp;
   if (const ByteBuffer* bb = dynamic_cast<const ByteBuffer*>(item))
   {
      bytes = bb->GetBuffer();
      numBytes = bb->GetNumBytes();
      // A buffer with a size but no bytes cannot be shown, so it is treated as null from here on;
      // that keeps the loop below from reading through a null pointer.
      if ((bytes == nullptr) && (numBytes > 0)) item = nullptr;
   }
   else if (item)
   {
      numBytes = item->FlattenedSize();
      temp.reset(newnothrow uint8[numBytes > 0 ? numBytes : 1]);
      if (temp)
      {
         item->Flatten(temp.get());
         bytes = temp.get();
      }
      else
         item = nullptr;
   }

   // item also serves as the mark of failure: it is null when none was given, when the buffer had
   // no bytes, or when the temporary storage could not be had.
   if (item == nullptr)
      s += "[NULL]";
   else
   {
      AppendFormat(s, "[flattenedSize=%u] ", numBytes);
      if (numBytes > 0)
      {
         s += "[";
         const uint32 numToShow = std::min(numBytes, static_cast<uint32>(10));
         for (uint32 i = 0; i < numToShow; i++) AppendFormat(s, (i + 1 < numToShow) ? "%02x " : "%02x", bytes[i]);
         s += "]";
      }
   }
   s += "\n";
}

void ByteBufferDataArray::AddToString(String& s, uint32 /*maxRecurseLevel*/, int32 indentLevel) const
{
   for (uint32 i = 0; i < GetNumItems(); i++) AddItemDescriptionToString(indentLevel, i, ItemAt(i)(), s);
}

// The same object, or null on both sides, is equal at once. Otherwise both must be byte buffers
// with the same bytes; two distinct objects of another class are unequal, whatever they hold.
bool ByteBufferDataArray::ItemsAreEqual(const FlatCountable* a, const FlatCountable* b)
{
   if (a == b) return true;
   const ByteBuffer* ba = dynamic_cast<const ByteBuffer*>(a);
   const ByteBuffer* bb = dynamic_cast<const ByteBuffer*>(b);
   // The size test comes before memcmp(), which must not be given null pointers even for a length
   // of zero.
   return (ba) && (bb) && (ba->GetNumBytes() == bb->GetNumBytes()) &&
          ((ba->GetNumBytes() == 0) || (memcmp(ba->GetBuffer(), bb->GetBuffer(), ba->GetNumBytes()) == 0));
}

// Compares the items alone; the type codes of the two arrays are not looked at here.
bool ByteBufferDataArray::AreContentsEqual(const AbstractDataArray* rhs) const
{
   const ByteBufferDataArray* r = dynamic_cast<const ByteBufferDataArray*>(rhs);
   if (r == nullptr) return false;
   for (uint32 i = 0; i < GetNumItems(); i++)
      if (!ItemsAreEqual(ItemAt(i)(), r->ItemAt(i)())) return false;
   return true;
}

status_t ByteBufferDataArray::CopyArrayTo(ByteBufferDataArray& target) const
{
   // The items do not carry the type code, so it has to be copied separately, or the target would
   // yield another checksum.
   target._typeCode = _typeCode;
   return CopyItemsTo(target);
}

// ---- nested messages ----

uint32 MessageDataArray::GetItemSize(uint32 index) const
{
   const Message* msg = ItemAt(index)();
   return msg ? msg->FlattenedSize() : 0;
}

Ref<RefCountable> MessageDataArray::GetItemAtAsRefCountableRef(uint32 index) const
{
   return ItemAt(index);
}

uint32 MessageDataArray::FlattenedSize() const
{
   // There is no count word to add: an empty array takes 0 bytes, and a null message just the 4 of
   // its size word.
   uint32 sum = 0;
   for (uint32 i = 0; i < GetNumItems(); i++) sum += sizeof(uint32) + GetItemSize(i);
   return sum;
}

uint8* MessageDataArray::FlattenItems(uint8* p, uint32 maxItems) const
{
   const uint32 n = std::min(maxItems, GetNumItems());
   for (uint32 i = 0; i < n; i++)
   {
      const Message* msg = ItemAt(i)();
      // The size word is skipped and filled in once FlattenAux() has returned the end of the
      // message, so the size need not be worked out beforehand. A message of 30 bytes moves p on
      // by 34, and 34 - 4 gives the 30 to write; a null message gives 0.
      uint8* sizeLoc = p;
      p += sizeof(uint32);
      if (msg) p = msg->FlattenAux(p);
      (void)WriteWord(sizeLoc, static_cast<uint32>(p - (sizeLoc + sizeof(uint32))));
   }
   return p;
}

status_t MessageDataArray::Unflatten(const uint8* buffer, uint32 numBytes)
{
   Clear(false);
   uint32 offset = 0;
   // With no count in the layout, items are read until the payload is used up; an empty payload is
   // a valid array of no messages.
   while (offset < numBytes)
   {
      if (numBytes - offset < sizeof(uint32))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "MessageDataArray %p:  Read of sub-message size failed (readOffset=%u, numBytes=%u) ret=[%s]\n", this,
                 offset, numBytes, B_BAD_ARGUMENT());
         return B_BAD_ARGUMENT;
      }
      const uint32 readFs = ReadWord(buffer + offset);
      offset += sizeof(uint32);
      if (readFs > numBytes - offset)
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "MessageDataArray %p:  Sub-message size too large (readOffset=%u, numBytes=%u, readFs=%u)\n", this,
                 offset, numBytes, readFs);
         return B_BAD_DATA;
      }
      MessageRef msg = GetMessageFromPool();
      if (msg() == nullptr) return B_OUT_OF_MEMORY; // the pool has reported it
      // The message is given exactly its own bytes, and its fields may hold further messages, so
      // this call can lead back into this method. The message joins the array after it has been
      // read in full, so a broken one is never added.
      const status_t ret = msg()->Unflatten(buffer + offset, readFs);
      if (ret.IsError())
      {
         LogTime(
             LOG_LEVEL_DEBUG,
             "MessageDataArray %p:  Sub-message unflatten failed (readOffset=%u, numBytes=%u, readFs=%u) ret=[%s]\n",
             this, offset, numBytes, readFs, ret());
         return ret;
      }
      const status_t addRet = AddDataItem(&msg, sizeof(msg));
      if (addRet.IsError()) return addRet;
      offset += readFs;
   }
   return B_NO_ERROR;
}

uint32 MessageDataArray::CalculateChecksum(bool countNonFlattenableFields) const
{
   const uint32 n = GetNumItems();
   uint32 sum = B_MESSAGE_TYPE + n;
   for (uint32 i = 0; i < n; i++)
   {
      const Message* msg = ItemAt(i)();
      // A null message adds nothing itself but still counts in n and keeps its position, so the
      // weights of the messages after it do not shift.
      if (msg) sum += (i + 1) * msg->CalculateChecksum(countNonFlattenableFields);
   }
   return sum;
}

void MessageDataArray::AddItemDescriptionToString(int32 indentLevel, uint32 index, const Message* msg, String& s,
                                                  uint32 maxRecurseLevel)
{
   AppendIndent(s, indentLevel);
   AppendFormat(s, "    %u. ", index);
   if (msg == nullptr)
   {
      s += "[NULL]\n";
      return;
   }
   char whatText[5];
   TypeCodeToText(msg->what, whatText);
   AppendFormat(s, "[what='%s' (%i/0x%x), flattenedSize=%u, numFields=%u]\n", whatText, static_cast<int32>(msg->what),
                msg->what, msg->FlattenedSize(), msg->GetNumNames());
   // Each level of nesting uses up one from maxRecurseLevel; at 0 just the summary line above is
   // written, which bounds the depth of the output.
   if (maxRecurseLevel > 0) msg->AddToString(s, maxRecurseLevel - 1, indentLevel + 3);
}

void MessageDataArray::AddToString(String& s, uint32 maxRecurseLevel, int32 indentLevel) const
{
   for (uint32 i = 0; i < GetNumItems(); i++)
      AddItemDescriptionToString(indentLevel, i, ItemAt(i)(), s, maxRecurseLevel);
}

bool MessageDataArray::AreContentsEqual(const AbstractDataArray* rhs) const
{
   const MessageDataArray* r = dynamic_cast<const MessageDataArray*>(rhs);
   if (r == nullptr) return false;
   for (uint32 i = 0; i < GetNumItems(); i++)
   {
      const Message* a = ItemAt(i)();
      const Message* b = r->ItemAt(i)();
      // Identical references, two nulls included, match without a deep comparison; the null tests
      // must come before the dereference, as one side alone may be null.
      if ((a != b) && ((a == nullptr) || (b == nullptr) || (*a != *b))) return false;
   }
   return true;
}

// ---- tags ----

void TagDataArray::AddToString(String& s, uint32 /*maxRecurseLevel*/, int32 indentLevel) const
{
   char buf[64];
   for (uint32 i = 0; i < GetNumItems(); i++)
   {
      snprintf(buf, sizeof(buf), "%p", static_cast<const void*>(ItemAt(i)()));
      AddSingleItemToString(indentLevel, i, buf, s);
   }
}

bool TagDataArray::AreContentsEqual(const AbstractDataArray* rhs) const
{
   const TagDataArray* r = dynamic_cast<const TagDataArray*>(rhs);
   if (r == nullptr) return false;
   for (uint32 i = 0; i < GetNumItems(); i++)
      if (ItemAt(i)() != r->ItemAt(i)()) return false;
   return true;
}

// ---- the factory ----

Ref<AbstractDataArray> CreateDataArray(uint32 typeCode)
{
   // Each case must name the array class instantiated or written for that same code, as the code
   // decides how the payload bytes are read.
   switch (typeCode)
   {
   case B_BOOL_TYPE:
      return ObtainDataArray<BoolDataArray>();
   case B_DOUBLE_TYPE:
      return ObtainDataArray<DoubleDataArray>();
   case B_FLOAT_TYPE:
      return ObtainDataArray<FloatDataArray>();
   case B_INT64_TYPE:
      return ObtainDataArray<Int64DataArray>();
   case B_INT32_TYPE:
      return ObtainDataArray<Int32DataArray>();
   case B_INT16_TYPE:
      return ObtainDataArray<Int16DataArray>();
   case B_INT8_TYPE:
      return ObtainDataArray<Int8DataArray>();
   case B_MESSAGE_TYPE:
      return ObtainDataArray<MessageDataArray>();
   case B_POINTER_TYPE:
      return ObtainDataArray<PointerDataArray>();
   case B_POINT_TYPE:
      return ObtainDataArray<PointDataArray>();
   case B_RECT_TYPE:
      return ObtainDataArray<RectDataArray>();
   case B_STRING_TYPE:
      return ObtainDataArray<StringDataArray>();
   case B_TAG_TYPE:
      return ObtainDataArray<TagDataArray>();
   default:
   {
      // Codes without a class of their own are kept as uninterpreted bytes. The array has to be
      // told its code, which its checksum uses; without memory the reference is null and is
      // returned as it is.
      Ref<ByteBufferDataArray> ret = ObtainDataArray<ByteBufferDataArray>();
      if (ret()) ret()->SetTypeCode(typeCode);
      return ret;
   }
   }
}

} // namespace corvid_message_imp
} // namespace corvid
