// The multitrack deck that the simulated system publishes from the start, so that clients can follow one.
#ifndef SIMSYSTEM_SIMSAMPLEDECK_H
#define SIMSYSTEM_SIMSAMPLEDECK_H

#include "simsystem/ControlPointStore.h"

namespace simsystem
{

/** The unit and deck of the sample deck: its data is the value of [Reelbank, Deck, Media, 1, 1]. */
inline constexpr uint16 SIM_DECK_UNIT = 1;
inline constexpr uint16 SIM_DECK_NUMBER = 1;

/** Stores the sample deck's archive, compressed as the processor sends large values, under its control point: a
 *  deck with a trim of -6 dB, the on-complete command "next" and two entries, "intro.wav" (id 0) and "loop.wav"
 *  (id 1). */
status_t AddSampleDeck(ControlPointStore& store);

} // namespace simsystem

#endif
