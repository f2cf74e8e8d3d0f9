/*
 * Builds a small deck in memory, saves it to a message, deflates that and stores the result as a
 * single control-point value. A failure at any step returns before the store is written, so no
 * half-built deck is published.
 */
#include "simsystem/SimSampleDeck.h"

#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/ReelbankDeckData.h"

namespace simsystem
{

status_t AddSampleDeck(ControlPointStore& store)
{
   qorvcommon::ReelbankDeckData deck;
   deck.SetTrim(-6.0f);
   deck.SetOnCompleteCommand("next");
   const char* const files[] = {"intro.wav", "loop.wav"};
   status_t ret;
   // The counter is both the entry's id and its index into files, so the bound must match that
   // array's length.
   for (uint16 id = 0; id < 2; id++)
   {
      Ref<qorvcommon::ReelbankDeckEntry> entry(newnothrow qorvcommon::ReelbankDeckEntry);
      if (entry() == nullptr) return B_OUT_OF_MEMORY;
      entry()->SetFileName(files[id]);
      if ((ret = deck.PutEntry(id, entry)).IsError()) return ret;
   }
   MessageRef archive = GetMessageFromPool();
   if (archive() == nullptr) return B_OUT_OF_MEMORY;
   if ((ret = deck.SaveToArchive(*archive())).IsError()) return ret;

   MessageRef deflated;
   if ((ret = qorvcommon::DeflateCueArchive(archive, 6, deflated)).IsError()) return ret;
   ControlPointValue value;
   value.SetValueMessage(deflated);
   return store.SetValue(ControlPointAddress(0x8014, 0x802B, 0x806C, SIM_DECK_UNIT, SIM_DECK_NUMBER), value);
}

} // namespace simsystem
