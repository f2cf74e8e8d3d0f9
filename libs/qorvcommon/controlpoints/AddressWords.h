// The address words (control-point address tokens) that the library reads and builds addresses from, by name.
#ifndef QORVCOMMON_CONTROLPOINTS_ADDRESSWORDS_H
#define QORVCOMMON_CONTROLPOINTS_ADDRESSWORDS_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon::tok
{

// Gives names to category tokens, so that code can build and test control-point addresses without
// raw numbers. Word() takes the unsigned spelling, such as 0x8018, and returns the signed 16-bit
// value that an address stores, here 32792 - 65536 = -32744. Without that cast a stored token
// would never equal the literal, since the token widens to -32744 while 0x8018 stays 32792. The
// constants stand in rising order, and each lies between 0x8000 and 0x80D1, the range in which
// GetAddressTokenWord() finds a word.
inline constexpr corvid::int16 Word(corvid::uint16 t)
{
   return static_cast<corvid::int16>(t);
}

// This is -32768, the smallest 16-bit value, so it sorts first in the plain order; it is also
// entry 0 of _lxtokens.
inline constexpr corvid::int16 Minimum = Word(0x8000);
inline constexpr corvid::int16 Maximum = Word(0x8001);
// The value minus 0x8000 is the entry in _lxtokens, so this is entry 4. Values skipped between the
// constants, such as 0x8002 and 0x8003, are category tokens with words of their own and are not
// free for new names.
inline constexpr corvid::int16 Info = Word(0x8004);
inline constexpr corvid::int16 Set = Word(0x8005);
// Stands in front of a whole address, as [Master, address], where CP_FLAG_MASTERABLE is set; the
// address's own tokens move up one position.
inline constexpr corvid::int16 Master = Word(0x8006);
// Like FadeTime below, goes in front of an address whose flags allow it: CP_FLAG_WAIT_TIME here,
// CP_FLAG_FADE_TIME there.
inline constexpr corvid::int16 WaitTime = Word(0x8007);
inline constexpr corvid::int16 FadeTime = Word(0x8008);
inline constexpr corvid::int16 System = Word(0x8009);
inline constexpr corvid::int16 Input = Word(0x800A);
inline constexpr corvid::int16 Output = Word(0x800B);
inline constexpr corvid::int16 Aux = Word(0x800C);
inline constexpr corvid::int16 VGroup = Word(0x800D);
inline constexpr corvid::int16 Bus = Word(0x800E);
inline constexpr corvid::int16 Tessera = Word(0x800F);
inline constexpr corvid::int16 TimeCode = Word(0x8010);
inline constexpr corvid::int16 CueListPlayer = Word(0x8011);
inline constexpr corvid::int16 Reelbank = Word(0x8014);
inline constexpr corvid::int16 Level = Word(0x8018);
inline constexpr corvid::int16 Trim = Word(0x8019);
inline constexpr corvid::int16 Solo = Word(0x801A);
inline constexpr corvid::int16 Mute = Word(0x801B);
inline constexpr corvid::int16 Crossfade = Word(0x801D);
inline constexpr corvid::int16 Meter = Word(0x801E);
inline constexpr corvid::int16 Trajectory = Word(0x8025);
inline constexpr corvid::int16 Name = Word(0x8026);
inline constexpr corvid::int16 Listen = Word(0x802A);
inline constexpr corvid::int16 Deck = Word(0x802B);
inline constexpr corvid::int16 Loop = Word(0x802D);
inline constexpr corvid::int16 Count = Word(0x802E);
inline constexpr corvid::int16 LowLevel = Word(0x8030);
inline constexpr corvid::int16 Bypass = Word(0x8033);
inline constexpr corvid::int16 TimeBase = Word(0x8034);
inline constexpr corvid::int16 Position = Word(0x8035);
inline constexpr corvid::int16 PositionPercent = Word(0x8036);
inline constexpr corvid::int16 Duration = Word(0x8038);
inline constexpr corvid::int16 Offset = Word(0x8039);
inline constexpr corvid::int16 Scale = Word(0x803A);
inline constexpr corvid::int16 Spread = Word(0x803B);
inline constexpr corvid::int16 Rotation = Word(0x803C);
inline constexpr corvid::int16 X = Word(0x803E);
inline constexpr corvid::int16 Y = Word(0x803F);
inline constexpr corvid::int16 Delay = Word(0x8041);
inline constexpr corvid::int16 Settings = Word(0x8042);
inline constexpr corvid::int16 Active = Word(0x8043);
inline constexpr corvid::int16 A = Word(0x8045);
inline constexpr corvid::int16 B = Word(0x8046);
inline constexpr corvid::int16 ID = Word(0x8047);
inline constexpr corvid::int16 Index = Word(0x8048);
inline constexpr corvid::int16 Enable = Word(0x804D);
inline constexpr corvid::int16 Channel = Word(0x804E);
inline constexpr corvid::int16 Type = Word(0x8050);
inline constexpr corvid::int16 CueList = Word(0x8064);
inline constexpr corvid::int16 Cue = Word(0x8066);
inline constexpr corvid::int16 Subcue = Word(0x8068);
inline constexpr corvid::int16 Track = Word(0x806D);
inline constexpr corvid::int16 Status = Word(0x806E);
inline constexpr corvid::int16 Dropout = Word(0x8077);
inline constexpr corvid::int16 AVB = Word(0x8084);
inline constexpr corvid::int16 Test = Word(0x8087);
inline constexpr corvid::int16 Network = Word(0x8089);
inline constexpr corvid::int16 Triset = Word(0x808A);
inline constexpr corvid::int16 ASCII = Word(0x8090);
inline constexpr corvid::int16 Source = Word(0x8095);
inline constexpr corvid::int16 Button = Word(0x80A1);
inline constexpr corvid::int16 Row = Word(0x80A2);
inline constexpr corvid::int16 Column = Word(0x80A3);
inline constexpr corvid::int16 Effective = Word(0x80A6);
inline constexpr corvid::int16 Comment = Word(0x80A9);
inline constexpr corvid::int16 MatrixRow = Word(0x80AA);
inline constexpr corvid::int16 Normalized = Word(0x80B6);
inline constexpr corvid::int16 Moving = Word(0x80C5);
inline constexpr corvid::int16 Fault = Word(0x80C6);
inline constexpr corvid::int16 Pan = Word(0x80C8);
inline constexpr corvid::int16 MapFrom = Word(0x80C9);
inline constexpr corvid::int16 PresentationTime = Word(0x80CC);
inline constexpr corvid::int16 Pulse = Word(0x80CD);
inline constexpr corvid::int16 Deviance = Word(0x80CE);
inline constexpr corvid::int16 PolarPosition = Word(0x80CF);
inline constexpr corvid::int16 Radius = Word(0x80D0);
// Entry 209, the last of the 210 words. LAST_CATEGORY_TOKEN is one higher, 0x80D2, which counts as
// a category token but has no word.
inline constexpr corvid::int16 Angle = Word(0x80D1);

} // namespace qorvcommon::tok

#endif
