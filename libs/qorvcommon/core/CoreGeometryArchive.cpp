// The archived form of a geometry: its wire format inside control-point values and OSC arguments.
#include <cstdio>

#include "corvid/message/MessageTypeCodes.h"
#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/core/CoreGeometry.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** Field iterators flag: walk without registering with the (possibly shared) message. */
constexpr uint32 WALK_UNREGISTERED = 0x02;

// The name is part of the archive format: ParseKeyName() must use the same flag and translator, or
// saved keys cannot be read back.
String KeyName(const ControlPointAddress& key)
{
   return key.ToString(false, ControlPointAddress::GetNullTranslator());
}

// The key may be used only when this returns true.
bool ParseKeyName(const String& name, ControlPointAddress& key)
{
   return key.FromString(name, false, ControlPointAddress::GetNullTranslator()).IsOK();
}

String PairFieldName(char prefix, uint32 i)
{
   char buf[16];
   // One prefix character, up to ten digits and the terminator take at most 12 of the 16 bytes.
   snprintf(buf, sizeof(buf), "%c%u", prefix, static_cast<unsigned>(i));
   return String(buf);
}

bool HasField(const Message& msg, const String& name)
{
   // Asks only whether the field is there, whatever its type, so that a reader can tell a missing
   // field from one that is present but unreadable.
   return msg.GetMessageField(name, B_ANY_TYPE) != nullptr;
}

