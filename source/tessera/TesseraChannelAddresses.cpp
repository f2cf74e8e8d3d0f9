/*
 * Builds addresses from fixed numeric tokens, with the player or channel index, where there is
 * one, as the last part. The functions keep no state and pass the index on without checking its
 * range. The channel addresses all begin with the same row token.
 */
#include "tessera/TesseraChannelAddresses.h"

namespace TesseraChannelAddresses
{

namespace
{
constexpr int tokenMatrixRow = 0x80AA;
constexpr int tokenTrajectory = 0x8025;
constexpr int tokenTessera = 0x800F;
constexpr int tokenId = 0x8047;
} // namespace

ControlPointAddress cueListPlayerActiveCue(int player)
{
   return ControlPointAddress(0x8011, 0x8043, 0x8066, tokenId, player);
}

ControlPointAddress systemLevel()
{
   return ControlPointAddress(0x8009, 0x8018);
}

ControlPointAddress position(int channel)
{
   return ControlPointAddress(tokenMatrixRow, 0x8035, channel);
}

ControlPointAddress tesseraIdA(int channel)
{
   // Differs from tesseraIdB() in the fourth token only, 0x8045 against 0x8046, so a mix-up still
   // gives a well-formed address.
   return ControlPointAddress(tokenMatrixRow, tokenTessera, tokenId, 0x8045, channel);
}

ControlPointAddress tesseraIdB(int channel)
{
   return ControlPointAddress(tokenMatrixRow, tokenTessera, tokenId, 0x8046, channel);
}

ControlPointAddress crossfade(int channel)
{
   return ControlPointAddress(tokenMatrixRow, tokenTrajectory, 0x801D, channel);
}

ControlPointAddress spread(int channel)
{
   return ControlPointAddress(tokenMatrixRow, tokenTrajectory, 0x803B, channel);
}

ControlPointAddress rate(int channel)
{
   return ControlPointAddress(tokenMatrixRow, tokenTrajectory, 0x803D, channel);
}

ControlPointAddress trajectoryId(int channel)
{
   return ControlPointAddress(tokenMatrixRow, tokenTrajectory, tokenId, channel);
}

ControlPointAddress trajectoryStatus(int channel)
{
   return ControlPointAddress(tokenMatrixRow, tokenTrajectory, 0x806E, channel);
}

ControlPointAddress touchFlag(TesseraTouch::Subject subject, int channel)
{
   // The last part is the scratch index worked out from subject and channel; the bare channel
   // would lose the subject.
   return ControlPointAddress(0x8076, 0x804D,
                              TesseraTouch::ScratchIndex::getScratchIndexForSubjectAndIndex(subject, channel));
}

} // namespace TesseraChannelAddresses
