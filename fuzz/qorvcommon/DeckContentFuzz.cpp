// Multitrack deck content from outside: the first byte picks what the rest is read as.
//   0: a flattened gain envelope ('RBge'), then evaluated along three kinds of track
//   1: a deck entry's archive (a flat message)
// What is read must write back to bytes that read to the same thing, and evaluation must stay bounded.
#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "qorvcommon/cues/ReelbankDeckEntry.h"
#include "qorvcommon/cues/ReelbankGainEnvelopeIterator.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

enum : uint8
{
   INPUT_FLAT_ENVELOPE = 0,
   INPUT_ENTRY_ARCHIVE,
   NUM_INPUT_KINDS
};

constexpr int64 SEC = 1000000000;

std::vector<uint8> Flat(const ReelbankGainEnvelope& e)
{
   std::vector<uint8> bytes(e.FlattenedSize());
   e.Flatten(bytes.data());
   return bytes;
}

/** Whether some point lies before the start of its table's segment (only malformed bytes put one there). */
bool HasNegativeTimes(const ReelbankGainEnvelope& env)
{
   for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++)
   {
      const int64* first = env.GetPointsTable(i).GetFirstKey();
      if ((first) && (*first < 0)) return true;
   }
   return false;
}

/** Walks the envelope over a track both ways, boundedly; with well-formed points each step moves in its
 *  direction. */
void Evaluate(const ReelbankGainEnvelope& env, const ReelbankDeckEntry& entry, int64 time)
{
   const bool ordered = !HasNegativeTimes(env);
   ReelbankGainEnvelopeIterator it(env, time, entry, -1);
   for (int i = 0; (i < 40) && (it.GetNextTime() != INT64_MAX); i++)
   {
      const int64 before = it.GetPosition();
      env.FindNextGain(it);
      if (ordered) FUZZ_CHECK(it.GetPosition() >= before);
   }
   for (int i = 0; (i < 40) && (it.GetPosition() > 0); i++)
   {
      const int64 before = it.GetPosition();
      env.FindPrevGain(it);
      if (ordered) FUZZ_CHECK(it.GetPosition() <= before);
   }

   Hashtable<int64, float> absolute;
   FUZZ_CHECK(env.SaveToAbsolutePointsTable(absolute, entry, -1).IsOK());
   FUZZ_CHECK(absolute.GetNumItems() <= env.GetNumPoints());

   ReelbankGainEnvelope changed(env);
   changed.AdjustEnvelopeType(env.GetEnvelopeType() ? 0 : 1, -1, entry);
   FUZZ_CHECK(changed.GetNumPoints() <= std::max<uint32>(env.GetNumPoints(), MAX_REPLICATED_GAIN_ENVELOPE_POINTS));
}

void CheckFlatEnvelope(const uint8* data, uint32 size)
{
   ReelbankGainEnvelope env;
   if (env.Unflatten(data, size).IsError()) return;

   const std::vector<uint8> flat = Flat(env);
   ReelbankGainEnvelope again(1 - env.GetEnvelopeType());
   FUZZ_CHECK(again.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   FUZZ_CHECK(Flat(again) == flat);
   // The one exception to reading back the same points: a lone 0 dB point at time 0 is the plain 0 dB level,
   // which flattens to no point at all.
   float constant;
   if ((!env.IsSimpleGain(false, &constant)) || (constant != 0.0f))
      FUZZ_CHECK(again.CalculateChecksum() == env.CalculateChecksum());
   else
      FUZZ_CHECK(again.GetNumPoints() == 0);

   ReelbankDeckEntry looped;
   looped.SetLoopStart(10 * SEC);
   looped.SetLoopEnd(12 * SEC);
   looped.SetLoopCount(3);
   ReelbankDeckEntry endless(looped);
   endless.SetLoopCount(-1);
   const int64 time = (size >= 10) ? LoadLittleEndian<int64>(data + size - 8) : 0;
   const ReelbankDeckEntry* const entries[] = {&GetEmptyDeckEntry(), &looped, &endless};
   for (const ReelbankDeckEntry* entry : entries)
   {
      Evaluate(env, *entry, 0);
      Evaluate(env, *entry, time);
   }
}

void CheckEntryArchive(const uint8* data, uint32 size)
{
   Message msg;
   if (msg.Unflatten(data, size).IsError()) return;

   ReelbankDeckEntry entry;
   if (entry.SetFromArchive(msg).IsError()) return;

   Message first;
   FUZZ_CHECK(entry.SaveToArchive(first).IsOK());
   ReelbankDeckEntry again;
   FUZZ_CHECK(again.SetFromArchive(first).IsOK());
   // Everything but the envelopes comes back as it was read (a lone 0 dB point may come back as no point).
   FUZZ_CHECK(again.IsEqualBase(entry));
   FUZZ_CHECK(again.GetPlayChannels() == entry.GetPlayChannels());
   FUZZ_CHECK(again.GetNumberedStrings().IsEqualTo(entry.GetNumberedStrings()));
   FUZZ_CHECK((again.GetSendsMode() == entry.GetSendsMode()) && (again.GetColor() == entry.GetColor()));
   Message second;
   FUZZ_CHECK(again.SaveToArchive(second).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(second) == corvid_fuzz::FlattenChecked(first));

   // Timing with the entry's own values stays within int64 (the sanitizer checks the arithmetic).
   const int64 played = std::max<int64>(entry.GetPlayLength(), 0);
   const int64 length = entry.GetLoopingPlayLengthNanoseconds(played);
   if (entry.GetLoopCount() == 1) FUZZ_CHECK(length == played);
   (void)entry.OverlapsWith(length, again, length);
   if ((entry.GetGainEnvelopes()()) && (entry.GetGainEnvelopes()->GetEnvelopes().HasItems()))
   {
      const ReelbankGainEnvelope* first = entry.GetGainEnvelopes()->GetEnvelopes().Head()();
      if (first) Evaluate(*first, entry, entry.GetPlayAtTime());
   }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 1) || (size > 0xFFFFFFF)) return 0;
   const uint32 rest = static_cast<uint32>(size - 1);
   switch (data[0] % NUM_INPUT_KINDS)
   {
   case INPUT_FLAT_ENVELOPE:
      CheckFlatEnvelope(data + 1, rest);
      break;
   case INPUT_ENTRY_ARCHIVE:
      CheckEntryArchive(data + 1, rest);
      break;
   }
   return 0;
}
