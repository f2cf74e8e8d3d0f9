/*
 * Keeps the command entries of a subcue and carries them to and from archives, where each entry is
 * a sub-message of its own. Loading and saving run the base class first and then hand each
 * sub-message to the entry's own archive methods. Checksum, text, longest wait, references and
 * title are all worked out from the entry list on request, with null entries passed over. A single
 * OSC packet can also be wrapped as a one-entry subcue inside an audition message.
 */
#include "qorvcommon/cues/CommandSubcueData.h"

#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCPacketWriter.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char* const FIELD_ENTRIES = "ssd_ext";
const char* const FIELD_AUDITION_SUBCUE = "csd";
} // namespace

// Orders by wait time, then by sub-offset, with null entries before all others. Two nulls, or
// entries with the same times, compare as equal.
int ExecutionOrderCompareFunc::Compare(const CommandEntryRef& a, const CommandEntryRef& b, void*) const
{
   const CommandEntry* x = a();
   const CommandEntry* y = b();
   if ((x == nullptr) || (y == nullptr)) return (x != nullptr) ? 1 : ((y != nullptr) ? -1 : 0);
   if (x->GetWaitTime() != y->GetWaitTime()) return (x->GetWaitTime() < y->GetWaitTime()) ? -1 : 1;
   if (x->GetWaitTimeSubOffset() != y->GetWaitTimeSubOffset())
      return (x->GetWaitTimeSubOffset() < y->GetWaitTimeSubOffset()) ? -1 : 1;
   return 0;
}

uint32 CommandSubcueData::CalculateChecksum() const
{
   uint32 sum = 0;
   for (const CommandEntryRef& e : _entries)
      if (e()) sum += e()->CalculateChecksum();
   return sum;
}

// A base class error returns before the present entries are cleared. The compact flag is only
// passed on to the base class.
status_t CommandSubcueData::SetFromArchive(const Message& archive, bool compact)
{
   const status_t ret = SubcueData::SetFromArchive(archive, compact);
   if (ret.IsError()) return ret;

   _entries.Clear();
   MessageRef entryArchive;
   for (uint32 i = 0; archive.FindMessage(FIELD_ENTRIES, i, entryArchive).IsOK(); i++)
   {
      if (entryArchive() == nullptr) continue;
      CommandEntryRef entry(newnothrow CommandEntry);
      if (entry() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         // Running out of memory drops this entry with a warning and goes on, so the call can
         // return B_NO_ERROR with fewer entries than the archive holds.
         continue;
      }
      (void)entry()->SetFromArchive(*entryArchive());
      if (_entries.AddTail(entry).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

// Stops at the first error; entries added before it remain in the archive.
status_t CommandSubcueData::SaveToArchive(Message& archive) const
{
   status_t ret = SubcueData::SaveToArchive(archive);
   if (ret.IsError()) return ret;
   for (const CommandEntryRef& e : _entries)
   {
      if (e() == nullptr) continue;
      MessageRef entryArchive = GetMessageFromPool(0);
      if (entryArchive() == nullptr) return B_OUT_OF_MEMORY;
      ret = e()->SaveToArchive(*entryArchive());
      if (ret.IsError()) return ret;
      ret = archive.AddMessage(FIELD_ENTRIES, entryArchive);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

String CommandSubcueData::ToString() const
{
   String ret;
   for (const CommandEntryRef& e : _entries)
      if (e())
      {
         ret += e()->ToString();
         ret += '\n';
      }
   return ret;
}

// Only ever raises metaData, so the caller's starting value acts as a minimum. Starting from 0,
// waits of 500, 2000 (disabled) and 1200 give 1200.
void CommandSubcueData::CalculateMetaData(uint32& metaData) const
{
   for (const CommandEntryRef& e : _entries)
      if ((e()) && (e()->IsEnabled()) && (e()->GetWaitTime() > metaData)) metaData = e()->GetWaitTime();
}

SubcueReferences CommandSubcueData::GetReferences() const
{
   SubcueReferences ret;
   // Runs from last to first, so when enabled entries share a reference name, the earliest entry's
   // ids are put last.
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
   {
      const CommandEntry* e = _entries[i - 1]();
      if ((e == nullptr) || (!e->IsEnabled())) continue;
      for (auto it = e->GetReferences().GetIterator(); it.HasCurrent(); it++)
         if (ret.Put(it.CurrentKey(), it.CurrentValue()).IsError()) return ret;
   }
   return ret;
}

// Disabled entries are considered too; the first command text that is not empty wins.
String CommandSubcueData::GetSuggestedTitle() const
{
   for (const CommandEntryRef& e : _entries)
      if ((e()) && (e()->GetCommandText().HasChars())) return e()->GetCommandText();
   return "Commands";
}

void CommandSubcueData::SortEntriesIntoExecutionOrder()
{
   _entries.Sort(ExecutionOrderCompareFunc());
}

MessageRef CreateOSCAuditionMessage(const OSCbuf_struct& packet)
{
   MessageRef audition = GetMessageFromPool(OSC_AUDITION_MESSAGE_WHAT);
   MessageRef subcueArchive = GetMessageFromPool(0);
   if ((audition() == nullptr) || (subcueArchive() == nullptr)) return MessageRef();

   const int32 size = OSC_packetSize(packet);
   // A size below zero is turned into 0 first, as the cast to unsigned would make it a huge
   // length.
   ConstByteBufferRef bytes = GetByteBufferFromPool(static_cast<uint32>((size > 0) ? size : 0), OSC_getPacket(packet));
   CommandEntryRef entry(newnothrow CommandEntry);
   if ((bytes() == nullptr) || (entry() == nullptr))
   {
      if (entry() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
      return MessageRef();
   }
   entry()->SetCommandData(bytes);

   // A temporary subcue writes the archive, so the audition message has the same layout as a saved
   // subcue. Its one entry carries just the packet, with empty type and command texts.
   CommandSubcueData subcue;
   if ((subcue.GetEntries().AddTail(entry).IsError()) || (subcue.SaveToArchive(*subcueArchive()).IsError()) ||
       (audition()->AddMessage(FIELD_AUDITION_SUBCUE, subcueArchive).IsError()))
      return MessageRef();
   return audition;
}

} // namespace qorvcommon
