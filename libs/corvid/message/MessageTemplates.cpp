// Message templates: a compact flat form that leaves out what a shared template already says.
#include "corvid/message/Message.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

using corvid_message_imp::MessageField;
using corvid_message_imp::ReadWord;
using corvid_message_imp::WriteWord;

namespace
{

/** The nested message at the index of an 'MSGG' field, or null. */
const Message* NestedMessageAt(const MessageField& mf, uint32 index)
{
   const void* item = nullptr;
   return mf.FindDataItem(index, &item).IsOK() ? (*static_cast<const MessageRef*>(item))() : nullptr;
}

/** The message's field of exactly this name and type code, or null. */
const MessageField* GetCorrespondingField(const Message& msg, const String& name, uint32 typeCode)
{
   // The wildcard lookup finds the field by name alone, and the type is compared afterwards. A
   // field of the right name but another type thus counts as absent, and the template's own values
   // stand in for it.
   const MessageField* mf = msg.GetMessageField(name, B_ANY_TYPE);
   return ((mf) && (mf->TypeCode() == typeCode)) ? mf : nullptr;
}

/** Writes one value of a string or raw field: its size, then its bytes. */
uint8* WriteVariableItem(const MessageField& mf, uint32 index, uint8* p)
{
   const void* item = nullptr;
   // An item that can't be found still gets a zero size word, so the number of size words keeps
   // matching the item count written before them.
   if (mf.FindDataItem(index, &item).IsError()) return WriteWord(p, 0);
   if (mf.TypeCode() == B_STRING_TYPE) return corvid_message_imp::WriteStringItem(p, *static_cast<const String*>(item));
   const FlatCountable* fc = (*static_cast<const Ref<FlatCountable>*>(item))();
   const uint32 size = fc ? fc->FlattenedSize() : 0;
   p = WriteWord(p, size);
   if (fc) fc->Flatten(p);
   return p + size;
}

} // namespace

