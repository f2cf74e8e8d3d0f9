// The control-point addresses of one channel that the plug-in follows and sets, and of the system's touch flags.
#pragma once

#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "tessera/TesseraTouch.h"

namespace TesseraChannelAddresses
{

using qorvcommon::ControlPointAddress;

// Cue list players whose active cue is the mix, channel and system snapshot.
inline constexpr int systemCueListPlayer = 1;
inline constexpr int mixCueListPlayer = 2;
inline constexpr int channelCueListPlayer = 3;

ControlPointAddress cueListPlayerActiveCue(int player); // CueListPlayer Active Cue ID, player
ControlPointAddress systemLevel();                      // System Level
ControlPointAddress position(int channel);              // MatrixRow Position
ControlPointAddress tesseraIdA(int channel);            // MatrixRow Tessera ID A
ControlPointAddress tesseraIdB(int channel);            // MatrixRow Tessera ID B
ControlPointAddress crossfade(int channel);             // MatrixRow Trajectory Crossfade
ControlPointAddress spread(int channel);                // MatrixRow Trajectory Spread
ControlPointAddress rate(int channel);                  // MatrixRow Trajectory Rate
ControlPointAddress trajectoryId(int channel);          // MatrixRow Trajectory ID
ControlPointAddress trajectoryStatus(int channel);      // MatrixRow Trajectory Status

/** Scratch Enable at the subject's scratch index for the channel (index 0 for the mix level). */
ControlPointAddress touchFlag(TesseraTouch::Subject subject, int channel);

} // namespace TesseraChannelAddresses
