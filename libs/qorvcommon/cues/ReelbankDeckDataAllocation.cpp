// Channel and id allocation across a deck's entries: free play channels and ids, channel assignment for the
// entries that wait for it, swapping two playback channels, adding entries from elsewhere.
#include <bitset>

#include "qorvcommon/cues/ReelbankDeckData.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
constexpr int16 NUM_PLAY_CHANNELS = REELBANK_MAX_PLAY_CHANNEL + 1;

// A deck entry waits for its channels when the pending table holds that very entry under its id; a different
// entry pending under the same id (a caller's own table) is not yet in the deck, and the deck's one still counts.
bool IsWaitingEntry(const ReelbankDeckData::EntryTable* pending, uint16 id, const Ref<ReelbankDeckEntry>& entry)
{
   if (pending == nullptr) return false;
   const Ref<ReelbankDeckEntry>* waiting = pending->Get(id);
   return (waiting != nullptr) && ((*waiting)() == entry());
}
} // namespace

Queue<int16> ReelbankDeckData::GetNextUnusedPlayChannelsAux(uint32 count, int16 firstChannel, bool includeUsed,
                                                            const EntryTable* notCounted) const
{
   std::bitset<NUM_PLAY_CHANNELS> used;
   if (!includeUsed)
      for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
      {
         if (IsWaitingEntry(notCounted, it.CurrentKey(), it.CurrentValue())) continue;
         for (int16 ch : it.CurrentValue()()->GetPlayChannels())
            if ((ch >= 0) && (ch < NUM_PLAY_CHANNELS)) used.set(static_cast<size_t>(ch));
      }

   Queue<int16> result;
   for (int32 c = (firstChannel < 0) ? 0 : firstChannel; (c < NUM_PLAY_CHANNELS) && (result.GetNumItems() < count); c++)
      if ((includeUsed) || (!used.test(static_cast<size_t>(c))))
         if (result.AddTail(static_cast<int16>(c)).IsError()) break;
   return result;
}

Queue<int16> ReelbankDeckData::GetNextUnusedPlayChannels(uint32 count, int16 firstChannel, bool includeUsed) const
{
   return GetNextUnusedPlayChannelsAux(count, firstChannel, includeUsed, nullptr);
}

int16 ReelbankDeckData::GetNextUnusedEntryID() const
{
   for (int16 id = 0; id <= REELBANK_MAX_ALLOCATED_ENTRY_ID; id++)
      if (!_entries.ContainsKey(static_cast<uint16>(id))) return id;
   return -1;
}

void ReelbankDeckData::UpdateSends(const Hashtable<uint16, int32>& channelCounts)
{
   // The waiting entries stay in the deck's table while they are served (so that a failed allocation can never
   // lose one); they are only listed as pending, and pending entries do not count as using their channels.
   EntryTable pending;
   for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentValue()()->GetSendsMode() != REELBANK_SENDS_MODE_ASSIGNED)
         (void)pending.Put(it.CurrentKey(), it.CurrentValue()); // one that cannot be listed stays as it is

   UpdateSendsAux(pending, channelCounts, false, REELBANK_SENDS_MODE_BLOCK);
   UpdateSendsAux(pending, channelCounts, false, -1);
   UpdateSendsAux(pending, channelCounts, true, -1);
}

void ReelbankDeckData::UpdateSendsAux(EntryTable& pending, const Hashtable<uint16, int32>& channelCounts, bool force,
                                      int32 modeFilter)
{
   for (auto it = pending.GetIterator(); it.HasCurrent(); it++)
   {
      const uint16 id = it.CurrentKey();
      const Ref<ReelbankDeckEntry> entry = it.CurrentValue();
      if (entry() == nullptr) continue;

      int32 n = GetDefaultChannelCountForReelbankAction(entry()->GetAction());
      if (!force)
      {
         const int32* wanted = channelCounts.Get(id);
         if (((modeFilter >= 0) && (modeFilter != entry()->GetSendsMode())) || (wanted == nullptr) ||
             (!DoesReelbankActionGenerateSound(entry()->GetAction())))
            continue;
         n = *wanted;
      }

      if (n >= 0)
      {
         Queue<int16> channels;
         if (n > 0)
         {
            const Queue<int16>& current = entry()->GetPlayChannels();
            if ((entry()->GetSendsMode() == REELBANK_SENDS_MODE_BLOCK) && (current.HasItems()))
               channels = GetNextUnusedPlayChannelsAux(static_cast<uint32>(n), current.Head(), true, &pending);
            else
               channels = GetNextUnusedPlayChannelsAux(static_cast<uint32>(n), 0, false, &pending);
         }
         entry()->GetPlayChannels().SwapContents(channels);
      }
      entry()->SetSendsMode(REELBANK_SENDS_MODE_ASSIGNED);

      // Behind the entries already served. An entry that is not in the deck (a caller's own pending table) is put
      // in, replacing what the deck held under its id, and stays pending should that fail.
      const Ref<ReelbankDeckEntry>* inDeck = _entries.Get(id);
      if (((inDeck == nullptr) || ((*inDeck)() != entry())) && (PutEntry(id, entry).IsError())) continue;
      (void)_entries.MoveToBack(id);
      (void)pending.Remove(id);
   }
}

status_t ReelbankDeckData::SwapPlaybackChannels(int16 unitA, int16 channelA, int16 unitB, int16 channelB)
{
   const auto holds = [this](int16 unit)
   {
      for (const IndexRange& r : _units.GetRanges())
         if ((unit >= r.first) && (unit <= r.last)) return true;
      return false;
   };
   const bool inA = holds(unitA);
   const bool inB = holds(unitB);
   if ((!inA) && (!inB)) return B_ERROR;

   bool changed = false;
   for (auto it = _entries.GetIterator(); it.HasCurrent(); it++)
      for (int16& ch : it.CurrentValue()()->GetPlayChannels())
      {
         if (ch == channelA)
         {
            ch = channelB;
            changed = changed || (channelA != channelB);
         }
         else if (ch == channelB)
         {
            ch = channelA;
            changed = true;
         }
      }
   if (!changed) return B_ERROR;

   if (inA != inB)
   {
      // The deck is in one of the two units only: it moves to the other one.
      Queue<int16> units;
      status_t ret = _units.UnpackValues(units);
      if (ret.IsError()) return ret;
      const int16 from = inA ? unitA : unitB;
      const int16 to = inA ? unitB : unitA;
      for (int16& u : units)
         if (u == from) u = to;
      IndexRangeSet moved;
      ret = moved.SetFromUnpacked(units, 0, UINT32_MAX);
      if (ret.IsError()) return ret;
      _units = moved;
   }
   return B_NO_ERROR;
}

status_t ReelbankDeckData::AddMoreEntries(const EntryTable& moreEntries)
{
   for (auto it = moreEntries.GetIterator(); it.HasCurrent(); it++)
   {
      const int16 id = GetNextUnusedEntryID();
      if (id < 0) return B_ERROR;
      const status_t ret = PutEntry(static_cast<uint16>(id), it.CurrentValue());
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