namespace corvid_message_imp
{

// Runs on the template's field, with the message's matching field (or null) as the argument. The
// template alone sets the number of items: surplus values of the message are left out, and missing
// ones are taken from the template. This must stay in step with TemplatedFlatten(), which writes
// what is counted here.
uint32 MessageField::TemplatedFlattenedSize(const MessageField* optMessageField) const
{
   const uint32 n = GetNumItems();
   const uint32 m = optMessageField ? optMessageField->GetNumItems() : 0;
   if (_typeCode == B_MESSAGE_TYPE)
   {
      uint32 sum = sizeof(uint32);
      for (uint32 j = 0; j < n; j++)
      {
         const Message* tmpl = NestedMessageAt(*this, j);
         const Message* sub = (j < m) ? NestedMessageAt(*optMessageField, j) : nullptr;
         // The extra word is the nested message's size, which TemplatedFlatten() puts before its
         // bytes. Without a message item the template is measured against itself.
         if (tmpl) sum += sizeof(uint32) + (sub ? sub : tmpl)->TemplatedFlattenedSize(*tmpl);
      }
      return sum;
   }
   // No count word is needed here, as the reader takes the count from its template: three 'LONG'
   // values are 12 bytes, however many the message holds.
   if (ElementsAreFixedSize()) return n * GetFixedFlatItemSize(_typeCode);

   // One count word, one size word for each item, then the item bytes. The string "ab" is written
   // as a size of 3 followed by three bytes, its NUL included.
   uint32 sum = sizeof(uint32) + n * sizeof(uint32);
   for (uint32 j = 0; j < n; j++) sum += (j < m) ? optMessageField->GetItemSize(j) : GetItemSize(j);
   return sum;
}

// Writes at bufferPosition and moves it past the field. Room is not checked here, so the caller
// must provide at least the bytes that TemplatedFlattenedSize() gives for the same message and
// template.
void MessageField::TemplatedFlatten(const MessageField* optMessageField, uint8*& bufferPosition) const
{
   const uint32 n = GetNumItems();
   const uint32 m = optMessageField ? optMessageField->GetNumItems() : 0;
   uint8* p = bufferPosition;
   if (_typeCode == B_MESSAGE_TYPE)
   {
      p = WriteWord(p, n);
      for (uint32 j = 0; j < n; j++)
      {
         const Message* tmpl = NestedMessageAt(*this, j);
         if (tmpl == nullptr) continue;
         const Message* sub = (j < m) ? NestedMessageAt(*optMessageField, j) : nullptr;
         // The nested size is known only after the nested message is written, so its word is
         // skipped now and filled in afterwards. A nested message whose template has no fields
         // takes 4 bytes for its what-code, and the word then holds 4.
         uint8* sizeLoc = p;
         p = (sub ? sub : tmpl)->TemplatedFlattenAux(*tmpl, p + sizeof(uint32));
         (void)WriteWord(sizeLoc, static_cast<uint32>(p - (sizeLoc + sizeof(uint32))));
      }
   }
   else if (ElementsAreFixedSize())
   {
      // The message's values where it has them, the template's beyond
      for (uint32 j = 0; j < n; j++)
      {
         const void* item = nullptr;
         if (((j < m) ? optMessageField : this)->FindDataItem(j, &item).IsOK()) p = WriteFixedItem(_typeCode, item, p);
      }
   }
   else
   {
      p = WriteWord(p, n);
      for (uint32 j = 0; j < n; j++) p = WriteVariableItem((j < m) ? *optMessageField : *this, j, p);
   }
   bufferPosition = p;
}

// Runs on the template's field, which supplies the type and the item count, and adds the values
// read to unflattenTo. The position and the bytes left move on once the field's extent has been
// checked; the early error returns leave both alone, and the calling message stops at the first
// error.
status_t MessageField::TemplatedUnflatten(Message& unflattenTo, const String& fieldName, const uint8*& bytesPosition,
                                          uint32& numBytesLeft) const
{
   const uint32 n = GetNumItems();
   MessageField* mf = unflattenTo.GetOrCreateMessageField(fieldName, _typeCode);
   if (mf == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }

   if ((_typeCode != B_MESSAGE_TYPE) && (ElementsAreFixedSize()))
   {
      const uint32 needed = n * GetFixedFlatItemSize(_typeCode);
      if (numBytesLeft < needed)
      {
         LogTime(LOG_LEVEL_DEBUG, "MessageField::TemplatedUnflatten():  Not enough bytes for field [%s] (%u/%u)\n",
                 fieldName.Cstr(), numBytesLeft, needed);
         return B_BAD_DATA;
      }
      const status_t ret = mf->Unflatten(bytesPosition, needed);
      bytesPosition += needed;
      numBytesLeft -= needed;
      return ret;
   }

   if (numBytesLeft < sizeof(uint32))
   {
      LogTime(LOG_LEVEL_DEBUG,
              "MessageField::TemplatedUnflatten():  Not enough bytes for number-of-items-field [%s] (%u/%u)\n",
              fieldName.Cstr(), numBytesLeft, static_cast<uint32>(sizeof(uint32)));
      return B_BAD_DATA;
   }
   const uint32 count = ReadWord(bytesPosition);
   // The writer always uses the template's count, so another number means that the bytes were made
   // with a different template or are damaged.
   if (count != n)
   {
      LogTime(LOG_LEVEL_DEBUG,
              "MessageField::TemplatedUnflatten():  number-of-items-field [%s] has wrong value (%u/%u)\n",
              fieldName.Cstr(), count, n);
      return B_BAD_DATA;
   }

   // Offset counts the bytes used so far, from the count word on. It never passes numBytesLeft,
   // because each size is checked before it is added, so the subtraction below can't wrap.
   uint32 offset = sizeof(uint32);
   for (uint32 j = 0; j < n; j++)
   {
      const uint32 left = numBytesLeft - offset;
      if (left < sizeof(uint32))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "MessageField::TemplatedUnflatten():  Not enough bytes for items-size-field %u/%u of [%s] (%u/%u)\n",
                 j, n, fieldName.Cstr(), left, static_cast<uint32>(sizeof(uint32)));
         return B_BAD_DATA;
      }
      const uint32 size = ReadWord(bytesPosition + offset);
      offset += sizeof(uint32);
      // Compared with what remains after the size word instead of adding size to offset, since a
      // huge size could overflow that sum. With left = 10, a size of 6 passes and 7 is refused.
      if (size > left - sizeof(uint32))
      {
         LogTime(LOG_LEVEL_DEBUG,
                 "MessageField::TemplatedUnflatten():  Not enough bytes for items-data-field %u/%u of [%s] (%u/%u)\n",
                 j, n, fieldName.Cstr(), left - static_cast<uint32>(sizeof(uint32)), size);
         return B_BAD_DATA;
      }
      // Nested messages are decoded one by one, as each needs the template item at its own index.
      // For strings and raw values this loop only checks the sizes, and the field reads them all
      // together after it.
      if (_typeCode == B_MESSAGE_TYPE)
      {
         const Message* tmpl = NestedMessageAt(*this, j);
         MessageRef sub = GetMessageFromPool();
         if ((tmpl == nullptr) || (sub() == nullptr))
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return B_OUT_OF_MEMORY;
         }
         const status_t ret = sub()->TemplatedUnflatten(*tmpl, bytesPosition + offset, size);
         if (ret.IsError())
         {
            LogTime(
                LOG_LEVEL_DEBUG,
                "MessageField::TemplatedUnflatten():  TemplatedUnflatten() of sub-Message %u/%u of [%s] failed (%s) "
                "(%u/%u)\n",
                j, n, fieldName.Cstr(), ret(), left - static_cast<uint32>(sizeof(uint32)), size);
            return ret;
         }
         const status_t addRet = mf->AddDataItem(&sub, sizeof(sub));
         if (addRet.IsError()) return addRet;
      }
      offset += size;
   }

   status_t ret = B_NO_ERROR;
   // The run passed on starts at the count word and ends after the last item checked above. Nested
   // messages have been added already and must not be read a second time.
   if (_typeCode != B_MESSAGE_TYPE) ret = mf->Unflatten(bytesPosition, offset);
   bytesPosition += offset;
   numBytesLeft -= offset;
   return ret;
}

} // namespace corvid_message_imp

