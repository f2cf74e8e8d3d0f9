// The flat form of messages and fields: sizing, writing and the bounds-checked reader.
#include <algorithm>

#include "corvid/message/Message.h"
#include "corvid/message/MessageReadBudget.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

using corvid_message_imp::MessageField;
using corvid_message_imp::ReadWord;
using corvid_message_imp::WriteWord;

namespace
{

/** Nesting level of the message being read on this thread: 0 while no read is running. */
thread_local uint32 _unflattenDepth = 0;

/** Record overhead beside the name's characters: name length, NUL, type code, payload length. */
constexpr uint32 RECORD_OVERHEAD = 13;

} // namespace

namespace corvid_message_imp
{

// ---- one field's payload ----

uint32 MessageField::SingleFlattenedSize() const
{
   // The slot is a union, so reading a member is valid only in the inline state. Empty and array
   // fields are handled by FlattenedSize() before it gets here.
   CORVID_ASSERT(_state == FIELD_STATE_INLINE, "SingleFlattenedSize() called on empty field");
   const uint32 fixed = GetFixedFlatItemSize(_typeCode);
   if (fixed > 0) return fixed;
   switch (_typeCode)
   {
   case B_STRING_TYPE:
      // Count word, size word, the characters and their NUL: "abc" takes 4 + 4 + 3 + 1 = 12 bytes.
      // SingleFlatten() has to write exactly what is counted here.
      return 2 * sizeof(uint32) + _u._string.Length() + 1;
   case B_MESSAGE_TYPE:
      return sizeof(uint32) + _u._message()->FlattenedSize();
   case B_TAG_TYPE:
      return 0; // never flattened
   default:
      // A null object still counts as one item of zero bytes, so its payload is the two header
      // words, 8 bytes.
      return 2 * sizeof(uint32) + (_u._flat() ? _u._flat()->FlattenedSize() : 0);
   }
}

// Writes the inline value's payload at p and returns the address after it. There is no bounds
// argument, so the caller must have reserved SingleFlattenedSize() bytes. The layout depends on
// the type code: bare bytes for fixed sizes, a size word for a message, a count and a size for the
// rest.
uint8* MessageField::SingleFlatten(uint8* p) const
{
   CORVID_ASSERT(_state == FIELD_STATE_INLINE, "SingleFlatten() called on empty field");
   switch (_typeCode)
   {
   case B_STRING_TYPE:
      return WriteStringItem(WriteWord(p, 1), _u._string);
   case B_MESSAGE_TYPE:
   {
      // The nested message's size is not computed beforehand: its slot is skipped, the body
      // written behind it, and the slot then filled from the distance p has moved. This saves a
      // second walk through the nested tree.
      uint8* sizeLoc = p;
      p = _u._message()->FlattenAux(p + sizeof(uint32));
      (void)WriteWord(sizeLoc, static_cast<uint32>(p - (sizeLoc + sizeof(uint32))));
      return p;
   }
   case B_TAG_TYPE:
      return p; // never flattened
   default:
      break;
   }
   if (GetFixedFlatItemSize(_typeCode) > 0) return WriteFixedItem(_typeCode, GetInlineItemPointer(), p); // 'PNTR': none

   const FlatCountable* fc = _u._flat();
   // The size is asked for once and used both for the header and for the returned address, so the
   // two cannot disagree.
   const uint32 itemSize = fc ? fc->FlattenedSize() : 0;
   p = WriteWord(WriteWord(p, 1), itemSize);
   if (fc) fc->Flatten(p);
   return p + itemSize;
}

/** Codes whose payload starts with an item count. */
static bool PayloadHasCount(uint32 tc)
{
   // Fixed-size values are counted by dividing the payload length, and messages follow one another
   // with a size word each. Neither needs a count in front.
   return (GetFixedFlatItemSize(tc) == 0) && (tc != B_MESSAGE_TYPE);
}

// Must match FlattenPayload() state by state, since the sum made from it is what a caller sizes
// the output buffer by.
uint32 MessageField::FlattenedSize() const
{
   switch (_state)
   {
   case FIELD_STATE_ARRAY:
      return _u._array()->FlattenedSize();
   case FIELD_STATE_INLINE:
      return SingleFlattenedSize();
   default:
      return PayloadHasCount(_typeCode) ? sizeof(uint32) : 0; // as an empty array writes it
   }
}

uint8* MessageField::FlattenPayload(uint8* p) const
{
   switch (_state)
   {
   case FIELD_STATE_ARRAY:
      return _u._array()->FlattenItems(p, 0xFFFFFFFF);
   case FIELD_STATE_INLINE:
      return SingleFlatten(p);
   default:
      // An empty field of a counted code still writes a zero count, so that its record reads back
      // as no items rather than as a payload too short for its header.
      return PayloadHasCount(_typeCode) ? WriteWord(p, 0) : p;
   }
}

// Unflatten() uses the result to choose between the inline form (exactly 1) and an array (anything
// else). For strings and raw data it is the count stated in the buffer, not yet checked against
// the length, so it must not size an allocation by itself.
uint32 MessageField::GetNumItemsInFlattenedBuffer(const uint8* buffer, uint32 numBytes) const
{
   const uint32 fixed = GetFixedFlatItemSize(_typeCode);
   if (fixed > 0) return numBytes / fixed;
   if (numBytes < sizeof(uint32)) return 0;
   const uint32 first = ReadWord(buffer);
   if (_typeCode != B_MESSAGE_TYPE) return first;
   // Message payloads hold no count, so the first size word is compared with what follows it. In a
   // payload of 40 bytes, 36 follow: a first size of 36 means one message, 12 means several, and
   // 50 cannot fit and gives 0. The length test above keeps the subtraction from wrapping.
   if (first > numBytes - sizeof(uint32)) return 0;
   return (first == numBytes - sizeof(uint32)) ? 1 : 2; // 2 stands for "several"
}

/** The header of a one-item 'CSTR' or raw payload: a count of 1, then the item's size, which must fill the rest. */
static status_t CheckSingleItemHeader(const uint8* buffer, uint32 numBytes)
{
   if (numBytes < sizeof(uint32)) return B_BAD_DATA;
   // The length test stands before the subtraction, so short-circuiting keeps numBytes - 8 from
   // wrapping and the second word from being read past the end. A raw item of 5 bytes passes with
   // numBytes 13 and the words 1 and 5.
   if ((ReadWord(buffer) != 1) || (numBytes < 2 * sizeof(uint32)) ||
       (ReadWord(buffer + sizeof(uint32)) != numBytes - 2 * sizeof(uint32)))
      return B_LOGIC_ERROR;
   return B_NO_ERROR;
}

// Reads a payload holding exactly one value into the inline slot. A status other than OK means
// that the payload was malformed, memory ran out or the type code has no flat form.
status_t MessageField::SingleUnflatten(const uint8* buffer, uint32 numBytes)
{
   // Fixed-size codes need their one value's bytes; Unflatten() has checked that, direct callers may not have.
   if (numBytes < GetFixedFlatItemSize(_typeCode)) return B_BAD_DATA;
   // Passes the decoded value with its in-memory size, which is what the item operations expect.
   // The type is deduced from the argument, so the casts and template arguments below decide which
   // size is passed.
   const auto set = [this](const auto& v) { return SingleSetValue(&v, sizeof(v)); };
   switch (_typeCode)
   {
   case B_BOOL_TYPE:
      return set(buffer[0] != 0);
   case B_INT8_TYPE:
      return set(static_cast<int8>(buffer[0]));
   case B_INT16_TYPE:
      return set(LoadLittleEndian<int16>(buffer));
   case B_INT32_TYPE:
      return set(LoadLittleEndian<int32>(buffer));
   case B_INT64_TYPE:
      return set(LoadLittleEndian<int64>(buffer));
   case B_FLOAT_TYPE:
      return set(LoadLittleEndian<float>(buffer));
   case B_DOUBLE_TYPE:
      return set(LoadLittleEndian<double>(buffer));
   case B_POINT_TYPE:
      return set(ReadPoint(buffer));
   case B_RECT_TYPE:
      return set(ReadRect(buffer));
   case B_STRING_TYPE:
   {
      status_t ret = CheckSingleItemHeader(buffer, numBytes);
      if (ret.IsError()) return ret;
      // Read straight into the inline string rather than into a temporary that would be copied again.
      ret = SingleSetValue(nullptr, sizeof(String));
      if (ret.IsOK())
         ret = _u._string.SetCstr(reinterpret_cast<const char*>(buffer + 2 * sizeof(uint32)),
                                  numBytes - 2 * sizeof(uint32));
      // The slot already holds a string at this point, so a failed copy has to be undone or the
      // field would count one item.
      if (ret.IsError()) Clear();
      return ret;
   }
   case B_MESSAGE_TYPE:
   {
      // The size word must cover the rest of the payload exactly. With 16 bytes, it has to be 12.
      if ((numBytes < sizeof(uint32)) || (ReadWord(buffer) != numBytes - sizeof(uint32))) return B_BAD_DATA;
      MessageRef msg = GetMessageFromPool();
      if (msg() == nullptr) return B_OUT_OF_MEMORY;
      // Recursion goes through Message::Unflatten() and not UnflattenAux(), because the former
      // keeps the nesting count that limits it.
      const status_t ret = msg()->Unflatten(buffer + sizeof(uint32), numBytes - sizeof(uint32));
      return ret.IsOK() ? SingleSetValue(&msg, sizeof(msg)) : ret; // the nested reader's own status
   }
   case B_TAG_TYPE:
   case B_POINTER_TYPE:
      return B_UNIMPLEMENTED;
   default:
   {
      const status_t ret = CheckSingleItemHeader(buffer, numBytes);
      if (ret.IsError()) return ret;
      // Whatever kind of object was flattened, it comes back as a byte buffer with the same bytes.
      // The reference is declared with the slot's type, so its address and size can go straight to
      // SingleSetValue().
      Ref<FlatCountable> buf = GetByteBufferFromPool(numBytes - 2 * sizeof(uint32), buffer + 2 * sizeof(uint32));
      if (buf() == nullptr) return B_OUT_OF_MEMORY;
      return SingleSetValue(&buf, sizeof(buf));
   }
   }
}

// Drops the old values first, then charges the read budget if one is active, and only then builds
// anything. One item goes inline; none or several go into a new array.
status_t MessageField::Unflatten(const uint8* buffer, uint32 numBytes)
{
   Clear();
   MessageReadBudget* budget = MessageReadBudget::GetCurrent();
   // Nested messages are not charged here, since each one charges for itself in UnflattenAux().
   // The length test guards both the read of the count and the subtraction below.
   if ((budget) && (PayloadHasCount(_typeCode)) && (numBytes >= sizeof(uint32)))
   {
      // Every string or raw item takes at least the four bytes of its size: a stated count beyond that is no cost.
      const uint64 items = std::min<uint64>(ReadWord(buffer), (numBytes - sizeof(uint32)) / sizeof(uint32));
      // The charge is the smaller of the stated count and what the bytes could hold. A 20-byte
      // payload claiming 1000 items is charged for (20 - 4) / 4 = 4, each at the string rate if
      // they are strings.
      const status_t ret = budget->Charge(items * ((_typeCode == B_STRING_TYPE) ? MESSAGE_READ_UNITS_PER_STRING : 1));
      if (ret.IsError()) return ret;
   }
   if (GetNumItemsInFlattenedBuffer(buffer, numBytes) == 1) return SingleUnflatten(buffer, numBytes);

   const Ref<AbstractDataArray> array = CreateDataArray(_typeCode);
   if (array() == nullptr) return B_OUT_OF_MEMORY;
   const status_t ret = array()->Unflatten(buffer, numBytes);
   // The array is attached only after it has been read completely. On failure the local reference
   // releases it and the field stays empty.
   if (ret.IsError()) return ret;
   SetArray(array);
   return B_NO_ERROR;
}

} // namespace corvid_message_imp

