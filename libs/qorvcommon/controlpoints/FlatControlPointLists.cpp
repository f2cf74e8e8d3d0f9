#include "qorvcommon/controlpoints/FlatControlPointLists.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ByteBuffer.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

using namespace corvid;

namespace qorvcommon
{

status_t FlattenControlPointAddressesToBuffer(const IControlPointAddressSet& set, uint8* buffer)
{
   ControlPointAddressSetIterator iter;
   const status_t ret = set.GetIterator(iter);
   if (ret.IsError()) return ret;

   const uint32 count = set.GetSize();
   StoreLittleEndian(buffer, count);
   uint8* p = buffer + 4;
   for (uint32 i = 0; i < count; i++)
   {
      const ControlPointAddress* a = iter.GetNextAddress();
      if (a == nullptr) return B_LOGIC_ERROR; // the set's size was stale
      a->Flatten(p);
      p += ControlPointAddress::FlattenedSize();
   }
   return B_NO_ERROR;
}

status_t UnflattenControlPointAddressesFromBuffer(Queue<ControlPointAddress>& queue, const uint8* buffer,
                                                  uint32 numBytes)
{
   if (numBytes < 4) return B_NO_ERROR;
   const uint32 count = LoadLittleEndian<uint32>(buffer);
   if (numBytes - 4 < static_cast<uint64>(count) * ControlPointAddress::FlattenedSize()) return B_BAD_DATA;

   const uint32 oldCount = queue.GetNumItems();
   const status_t ret = queue.EnsureSize(oldCount + count, true);
   if (ret.IsError()) return ret;
   const uint8* p = buffer + 4;
   for (uint32 i = 0; i < count; i++)
   {
      (void)queue[oldCount + i].Unflatten(p, ControlPointAddress::FlattenedSize());
      p += ControlPointAddress::FlattenedSize();
   }
   return B_NO_ERROR;
}

status_t AddControlPointAddressesToMessage(const IControlPointAddressSet& set, Message& message)
{
   // Checked before the buffer is sized: 16 bytes per address of a too-large set would not fit 32 bits.
   const status_t sizeCheck = set.CheckIterableSize();
   if (sizeCheck.IsError()) return sizeCheck;
   ByteBufferRef buf = GetByteBufferFromPool(4 + ControlPointAddress::FlattenedSize() * set.GetSize());
   if (buf() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   const status_t ret = FlattenControlPointAddressesToBuffer(set, buf()->GetBuffer());
   if (ret.IsError()) return ret;
   return message.AddFlat(ADDRESS_LIST_FIELD, Ref<FlatCountable>(buf));
}

status_t GetControlPointAddressesFromMessage(Queue<ControlPointAddress>& queue, const Message& message)
{
   for (uint32 i = 0;; i++)
   {
      const void* data = nullptr;
      uint32 numBytes = 0;
      if (message.FindData(ADDRESS_LIST_FIELD, B_RAW_TYPE, i, &data, &numBytes).IsError()) return B_NO_ERROR;
      const status_t ret = UnflattenControlPointAddressesFromBuffer(queue, static_cast<const uint8*>(data), numBytes);
      if (ret.IsError()) return ret;
   }
}

namespace
{

// The one walk behind both the size and the writer, so that the two always agree. With a null buffer it only
// counts. Returns the bytes (that would be) written.
uint64 WalkValueList(const IControlPointValueSet& set, uint8* buffer)
{
   uint32 count = 0;
   ControlPointValueSetIterator iter;
   if ((set.GetNumValues(count).IsError()) || (set.GetIterator(iter).IsError())) count = 0;

   ControlPointValue previous;
   previous.SetContextInfo(GetInvalidValueContextInfo());
   uint64 pos = 4;
   uint64 openRepeatPos = 0;
   uint8 openRepeat = 0; // 0: no repeat byte open
   uint32 written = 0;
   for (; written < count; written++)
   {
      const ControlPointValue* v = iter.GetNextValue();
      if (v == nullptr) break;
      const bool repeats = (written > 0) && (v->GetContextInfo() == previous.GetContextInfo()) && (*v == previous);
      if (!repeats)
      {
         if (buffer) v->Flatten(buffer + pos);
         pos += v->FlattenedSize();
         openRepeat = 0;
      }
      else if ((openRepeat != 0) && (openRepeat < 0xFF))
      {
         openRepeat++;
         if (buffer) buffer[openRepeatPos] = openRepeat;
      }
      else
      {
         openRepeat = VALUE_LIST_REPEAT_FLAG;
         openRepeatPos = pos;
         if (buffer) buffer[pos] = openRepeat;
         pos++;
      }
      previous = *v;
   }
   if (buffer) StoreLittleEndian(buffer, written); // the values actually written, should the iterator end early
   return pos;
}

} // namespace

uint32 GetFlattenedControlPointValuesSize(const IControlPointValueSet& set)
{
   const uint64 size = WalkValueList(set, nullptr);
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

uint32 FlattenControlPointValuesToBuffer(const IControlPointValueSet& set, uint8* buffer)
{
   return static_cast<uint32>(WalkValueList(set, buffer));
}

status_t UnflattenControlPointValuesFromBuffer(Queue<ControlPointValue>& queue, const uint8* buffer, uint32 numBytes)
{
   if (numBytes < 4) return B_NO_ERROR;
   const uint32 count = LoadLittleEndian<uint32>(buffer);
   const uint32 oldCount = queue.GetNumItems();
   // Each byte left stands for at most 128 values (a repeat byte), so a larger count cannot be honest; refusing it
   // here keeps a short input from asking for an arbitrary amount of memory.
   if (static_cast<uint64>(count) > static_cast<uint64>(numBytes - 4) * MAX_REPEATS_PER_BYTE) return B_BAD_DATA;
   // Repeat bytes still let 16 MB stand for 2^31 values: no list read from outside may exceed what a walk takes.
   if (count > MAX_ITERABLE_VALUE_SET_SIZE) return B_BAD_DATA;
   if (static_cast<uint64>(oldCount) + count > 0xFFFFFFFFull) return B_BAD_DATA;
   const uint32 endIndex = oldCount + count;
   const status_t grown = queue.EnsureSize(endIndex, true);
   if (grown.IsError()) return grown;
   for (uint32 i = oldCount; i < endIndex; i++) queue[i] = GetDefaultObjectForType<ControlPointValue>();

   const uint8* p = buffer + 4;
   const uint8* end = buffer + numBytes;
   uint32 j = oldCount;
   const ControlPointValue* last = nullptr;
   while (p < end)
   {
      if ((*p & VALUE_LIST_REPEAT_FLAG) != 0)
      {
         const uint32 r = (*p & 0x7F) + 1u;
         if ((last == nullptr) || (r > endIndex - j)) return B_BAD_DATA;
         const ControlPointValue copy = *last; // the queue's items do not move, but keep the source apart anyway
         for (uint32 k = 0; k < r; k++) queue[j + k] = copy;
         j += r;
         last = &queue[j - 1];
         p++;
      }
      else
      {
         if (j == endIndex) return B_BAD_DATA;
         uint32 consumed = 0;
         const status_t ret = queue[j].Unflatten(p, static_cast<uint32>(end - p), &consumed);
         if (ret.IsError()) return ret;
         p += consumed;
         last = &queue[j];
         j++;
      }
   }
   return (j == endIndex) ? B_NO_ERROR : B_BAD_DATA;
}

} // namespace qorvcommon