uint64 Message::TemplateHashCode64() const
{
   uint32 counter = 0;
   const uint64 ret = TemplateHashCode64Aux(counter);
   // Zero is mapped to 1, so a caller never gets 0 as the hash of a message, not even of an empty
   // one.
   return (ret == 0) ? 1 : ret;
}

// Depends on field names, type codes, item counts and order, but not on values or what-codes. The
// counter is shared with nested messages, so fields are numbered in one sequence: if a holds a
// message with field b, and c follows a, they get 1, 2 and 3. Multiplying by that number makes
// order count, which a plain sum would lose. Sums and products wrap modulo 2^64.
uint64 Message::TemplateHashCode64Aux(uint32& counter) const
{
   uint64 sum = 0;
   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField& mf = it.CurrentValue();
      if (!mf.IsFlattenable()) continue;
      const uint64 k = ++counter;
      const String& name = it.CurrentKey();
      const uint64 h = CalculateHashCode64(name.Cstr(), name.Length(), 0);
      const uint64 n = mf.GetNumItems();
      const uint64 t = mf.TypeCode();
      sum += (h + n * t) * k;
      if (t == B_MESSAGE_TYPE)
         for (uint32 j = 0; j < n; j++)
            if (const Message* sub = NestedMessageAt(mf, j)) sum += sub->TemplateHashCode64Aux(counter);
   }
   return sum;
}