MessageRef NewArchiveMessage()
{
   MessageRef m = GetMessageFromPool(0);
   if (m() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return m;
}

// The second half of a double mapping's pair: an index range set, or a value range message.
status_t SaveSecond(const IndexRangeSet& s, const String& name, Message& msg)
{
   return s.SaveToArchive(name, msg);
}

// The overload is picked by the mapping's value type, which lets SaveDoubleTable() serve both
// kinds of double mapping.
status_t SaveSecond(const MessageRef& m, const String& name, Message& msg)
{
   return msg.AddMessage(name, m);
}

status_t ReadSecond(const Message& msg, const String& name, IndexRangeSet& s)
{
   return s.SetFromArchive(name, msg);
}

status_t ReadSecond(const Message& msg, const String& name, MessageRef& m)
{
   return msg.FindMessage(name, m);
}

/** Each mapping as a message under its key's name, its pairs as fields f0,t0, f1,t1, ... */
template <typename MappingT>
status_t SaveDoubleTable(const Hashtable<ControlPointAddress, Ref<MappingT>>& table, Message& into)
{
   status_t ret;
   for (auto it = table.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const MessageRef entry = NewArchiveMessage();
      if (entry() == nullptr) return B_OUT_OF_MEMORY;
      // The entry is added first and filled afterwards through the same reference, so this relies
      // on the message keeping the reference and not a copy of the contents.
      if ((ret = into.AddMessage(KeyName(it.CurrentKey()), entry)).IsError()) return ret;
      const MappingT* mapping = it.CurrentValue()();
      // A null mapping leaves an empty message under its key; RestoreDoubleTable() turns that into
      // a mapping without pairs, not into a null.
      if (mapping == nullptr) continue;
      uint32 i = 0;
      // Pairs are numbered from 0 without gaps, because reading stops at the first number that is
      // missing.
      for (auto mt = mapping->GetTable().GetIterator(ITERATE_UNREGISTERED); mt.HasCurrent(); mt++, i++)
      {
         if ((ret = mt.CurrentKey().SaveToArchive(PairFieldName('f', i), *entry())).IsError()) return ret;
         if ((ret = SaveSecond(mt.CurrentValue(), PairFieldName('t', i), *entry())).IsError()) return ret;
      }
   }
   return B_NO_ERROR;
}

/** Reads back what SaveDoubleTable() wrote; unreadable keys and pairs are skipped, pairs end at the first gap. */
template <typename MappingT, typename SecondT>
void RestoreDoubleTable(const Message& from, Hashtable<ControlPointAddress, Ref<MappingT>>& table)
{
   for (MessageFieldNameIterator fi(from, B_MESSAGE_TYPE, WALK_UNREGISTERED); fi.HasData(); fi++)
   {
      ControlPointAddress key;
      MessageRef entry;
      // A bad field name or entry costs only that one key; the walk goes on with the next.
      if ((!ParseKeyName(fi.GetFieldName(), key)) || (from.FindMessage(fi.GetFieldName(), entry).IsError())) continue;
      Ref<MappingT> mapping(newnothrow MappingT);
      if (mapping() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      for (uint32 i = 0;; i++)
      {
         const String f = PairFieldName('f', i), t = PairFieldName('t', i);
         // Both halves must be present. With f0, t0, f1, t1, f3 and t3, pairs 0 and 1 are read,
         // the loop ends at 2 and pair 3 is not reached.
         if ((!HasField(*entry(), f)) || (!HasField(*entry(), t))) break;
         IndexRangeSet primary;
         SecondT secondary;
         // A pair that is present but unreadable is passed over without ending the loop, so the
         // pairs after it still count.
         if ((primary.SetFromArchive(f, *entry()).IsOK()) && (ReadSecond(*entry(), t, secondary).IsOK()))
            (void)mapping()->GetTable().Put(primary, secondary);
      }
      (void)table.Put(key, mapping);
   }
}

} // namespace

status_t CoreGeometry::SaveToArchive(Message& archive) const
{
   const MessageRef single = NewArchiveMessage(), dbl = NewArchiveMessage(), singleVr = NewArchiveMessage(),
                    doubleVr = NewArchiveMessage();
   // All four messages are made before the archive is touched, so running out of memory here
   // leaves it as it was. An error further down can leave it partly filled.
   if ((single() == nullptr) || (dbl() == nullptr) || (singleVr() == nullptr) || (doubleVr() == nullptr))
      return B_OUT_OF_MEMORY;

   status_t ret;
   // The four sections are added even when their tables are empty. Their names must match those
   // that SetFromArchive() looks up.
   if ((ret = archive.AddMessage("single", single)).IsError()) return ret;
   if ((ret = archive.AddMessage("double", dbl)).IsError()) return ret;
   if ((ret = archive.AddMessage("singlevr", singleVr)).IsError()) return ret;
   if ((ret = archive.AddMessage("doublevr", doubleVr)).IsError()) return ret;

   for (SingleTable::IteratorType it = _singleMappings.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
      if ((ret = it.CurrentValue().SaveToArchive(KeyName(it.CurrentKey()), *single())).IsError()) return ret;

   if ((ret = SaveDoubleTable(_doubleMappings, *dbl())).IsError()) return ret;

   for (SingleValueRangeTable::IteratorType it = _singleValueRangeMappings.GetIterator(ITERATE_UNREGISTERED);
        it.HasCurrent(); it++)
      if ((ret = singleVr()->AddMessage(KeyName(it.CurrentKey()), it.CurrentValue())).IsError()) return ret;

   if ((ret = SaveDoubleTable(_doubleValueRangeMappings, *doubleVr())).IsError()) return ret;

   // Zero and false are not written, since SetFromArchive() falls back to them when the fields are
   // missing. Both adds are tried before the first error is returned.
   const status_t snRet = (_serialNumber != 0) ? archive.AddInt64("c_sn", _serialNumber) : B_NO_ERROR;
   const status_t pRet = (_problematic) ? archive.AddBool("c_p", true) : B_NO_ERROR;
   return snRet.IsError() ? snRet : pRet;
}

status_t CoreGeometry::SetFromArchive(const Message& archive)
{
   // The fallbacks must be assigned, because this object may still hold values from an earlier
   // archive.
   if (archive.FindInt64("c_sn", _serialNumber).IsError()) _serialNumber = 0;
   if (archive.FindBool("c_p", _problematic).IsError()) _problematic = false;

   // Emptied before any section is looked up, so a section the archive lacks leaves its table
   // empty instead of keeping old entries.
   _doubleValueRangeMappings.Clear();
   _singleValueRangeMappings.Clear();
   _doubleMappings.Clear();
   _singleMappings.Clear();

   // Reused for each section in turn, and read only after that section's own lookup succeeded.
   MessageRef sub;
   if (archive.FindMessage("single", sub).IsOK())
   {
      // Any field type is let through here; the set's own SetFromArchive() decides whether it can
      // read the field.
      for (MessageFieldNameIterator fi(*sub(), B_ANY_TYPE, WALK_UNREGISTERED); fi.HasData(); fi++)
      {
         ControlPointAddress key;
         IndexRangeSet set;
         if ((ParseKeyName(fi.GetFieldName(), key)) && (set.SetFromArchive(fi.GetFieldName(), *sub()).IsOK()))
            (void)_singleMappings.Put(key, set);
      }
   }

   if (archive.FindMessage("double", sub).IsOK())
      RestoreDoubleTable<DoubleMapping, IndexRangeSet>(*sub(), _doubleMappings);

   if (archive.FindMessage("singlevr", sub).IsOK())
   {
      for (MessageFieldNameIterator fi(*sub(), B_ANY_TYPE, WALK_UNREGISTERED); fi.HasData(); fi++)
      {
         ControlPointAddress key;
         MessageRef msg;
         // A field that holds something other than a message fails the lookup and is skipped.
         if ((ParseKeyName(fi.GetFieldName(), key)) && (sub()->FindMessage(fi.GetFieldName(), msg).IsOK()))
            (void)_singleValueRangeMappings.Put(key, msg);
      }
   }

   if (archive.FindMessage("doublevr", sub).IsOK())
      RestoreDoubleTable<DoubleValueRangeMapping, MessageRef>(*sub(), _doubleValueRangeMappings);
   return B_NO_ERROR;
}

} // namespace qorvcommon
