// CommandSubcueData: the subcue content that runs commands: an ordered list of command entries with its archive
// ("ssd_ext"), text, checksum, execution order and references; and the audition message that wraps one OSC packet
// into a one-entry command subcue.
#ifndef QORVCOMMON_CUES_COMMANDSUBCUEDATA_H
#define QORVCOMMON_CUES_COMMANDSUBCUEDATA_H

#include "qorvcommon/cues/CommandEntry.h"
#include "qorvcommon/cues/SubcueData.h"

namespace qorvcommon
{

struct OSCbuf_struct;

/** What-code of the audition message: 'qntE'. */
inline constexpr corvid::uint32 OSC_AUDITION_MESSAGE_WHAT = 0x716E7445;

/** Orders entries for execution: a null entry first, then by ascending wait time, then by ascending sub-offset. */
class ExecutionOrderCompareFunc
{
public:
   int Compare(const CommandEntryRef& a, const CommandEntryRef& b, void* cookie) const;
};

class CommandSubcueData : public SubcueData
{
public:
   CommandSubcueData() = default;

   corvid::uint32 GetSubcueType() const override { return SUBCUE_TYPE_COMMANDS; }
   /** The sum of the entries' checksums. */
   corvid::uint32 CalculateChecksum() const override;
   /** Replaces the entries with those of "ssd_ext"; B_TYPE_MISMATCH only for another what-code. */
   corvid::status_t SetFromArchive(const corvid::Message& archive, bool compact) override;
   /** Adds each entry's archive as the next item of "ssd_ext"; the first error ends it. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** Each entry's text and a line break, in list order. */
   corvid::String ToString() const override;
   /** Raises metaData to the longest wait time of an enabled entry. */
   void CalculateMetaData(corvid::uint32& metaData) const override;
   /** The references of the enabled entries; a name carries the ids of the first entry in list order that has it. */
   SubcueReferences GetReferences() const override;

   /** The command text of the first entry that has one, else "Commands". */
   corvid::String GetSuggestedTitle() const;
   /** Stable sort by ExecutionOrderCompareFunc. */
   void SortEntriesIntoExecutionOrder();

   const corvid::Queue<CommandEntryRef>& GetEntries() const { return _entries; }
   corvid::Queue<CommandEntryRef>& GetEntries() { return _entries; }

private:
   corvid::Queue<CommandEntryRef> _entries;
};

using CommandSubcueDataRef = corvid::Ref<CommandSubcueData>;

/** A 'qntE' message whose "csd" holds a command subcue of one default entry carrying a copy of the packet as its
 *  command data; null on failure. */
corvid::MessageRef CreateOSCAuditionMessage(const OSCbuf_struct& packet);

} // namespace qorvcommon

#endif