// Builds a message with the same names, types and item counts but with blanked values, recursing
// into nested messages. Fields that can't be flattened are left out, matching the hash and the
// templated form. A failure at any depth gives a null reference, never a partial template.
MessageRef Message::CreateMessageTemplate() const
{
   MessageRef tmpl = GetMessageFromPool(what);
   if (tmpl() == nullptr) return MessageRef();
   Message& t = *tmpl();

   for (FieldIterator it(_entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField& mf = it.CurrentValue();
      if (!mf.IsFlattenable()) continue;
      const String& name = it.CurrentKey();
      const uint32 n = mf.GetNumItems();
      const uint32 tc = mf.TypeCode();

      if (tc == B_MESSAGE_TYPE)
      {
         for (uint32 j = 0; j < n; j++)
         {
            const Message* sub = NestedMessageAt(mf, j);
            const MessageRef subTemplate = sub ? sub->CreateMessageTemplate() : MessageRef();
            // A null nested item also ends here: it has no template, and leaving it out would
            // shift the indexes of the items after it.
            if ((subTemplate() == nullptr) || (t.AddMessage(name, subTemplate).IsError())) return MessageRef();
         }
      }
      else if (tc == B_STRING_TYPE)
      {
         for (uint32 j = 0; j < n; j++)
            if (t.AddString(name, String()).IsError()) return MessageRef();
      }
      else if (mf.ElementsAreFixedSize())
      {
         // Passes no value data, only the byte count for n values: three 'LONG' values ask for 12
         // bytes.
         if (t.AddDataAux(name, nullptr, n * GetFixedFlatItemSize(tc), tc, false).IsError()) return MessageRef();
      }
      else
      {
         // Raw values: a private copy whose byte buffers are replaced by one shared empty buffer.
         MessageField copy(mf);
         // Has to come before the replacements below, which must change this copy and not the
         // field it was copied from.
         if (copy.EnsurePrivate().IsError()) return MessageRef();
         Ref<FlatCountable> emptyBuf;
         for (uint32 j = 0; j < n; j++)
         {
            // Items that are not byte buffers stay in the template as they are.
            if (dynamic_cast<const ByteBuffer*>(copy.GetItemAtAsRefCountableRef(j)()) == nullptr) continue;
            if (emptyBuf() == nullptr)
            {
               emptyBuf = GetByteBufferFromPool(0, nullptr);
               if (emptyBuf() == nullptr) return MessageRef();
            }
            if (copy.ReplaceDataItem(j, &emptyBuf, sizeof(emptyBuf)).IsError()) return MessageRef();
         }
         // Put in as a finished field, so its type code and item count carry over unchanged.
         if (t._entries.Put(name, copy).IsError()) return MessageRef();
      }
   }
   return tmpl;
}

// Walks the template's fields, not the message's own, so fields that only the message has add
// nothing. A template with a single 'LONG' value gives 4 + 4 = 8 bytes, the first four being the
// what-code.
uint32 Message::TemplatedFlattenedSize(const Message& templateMsg) const
{
   uint32 sum = sizeof(uint32);
   for (FieldIterator it(templateMsg._entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField& tf = it.CurrentValue();
      if (tf.IsFlattenable())
         sum += tf.TemplatedFlattenedSize(GetCorrespondingField(*this, it.CurrentKey(), tf.TypeCode()));
   }
   return sum;
}

// Returns the position after the last byte, from which an enclosing field works out the nested
// size. Field order is the template's, and no names or types are written, so the reader must walk
// a template with the same fields in the same order.
uint8* Message::TemplatedFlattenAux(const Message& templateMsg, uint8* p) const
{
   p = WriteWord(p, what);
   for (FieldIterator it(templateMsg._entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField& tf = it.CurrentValue();
      if (tf.IsFlattenable()) tf.TemplatedFlatten(GetCorrespondingField(*this, it.CurrentKey(), tf.TypeCode()), p);
   }
   return p;
}

void Message::TemplatedFlatten(const Message& templateMsg, uint8* buffer) const
{
   (void)TemplatedFlattenAux(templateMsg, buffer);
}

// Reads back what TemplatedFlatten() wrote with an equally structured template. The what-code
// comes from the bytes, not from the template. An error after the message is cleared can leave it
// with the fields read so far, so its content is not to be used then.
status_t Message::TemplatedUnflatten(const Message& templateMsg, const uint8* buffer, uint32 numBytes)
{
   // Has to be tested before Clear(), which would empty the template along with the message.
   if (&templateMsg == this)
   {
      LogTime(LOG_LEVEL_ERRORS, "TemplatedUnflatten:  Can't unflatten a Message using itself as its own template!\n");
      return B_BAD_DATA;
   }
   Clear();
   if (numBytes < sizeof(uint32))
   {
      LogTime(LOG_LEVEL_DEBUG, "TemplatedUnflatten:  Buffer is too small to read the what-code! (size=%u)\n", numBytes);
      return B_BAD_DATA;
   }
   what = ReadWord(buffer);
   const uint8* p = buffer + sizeof(uint32);
   uint32 left = numBytes - sizeof(uint32);
   for (FieldIterator it(templateMsg._entries, ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageField& tf = it.CurrentValue();
      if (!tf.IsFlattenable()) continue;
      const status_t ret = tf.TemplatedUnflatten(*this, it.CurrentKey(), p, left);
      if (ret.IsError())
      {
         LogTime(LOG_LEVEL_DEBUG, "TemplatedUnflatten:  Error unflattening field [%s] [%s]\n", it.CurrentKey().Cstr(),
                 ret());
         return ret;
      }
   }
   // Bytes left over after the last template field are not treated as an error.
   return B_NO_ERROR;
}

} // namespace corvid
