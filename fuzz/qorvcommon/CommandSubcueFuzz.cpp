// Command subcues from the automation database: the first byte picks what the rest is read as.
//   0: a command subcue's archive (a flat message); its entries' command data is dumped as OSC
//   1: a wait-time text
// An archive that was read must write back to one that reads and writes to the same bytes; wait texts settle after
// one round.
#include <vector>

#include "FuzzSupport.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/cues/CommandSubcueData.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

void ReadArchive(const uint8* data, uint32 size)
{
   Message archive;
   if (archive.Unflatten(data, size).IsError()) return;
   CommandSubcueData subcue;
   if (subcue.SetFromArchive(archive, false).IsError())
   {
      FUZZ_CHECK(archive.what != SUBCUE_TYPE_COMMANDS);
      return;
   }
   for (const CommandEntryRef& e : subcue.GetEntries())
   {
      FUZZ_CHECK(e() != nullptr);
      (void)e()->GetCommandDataAsOSCString();
      (void)e()->GetCommandDataAsHexString();
      (void)e()->GetCommandDataAsAnnotatedHexString();
      (void)e()->IsTrackFromTopBreakpointCommand();
   }
   (void)subcue.CalculateChecksum();
   (void)subcue.GetReferences();
   (void)subcue.GetSuggestedTitle();
   uint32 meta = 0;
   subcue.CalculateMetaData(meta);
   const String text = subcue.ToString();

   // The first rewrite may drop what has no written form (a reference name without ids); after it, nothing changes.
   Message first;
   FUZZ_CHECK(subcue.SaveToArchive(first).IsOK());
   CommandSubcueData again;
   FUZZ_CHECK(again.SetFromArchive(first, false).IsOK());
   FUZZ_CHECK(again.ToString() == text);
   Message second;
   FUZZ_CHECK(again.SaveToArchive(second).IsOK());
   CommandSubcueData third;
   FUZZ_CHECK(third.SetFromArchive(second, false).IsOK());
   Message fourth;
   FUZZ_CHECK(third.SaveToArchive(fourth).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(fourth) == corvid_fuzz::FlattenChecked(second));
   FUZZ_CHECK(third.CalculateChecksum() == again.CalculateChecksum());

   subcue.SortEntriesIntoExecutionOrder();
   const ExecutionOrderCompareFunc cmp;
   for (uint32 i = 1; i < subcue.GetEntries().GetNumItems(); i++)
      FUZZ_CHECK(cmp.Compare(subcue.GetEntries()[i - 1], subcue.GetEntries()[i], nullptr) <= 0);
}

void ReadWaitText(const uint8* data, uint32 size)
{
   uint32 wait;
   uint16 subOffset;
   CommandEntry::ParseWaitTimeFromString(String(reinterpret_cast<const char*>(data), size), wait, subOffset);
   FUZZ_CHECK(wait <= 999990);
   const String once = CommandEntry::GetWaitTimeString(wait, subOffset);
   CommandEntry::ParseWaitTimeFromString(once, wait, subOffset);
   FUZZ_CHECK(CommandEntry::GetWaitTimeString(wait, subOffset) == once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static QuietLog quiet;
   if ((size == 0) || (size > 1 + corvid_fuzz::MAX_FRAME_BODY)) return 0;
   const uint32 n = static_cast<uint32>(size - 1);
   if ((data[0] & 1) == 0)
      ReadArchive(data + 1, n);
   else
      ReadWaitText(data + 1, n);
   return 0;
}