// ---- the whole message ----

uint32 Message::FlattenedSize() const
{
   // Starts with the three header words: version, what-code and record count. A single int32 field
   // named "ab" adds 2 + 13 + 4 = 19, for 31 bytes in all.
   uint32 sum = 3 * sizeof(uint32);
   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField& mf = it.CurrentValue();
      if (mf.IsFlattenable()) sum += it.CurrentKey().Length() + RECORD_OVERHEAD + mf.FlattenedSize();
   }
   return sum;
}

// Writes header and records and returns the address after the last one, from which an enclosing
// message works out the nested size. The buffer must have room for FlattenedSize() bytes, as
// nothing here checks it.
uint8* Message::FlattenAux(uint8* buffer) const
{
   uint8* p = WriteWord(WriteWord(buffer, CURRENT_PROTOCOL_VERSION), what) + sizeof(uint32);
   // The count's slot was skipped above and is filled after the loop. The table's own item count
   // would not do, because fields without a flat form are left out.
   uint32 numRecords = 0;
   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField& mf = it.CurrentValue();
      if (!mf.IsFlattenable()) continue;

      const String& name = it.CurrentKey();
      const uint32 nameLength = name.Length() + 1;
      p = WriteWord(p, nameLength);
      memcpy(p, name.Cstr(), nameLength);
      p = WriteWord(p + nameLength, mf.TypeCode());

      uint8* lengthLoc = p;
      p = mf.FlattenPayload(p + sizeof(uint32));
      (void)WriteWord(lengthLoc, static_cast<uint32>(p - (lengthLoc + sizeof(uint32))));
      numRecords++;
   }
   (void)WriteWord(buffer + 2 * sizeof(uint32), numRecords);
   return p;
}

// Replaces this message with the one in the buffer. It guards the nesting depth around
// UnflattenAux(), which does the parsing and calls back here, through the fields, for nested
// messages.
status_t Message::Unflatten(const uint8* buffer, uint32 numBytes)
{
   Clear(true);

   // Nested messages are read recursively; crafted input must not be able to exhaust the stack.
   if (_unflattenDepth > MAX_MESSAGE_NESTING_DEPTH)
   {
      LogTime(LOG_LEVEL_DEBUG, "Message %p:  Messages nested too deeply! (inputBufferBytes=%u, maxDepth=%u)\n", this,
              numBytes, MAX_MESSAGE_NESTING_DEPTH);
      return B_BAD_DATA;
   }
   // The outermost message is tested at level 0, so one nested exactly MAX_MESSAGE_NESTING_DEPTH
   // deep is still read and the next level is refused. Raising and lowering the count around a
   // single call keeps it balanced for each return inside UnflattenAux().
   _unflattenDepth++;
   const status_t ret = UnflattenAux(buffer, numBytes);
   _unflattenDepth--;
   return ret;
}

// Parses the header, then numEntries records of name length, name, type code, payload length and
// payload. A missing word gives B_BAD_ARGUMENT, while a stated value that contradicts the buffer
// gives B_BAD_DATA.
status_t Message::UnflattenAux(const uint8* buffer, uint32 inputBufferBytes)
{
   if (inputBufferBytes < sizeof(uint32))
   {
      LogTime(LOG_LEVEL_DEBUG, "Message %p:  Couldn't read message protocol version! (inputBufferBytes=%u) ret=[%s]\n",
              this, inputBufferBytes, B_BAD_ARGUMENT());
      return B_BAD_ARGUMENT;
   }
   const uint32 protocol = ReadWord(buffer);
   if (protocol != CURRENT_PROTOCOL_VERSION)
   {
      LogTime(LOG_LEVEL_DEBUG, "Message %p:  Unexpected message protocol version %u (inputBufferBytes=%u)\n", this,
              protocol, inputBufferBytes);
      return B_BAD_DATA;
   }
   if (inputBufferBytes < 2 * sizeof(uint32))
   {
      LogTime(LOG_LEVEL_DEBUG, "Message %p:  Couldn't read what-code! (inputBufferBytes=%u) ret=[%s]\n", this,
              inputBufferBytes, B_BAD_ARGUMENT());
      return B_BAD_ARGUMENT;
   }
   what = ReadWord(buffer + sizeof(uint32));
   if (inputBufferBytes < 3 * sizeof(uint32))
   {
      LogTime(LOG_LEVEL_DEBUG,
              "Message %p:  Couldn't read number-of-entries! (inputBufferBytes=%u, what=%u) ret=[%s]\n", this,
              inputBufferBytes, what, B_BAD_ARGUMENT());
      return B_BAD_ARGUMENT;
   }
   const uint32 numEntries = ReadWord(buffer + 2 * sizeof(uint32));
   // Those 12 bytes are the three words of a record with a zero-length name and no payload. A
   // 40-byte buffer thus allows at most 3 entries. The count comes from the input, so it is
   // bounded before the table is sized by it.
   const uint32 maxPossibleEntries = inputBufferBytes / 12; // no record is shorter than 12 bytes
   if (numEntries > maxPossibleEntries)
   {
      LogTime(LOG_LEVEL_DEBUG,
              "Message %p:  Entries-count is larger than the input buffer could possibly represent! "
              "(inputBufferBytes=%u, what=%u numEntries=%u, maxPossibleEntries=%u)\n",
              this, inputBufferBytes, what, numEntries, maxPossibleEntries);
      return B_BAD_DATA;
   }
   if (MessageReadBudget* budget = MessageReadBudget::GetCurrent())
   {
      status_t ret = budget->CheckNumFields(numEntries);
      // The message's flat cost and one unit per entry are charged before the table is reserved,
      // so a refused message costs no table memory. The cast makes the sum 64 bits wide, so it
      // cannot wrap.
      if (ret.IsOK()) ret = budget->Charge(MESSAGE_READ_UNITS_PER_MESSAGE + static_cast<uint64>(numEntries));
      if (ret.IsError())
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Reading it would pass its budget! (inputBufferBytes=%u, what=%u numEntries=%u, "
                 "unitsLeft=%llu) ret=[%s]\n",
                 this, inputBufferBytes, what, numEntries, static_cast<unsigned long long>(budget->GetUnitsLeft()),
                 ret());
         return ret;
      }
   }
   const status_t reserveRet = _entries.EnsureSize(numEntries);
   if (reserveRet.IsError()) return reserveRet;

   const uint8* p = buffer + 3 * sizeof(uint32);
   // From here on p + left is the end of the buffer; the two move together, and each read is
   // preceded by a test of left. In the 31-byte example left goes 19, 15, 12, 8, 4 and ends at 0.
   uint32 left = inputBufferBytes - 3 * sizeof(uint32);
   for (uint32 i = 0; i < numEntries; i++)
   {
      if (left < sizeof(uint32))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Error reading entry name length! (inputBufferBytes=%u, what=%u i=%u/%u) ret=[%s]\n",
                 this, inputBufferBytes, what, i, numEntries, B_BAD_ARGUMENT());
         return B_BAD_ARGUMENT;
      }
      const uint32 nameLength = ReadWord(p);
      p += sizeof(uint32);
      left -= sizeof(uint32);
      // The length is compared with what is left instead of being added to p, so a huge value
      // cannot wrap the address.
      if (nameLength > left)
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Entry name length too long! (inputBufferBytes=%u, what=%u i=%u/%u nameLength=%u/%u)\n",
                 this, inputBufferBytes, what, i, numEntries, nameLength, left);
         return B_BAD_DATA;
      }
      String name;
      // The writer's length includes the NUL. Copying by length means that the input does not have
      // to be terminated before the name is used as text in the log lines.
      const status_t nameRet = name.SetCstr(reinterpret_cast<const char*>(p), nameLength);
      if (nameRet.IsError())
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Unable to unflatten entry name! (inputBufferBytes=%u, what=%u i=%u/%u nameLength=%u) "
                 "ret=[%s]\n",
                 this, inputBufferBytes, what, i, numEntries, nameLength, nameRet());
         return nameRet;
      }
      p += nameLength;
      left -= nameLength;

      if (left < sizeof(uint32))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Unable to read entry type code! (inputBufferBytes=%u, what=%u i=%u/%u entryName=[%s] "
                 "ret=[%s])\n",
                 this, inputBufferBytes, what, i, numEntries, name.Cstr(), B_BAD_ARGUMENT());
         return B_BAD_ARGUMENT;
      }
      const uint32 tc = ReadWord(p);
      p += sizeof(uint32);
      left -= sizeof(uint32);

      if (left < sizeof(uint32))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Unable to read data length! (inputBufferBytes=%u, what=%u i=%u/%u tc=%u "
                 "entryName=[%s]) ret=[%s]\n",
                 this, inputBufferBytes, what, i, numEntries, tc, name.Cstr(), B_BAD_ARGUMENT());
         return B_BAD_ARGUMENT;
      }
      const uint32 eLength = ReadWord(p);
      p += sizeof(uint32);
      left -= sizeof(uint32);
      if (eLength > left)
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Data length is too long! (inputBufferBytes=%u, what=%u i=%u/%u tc=%u eLength=%u/%u "
                 "entryName=[%s])\n",
                 this, inputBufferBytes, what, i, numEntries, tc, eLength, left, name.Cstr());
         return B_BAD_DATA;
      }

      MessageField* mf = GetOrCreateMessageField(name, tc);
      if (mf == nullptr)
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Unable to create data field object!  (inputBufferBytes=%u, what=%u i=%u/%u tc=%u "
                 "entryName=[%s])\n",
                 this, inputBufferBytes, what, i, numEntries, tc, name.Cstr());
         return B_BAD_DATA;
      }
      // The field gets just its own payload, already known to lie within the buffer. It clears
      // itself first, so if a name leads to a field that was read before, the later record's
      // values replace the earlier ones.
      const status_t fieldRet = mf->Unflatten(p, eLength);
      if (fieldRet.IsError())
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "Message %p:  Unable to unflatten data field object!  (inputBufferBytes=%u, what=%u i=%u/%u tc=%u "
                 "entryName=[%s] eLength=%u) ret=[%s]\n",
                 this, inputBufferBytes, what, i, numEntries, tc, name.Cstr(), eLength, fieldRet());
         // Drops the fields read so far as well, and with them mf, which must not be used after
         // this. The field's own status is passed on, so the caller can tell memory shortage from
         // bad data.
         Clear(true);
         return fieldRet;
      }
      // Advances by the stated length, not by what the field consumed, so the next record is found
      // wherever the field's reader stopped.
      p += eLength;
      left -= eLength;
   }
   return B_NO_ERROR;
}

} // namespace corvid
