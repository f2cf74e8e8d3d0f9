// The address-info catalogue: every row through sample addresses of each of its patterns, the prefix families,
// the Select rows, the rows that look at index tokens, and the blank row.
#include <cfloat>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AddressInfoTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ValueCategoryDefaults.h"

using namespace qorvcommon;
using namespace addressinfotest;
using corvid::uint32;

namespace
{

// One sample address with the field values its catalogue row must hold. The table below fills it
// by position, so the order of the members is the order of the columns; moving a member means
// rewriting each line. Several samples may belong to one row, as the samples exist to reach each
// pattern and not to list rows.
struct ExpectedRow
{
   // The last words are often index numbers, and some rows look at their value: "Input Trough
   // Slope 4 1" and "Input Trough Slope 4 2" expect categories 81 and 82. Changing a number in a
   // sample can therefore change the row it reaches.
   const char* address; // a sample address of the row, tokens from position 0 on
   // Serves twice: it is compared with the row's category, and for a Cat() line it also picks the
   // shared default to compare with. The category alone does not settle the default: "Input Level
   // 1" and "Input Trim 1" are both 12, yet the first takes Cat() and the second F32(0.0f).
   ValueCategory valueCategory;
   // Four characters, packed by MakeFourCharCode only when compared, which keeps the table
   // readable and lets a blank row's 0 be told apart from each listed window.
   const char* windowType;
   // Kept as a plain number. The table uses 0, 1 and 2; an address without a row answers with
   // CP_SET_POLICY_BLANK instead, so 0 here means a real policy and not "unset".
   corvid::int32 setPolicy;
   // Kept as a plain number too. The highest one in the table is 37, on the PolarPosition samples,
   // and 0 is again a value of its own, different from CP_SYNTHESIS_POLICY_BLANK.
   corvid::int32 synthesisPolicy;
   // The complete flags word, not just the bits of interest. For example 0x42034 on "MatrixRow
   // Position 3" stands for bits 2, 4, 5, 13 and 18 set and the rest clear.
   uint32 flags;
   // A category word, turned into its token when compared. It need not be the first word of the
   // address: "Scratch Touched 1" expects VGroup and "MatrixRow Active Channel Set 1" expects Bus,
   // so do not fill it in from the address.
   const char* isolate1;
   // Second category for rows that have two, such as MatrixRow and Output for "MatrixRow Output
   // Level 1 2". Rows with one category or none say "Unknown" here.
   const char* isolate2;
   // Often the position of the first index token: in "Input Level 1" the 1 stands at position 2,
   // and 2 is expected. It is still a recorded value and not a derived one: "CueListPlayer
   // TimeCode Enable 1" expects 0, and "System Status Info" expects 4 with only three tokens.
   uint32 isolateIndex;
   // The row's own count, which can be lower than the number of words in the sample. "System
   // TimeBase 0" has three words but expects 2, because the row ends at TimeBase and the 0 only
   // fills the position after it.
   uint32 numTokens;
   // Cat() says that the row shares the default of its category, and the other forms say that it
   // has a default apart from it. The two are not interchangeable even where the values would be
   // equal, since a shared default is checked by the identity of the object.
   ExpectedDefault defaultValue;
};

// clang-format off
const ExpectedRow _expectedRows[] = {
   {"Set MatrixRow Trajectory Duration 1", 1, "qnw;", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Cat()},
   {"Set MatrixRow Trajectory Position 1", 1, "qnw;", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Cat()},
   {"Set MatrixRow Trajectory PositionPercent 1", 15, "qnw;", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Cat()},
   {"Set MatrixRow Trajectory Repetitions 1", 28, "qnw;", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Cat()},
   {"WaitTime Input Level 1", 17, "qnw2", 0, 0, 0x0, "Input", "Unknown", 3, 4, Cat()},
   {"FadeTime Input Level 1", 17, "qnw2", 0, 0, 0x0, "Input", "Unknown", 3, 4, Cat()},
   {"WaitTime Input Pan 1", 17, "qnw2", 0, 0, 0x0, "Input", "Unknown", 3, 4, Cat()},
   {"FadeTime Input Pan 1", 17, "qnw2", 0, 0, 0x0, "Input", "Unknown", 3, 4, Cat()},
   {"WaitTime MatrixRow Output Level 1 2", 17, "qnw<", 0, 0, 0x800, "MatrixRow", "Output", 4, 6, Cat()},
   {"FadeTime MatrixRow Output Level 1 2", 17, "qnw<", 0, 0, 0x800, "MatrixRow", "Output", 4, 6, Cat()},
   {"WaitTime MatrixRow Position 1", 17, "qnw;", 0, 0, 0x0, "MatrixRow", "Unknown", 3, 4, Cat()},
   {"FadeTime MatrixRow Position 1", 17, "qnw;", 0, 0, 0x0, "MatrixRow", "Unknown", 3, 4, Cat()},
   {"WaitTime MatrixRow Trajectory Crossfade 1", 17, "qnw;", 0, 0, 0x0, "MatrixRow", "Unknown", 4, 5, Cat()},
   {"FadeTime MatrixRow Trajectory Spread 1", 17, "qnw;", 0, 0, 0x0, "MatrixRow", "Unknown", 4, 5, Cat()},
   {"WaitTime MatrixRow Trajectory Level 1", 17, "qnw;", 0, 0, 0x10000, "MatrixRow", "Unknown", 4, 5, Cat()},
   {"FadeTime MatrixRow Trajectory Level 1", 17, "qnw;", 0, 0, 0x10000, "MatrixRow", "Unknown", 4, 5, Cat()},
   {"WaitTime Output Level 1", 17, "qnw3", 0, 0, 0x0, "Output", "Unknown", 3, 4, Cat()},
   {"FadeTime Output Level 1", 17, "qnw3", 0, 0, 0x0, "Output", "Unknown", 3, 4, Cat()},
   {"WaitTime System Level", 17, "qnwC", 0, 0, 0x0, "Unknown", "Unknown", 3, 3, Cat()},
   {"FadeTime System Level", 17, "qnwC", 0, 0, 0x0, "Unknown", "Unknown", 3, 3, Cat()},
   {"WaitTime VGroup Level 1", 17, "qnwF", 0, 0, 0x0, "VGroup", "Unknown", 3, 4, Cat()},
   {"FadeTime VGroup Level 1", 17, "qnwF", 0, 0, 0x0, "VGroup", "Unknown", 3, 4, Cat()},
   {"TimeBase Input Level 1", 32, "qnw0", 0, 0, 0x1, "Input", "Unknown", 3, 4, Cat()},
   {"TimeBase Input Pan 1", 32, "qnw0", 0, 0, 0x1, "Input", "Unknown", 3, 4, Cat()},
   {"TimeBase MatrixRow Output Level 1 2", 32, "qnw0", 0, 0, 0x800, "MatrixRow", "Output", 4, 6, Cat()},
   {"TimeBase MatrixRow Trajectory Crossfade 1", 32, "qnw0", 0, 0, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"TimeBase MatrixRow Trajectory Level 1", 32, "qnw0", 0, 0, 0x10000, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"TimeBase MatrixRow Trajectory Spread 1", 32, "qnw0", 0, 0, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"TimeBase Output Level 1", 32, "qnw0", 0, 0, 0x1, "Output", "Unknown", 3, 4, Cat()},
   {"TimeBase System Level 1", 32, "qnw0", 0, 0, 0x1, "Unknown", "Unknown", 3, 4, Cat()},
   {"TimeBase VGroup Level 1", 32, "qnw0", 0, 0, 0x1, "VGroup", "Unknown", 3, 4, Cat()},
   {"Tessera Comment 1", 16, "qnw;", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Tessera Name 1", 16, "qnw;", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Tessera Status 1", 1, "qnw;", 1, 32, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Trajectory Comment 1", 16, "qnw;", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Trajectory Name 1", 16, "qnw;", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Script Command 1", 16, "qnwO", 0, 0, 0x0, "Unknown", "Unknown", 2, 3, Cat()},
   {"Script Info 1", 16, "qnwO", 0, 0, 0x0, "Unknown", "Unknown", 2, 3, Cat()},
   {"Script Location 1", 16, "qnwO", 0, 0, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Script Module Filter 1", 16, "qnwO", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, Str("*")},
   {"Script Status 1", 41, "qnwO", 0, 0, 0x8000, "Unknown", "Unknown", 2, 3, Cat()},
   {"GPIO Analog Input Hysteresis 1 2", 57, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 6, Cat()},
   {"GPIO Analog Input Voltage 1 2", 57, "qnw0", 1, 0, 0x2, "Unknown", "Unknown", 4, 6, Cat()},
   {"GPIO Digital Input Active 1 2", 3, "qnw0", 1, 0, 0x2, "Unknown", "Unknown", 4, 6, Cat()},
   {"GPIO Digital Input Enable 1 2", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 6, Bool(true)},
   {"GPIO Digital Output Active 1 2", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 6, Cat()},
   {"GPIO MIDI Input Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Bool(true)},
   {"GPIO RS232 Input Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Bool(true)},
   {"GPIO RS422 Input Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Bool(true)},
   {"GPIO MIDI Output Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Bool(true)},
   {"GPIO RS232 Output Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Bool(true)},
   {"GPIO RS422 Output Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Bool(true)},
   {"GPIO RS232 Settings 9", 58, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, Cat()},
   {"GPIO RS422 Settings 9", 58, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, Cat()},
   {"GPIO TimeCode Input Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Bool(true)},
   {"CueList Comment 1", 16, "qnw:", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"CueList Name 1", 16, "qnw:", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Cue Comment 1", 16, "qnw9", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Cue Name 1", 16, "qnw9", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Subcue Comment 1", 16, "qnw8", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Subcue Name 1", 16, "qnw8", 1, 24, 0xc, "Unknown", "Unknown", 2, 3, Cat()},
   {"Recording Meter 1 2", 12, "qnwK", 1, 0, 0x2, "Unknown", "Unknown", 3, 4, Cat()},
   {"Scratch Enable 1", 3, "qnw0", 0, 0, 0x0, "Scratch", "Unknown", 2, 3, Cat()},
   {"Scratch Isolate 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 2, 3, Cat()},
   {"Scratch Level 1", 12, "qnw0", 0, 0, 0x0, "Scratch", "Unknown", 2, 3, Cat()},
   {"Scratch Name 1", 16, "qnw0", 0, 31, 0x0, "Scratch", "Unknown", 2, 3, Cat()},
   {"Scratch Touched 1", 3, "qnw0", 0, 0, 0x0, "VGroup", "Unknown", 2, 3, Cat()},
   {"Scratch Type 1", 1, "qnw0", 0, 0, 0x0, "Scratch", "Unknown", 2, 3, Cat()},
   {"OSC TimeCode Input Enable", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Bool(true)},
   {"OSC UDP Output Rate", 68, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"ASCII Command Log Filter", 16, "qnw1", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"ASCII Reply Log Filter", 16, "qnw1", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"OSC Command Log Filter", 16, "qnw1", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"OSC Reply Log Filter", 16, "qnw1", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"AES Receive Rate 3 1", 73, "qnw0", 1, 0, 0x2, "Unknown", "Unknown", 4, 5, Cat()},
   {"AES Receive Rate 12 1", 73, "qnw0", 1, 0, 0x2, "Unknown", "Unknown", 4, 5, Cat()},
   {"AES Receive Rate Converter Enable 1 2", 3, "qnw0", 0, 0, 0x1, "Unknown", "Unknown", 6, 7, Bool(true)},
   {"AES Transmit Clock Source 1 2", 74, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 5, 6, Cat()},
   {"AES Transmit Rate 1 2", 73, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Cat()},
   {"Row Column Button Duration 1 2", 30, "qnwY", 1, 8, 0x4, "Unknown", "Unknown", 3, 6, Cat()},
   {"Row Column Button Settings 1 2", 77, "qnwY", 0, 0, 0x0, "Unknown", "Unknown", 3, 6, Cat()},
   {"Row Column Button TimeBase 1 2", 30, "qnwY", 1, 0, 0x4, "Unknown", "Unknown", 3, 6, Cat()},
   {"Talvex Active Preset ID 1", 10, "qnw0", 0, 0, 0x0, "Talvex", "Unknown", 4, 5, Cat()},
   {"Ostrel Analog Input Pad Enable 1 2", 3, "qnw0", 0, 0, 0x400, "Ostrel", "Unknown", 5, 7, Cat()},
   {"Ostrel Analog Input Phantom Enable 1 2", 3, "qnw0", 0, 0, 0x400, "Ostrel", "Unknown", 5, 7, Cat()},
   {"Ostrel Analog Input Preamp Enable 1 2", 3, "qnw0", 0, 0, 0x400, "Ostrel", "Unknown", 5, 7, Cat()},
   {"Ostrel Analog Input Preamp Gain 1 2", 26, "qnw0", 0, 0, 0x400, "Ostrel", "Unknown", 5, 7, Cat()},
   {"Ostrel Analog Output Scale 1 2", 27, "qnw0", 0, 0, 0x400, "Ostrel", "Unknown", 4, 6, Cat()},
   {"PageGroup Maximum 1 2", 1, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 2, 4, I32(512)},
   {"PageGroup Minimum 1 2", 1, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 2, 4, I32(-512)},
   {"PageGroup Position 1 2", 1, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 2, 4, I32(0)},
   {"PageGroup Size 1 2", 1, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 2, 4, I32(1)},
   {"Input AES ASRC Enable 1", 3, "qnw0", 0, 0, 0x0, "Input", "Unknown", 4, 5, Bool(true)},
   {"Input Active Channel Set 1", 16, "qnw0", 1, 14, 0x0, "Unknown", "Unknown", 4, 5, Cat()},
   {"Input Channel Active 1", 3, "qnw2", 0, 0, 0x0, "Input", "Unknown", 3, 4, Cat()},
   {"Input Channel Enable 1", 3, "qnw2", 0, 0, 0x1, "Input", "Unknown", 3, 4, Bool(true)},
   {"Input Channel Test Active Index", 10, "qnwH", 0, 15, 0x0, "Unknown", "Unknown", 5, 5, I32(0)},
   {"Input Channel Test Active Offset", 10, "qnwH", 0, 0, 0x0, "Unknown", "Unknown", 5, 5, I32(0)},
   {"Input Channel Test Channel Set", 62, "qnwH", 0, 0, 0x0, "Unknown", "Unknown", 5, 5, Cat()},
   {"Input Channel Test Level", 12, "qnwH", 0, 0, 0x1, "Unknown", "Unknown", 4, 4, F32(-30.0f)},
   {"Input Channel Test Merge Enable", 3, "qnwH", 0, 0, 0x1, "Unknown", "Unknown", 5, 5, Cat()},
   {"Input Channel Test Status", 64, "qnwH", 0, 0, 0x8000, "Unknown", "Unknown", 4, 4, Cat()},
   {"Input Channel Test Type", 63, "qnwH", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"Input Channel Test WaitTime", 17, "qnwH", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, I32(250)},
   {"Input Clip 1", 3, "qnw2", 0, 0, 0x0, "Unknown", "Unknown", 2, 3, Cat()},
   {"Input Color 1", 51, "qnw2", 0, 0, 0x0, "Input", "Unknown", 2, 3, Cat()},
   {"Input Delay Bypass 1", 3, "qnw5", 0, 7, 0x1, "Input", "Unknown", 3, 4, Cat()},
   {"Input Delay Trim Bypass 1", 3, "qnw5", 0, 7, 0x1, "Input", "Unknown", 4, 5, Cat()},
   {"Input Delay Trim 9", 87, "qnw5", 0, 7, 0x1, "Input", "Unknown", 3, 4, Cat()},
   {"Input Delay 9", 79, "qnw5", 0, 7, 0x1, "Input", "Unknown", 2, 3, Cat()},
   {"Input Dynamics Bypass 1", 3, "qnw5", 0, 7, 0x1, "Input", "Unknown", 3, 4, Bool(true)},
   {"Input Dynamics Compressor Ratio 1", 5, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, Cat()},
   {"Input Dynamics Limiter Ratio 1", 5, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, Cat()},
   {"Input Dynamics Expander Ratio 1", 53, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, Cat()},
   {"Input Dynamics MakeupGain 1", 43, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 4, Cat()},
   {"Input Dynamics Meter 1", 12, "qnw5", 1, 0, 0x2, "Input", "Unknown", 3, 4, Cat()},
   {"Input Dynamics NoiseGate Range 1", 12, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, F32(0.0f)},
   {"Input Dynamics NoiseGate Attack 1", 35, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, I64(10000000)},
   {"Input Dynamics Expander Attack 1", 35, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, I64(10000000)},
   {"Input Dynamics NoiseGate Bypass 1", 3, "qnw5", 0, 7, 0x1, "Input", "Unknown", 4, 5, Bool(true)},
   {"Input Dynamics Expander Bypass 1", 3, "qnw5", 0, 7, 0x1, "Input", "Unknown", 4, 5, Bool(true)},
   {"Input Dynamics NoiseGate Hold 1", 44, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, I64(0)},
   {"Input Dynamics Expander Hold 1", 44, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, I64(0)},
   {"Input Dynamics NoiseGate Release 1", 35, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, I64(250000000)},
   {"Input Dynamics Expander Release 1", 35, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, I64(250000000)},
   {"Input Dynamics NoiseGate Threshold 1", 12, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, Cat()},
   {"Input Dynamics Expander Threshold 1", 12, "qnw5", 0, 0, 0x1, "Input", "Unknown", 4, 5, Cat()},
   {"Input EQ Bypass 1", 3, "qnw5", 0, 7, 0x41, "Input", "Unknown", 3, 4, Cat()},
   {"Input Effective Delay 1", 79, "qnw5", 1, 25, 0x0, "Input", "Unknown", 3, 4, Cat()},
   {"Input Effective Level 1", 12, "qnw2", 1, 22, 0x0, "Input", "Unknown", 3, 4, Cat()},
   {"Input Effective Solo 1", 3, "qnw2", 1, 23, 0x0, "Input", "Unknown", 3, 4, Cat()},
   {"Input Isolate 1", 3, "qnw2", 0, 0, 0x40, "Unknown", "Unknown", 2, 3, Cat()},
   {"Input Level 1", 12, "qnw2", 0, 2, 0x30, "Input", "Unknown", 2, 3, Cat()},
   {"Input Meter 1", 12, "qnw2", 1, 0, 0x2, "Unknown", "Unknown", 2, 3, Cat()},
   {"Input Mode 1", 89, "qnw2", 0, 0, 0x1, "Input", "Unknown", 2, 3, Cat()},
   {"Input Mute 1", 3, "qnw2", 0, 0, 0x40, "Input", "Unknown", 2, 3, Cat()},
   {"Input Name 1", 16, "qnw2", 0, 31, 0x0, "Input", "Unknown", 2, 3, Cat()},
   {"Input Pan 1", 4, "qnw2", 0, 1, 0x30, "Input", "Unknown", 2, 3, Cat()},
   {"Input Parametric BandBypass 1 2", 3, "qnw5", 0, 7, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Parametric Bypass 1", 3, "qnw5", 0, 7, 0x41, "Input", "Unknown", 3, 4, Cat()},
   {"Input Parametric Frequency 2 0", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(62.0f)},
   {"Input Parametric Frequency 5 0", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(62.0f)},
   {"Input Parametric Frequency 2 1", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(125.0f)},
   {"Input Parametric Frequency 5 1", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(125.0f)},
   {"Input Parametric Frequency 2 2", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(250.0f)},
   {"Input Parametric Frequency 5 2", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(250.0f)},
   {"Input Parametric Frequency 2 3", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(500.0f)},
   {"Input Parametric Frequency 5 3", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(500.0f)},
   {"Input Parametric Frequency 2 4", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(1000.0f)},
   {"Input Parametric Frequency 5 4", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(1000.0f)},
   {"Input Parametric Frequency 2 5", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(2000.0f)},
   {"Input Parametric Frequency 5 5", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(2000.0f)},
   {"Input Parametric Frequency 2 6", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(4000.0f)},
   {"Input Parametric Frequency 5 6", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(4000.0f)},
   {"Input Parametric Frequency 2 7", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(8000.0f)},
   {"Input Parametric Frequency 5 7", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(8000.0f)},
   {"Input Parametric Frequency 2 8", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(12000.0f)},
   {"Input Parametric Frequency 5 8", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(12000.0f)},
   {"Input Parametric Frequency 2 9", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(16000.0f)},
   {"Input Parametric Frequency 5 9", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(16000.0f)},
   {"Input Parametric Frequency 2 10", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(20.0f)},
   {"Input Parametric Frequency 5 10", 7, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, F32(20.0f)},
   {"Input Parametric Level 1 2", 11, "qnw5", 0, 7, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Parametric Name 1 2", 16, "qnw5", 0, 31, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Parametric Q 1 2", 6, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Parametric Status 1", 1, "qnw5", 1, 0, 0x1, "Input", "Unknown", 3, 4, Cat()},
   {"Input Parametric Type 1 2", 34, "qnw5", 0, 7, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Patch 1", 25, "qnw2", 0, 0, 0x1, "Input", "Unknown", 2, 3, I32(-1)},
   {"Input Solo Safe 1", 3, "qnw2", 0, 0, 0x1, "Input", "Unknown", 3, 4, Cat()},
   {"Input Solo 9", 3, "qnw2", 0, 0, 0x40, "Input", "Unknown", 2, 3, Cat()},
   {"Input Touched 1", 3, "qnw2", 0, 0, 0x40, "Input", "Unknown", 2, 3, Cat()},
   {"Input Trim 1", 12, "qnw2", 0, 0, 0x1, "Input", "Unknown", 2, 3, F32(0.0f)},
   {"Input Trough Bypass 1", 3, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 4, Cat()},
   {"Input Trough Frequency 2 0", 83, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 5 0", 83, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 2 1", 84, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 5 1", 84, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 2 2", 85, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 5 2", 85, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 2 3", 86, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 5 3", 86, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 2 4", 83, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Frequency 5 4", 83, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Level 1 2", 80, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Slope 4 1", 81, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input Trough Slope 4 2", 82, "qnw5", 0, 0, 0x1, "Input", "Unknown", 3, 5, Cat()},
   {"Input VGroup 1 2", 25, "qnw2", 0, 0, 0x0, "Input", "Unknown", 2, 4, Cat()},
   {"Output Active Channel Set 1", 16, "qnw0", 1, 14, 0x0, "Output", "Unknown", 4, 5, Cat()},
   {"Output AllPass BandBypass 1 2", 3, "qnw6", 0, 7, 0x1, "Output", "Unknown", 3, 5, Bool(true)},
   {"Output AllPass Bypass 1", 3, "qnw6", 0, 7, 0x41, "Output", "Unknown", 3, 4, Bool(true)},
   {"Output AllPass Frequency 2 0", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(32.0f)},
   {"Output AllPass Frequency 5 0", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(32.0f)},
   {"Output AllPass Frequency 2 1", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(64.0f)},
   {"Output AllPass Frequency 5 1", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(64.0f)},
   {"Output AllPass Frequency 2 2", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(128.0f)},
   {"Output AllPass Frequency 5 2", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(128.0f)},
   {"Output AllPass Frequency 2 3", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(128.0f)},
   {"Output AllPass Frequency 5 3", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(128.0f)},
   {"Output AllPass Q 1 2", 113, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Atmospheric Bypass 1", 3, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, Bool(true)},
   {"Output Atmospheric Distance 1", 97, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, F32(0.0f)},
   {"Output Atmospheric Gain 1", 18, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, F32(10.0f)},
   {"Output Channel Active 1", 3, "qnw3", 0, 0, 0x1, "Output", "Unknown", 3, 4, Cat()},
   {"Output Channel Test Active Index", 10, "qnwI", 0, 15, 0x0, "Unknown", "Unknown", 5, 5, I32(0)},
   {"Output Channel Test Active Offset", 10, "qnwI", 0, 0, 0x0, "Unknown", "Unknown", 5, 5, I32(0)},
   {"Output Channel Test Channel Set", 62, "qnwI", 0, 0, 0x0, "Unknown", "Unknown", 5, 5, Cat()},
   {"Output Channel Test Level", 12, "qnwI", 0, 0, 0x1, "Unknown", "Unknown", 4, 4, F32(-30.0f)},
   {"Output Channel Test Merge Enable", 3, "qnwI", 0, 0, 0x1, "Unknown", "Unknown", 5, 5, Cat()},
   {"Output Channel Test Status", 64, "qnwI", 0, 0, 0x8000, "Unknown", "Unknown", 4, 4, Cat()},
   {"Output Channel Test Type", 63, "qnwI", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"Output Channel Test WaitTime", 17, "qnwI", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, I32(250)},
   {"Output Clip 1", 3, "qnw3", 0, 0, 0x0, "Unknown", "Unknown", 2, 3, Cat()},
   {"Output Color 1", 51, "qnw3", 0, 0, 0x0, "Output", "Unknown", 2, 3, Cat()},
   {"Output Delay Bypass 1", 3, "qnw6", 0, 7, 0x1, "Output", "Unknown", 3, 4, Cat()},
   {"Output Delay Trim Bypass 1", 3, "qnw6", 0, 7, 0x1, "Output", "Unknown", 4, 5, Cat()},
   {"Output Delay Trim 9", 88, "qnw6", 0, 7, 0x1, "Output", "Unknown", 3, 4, Cat()},
   {"Output Delay 9", 24, "qnw6", 0, 7, 0x1, "Output", "Unknown", 2, 3, Cat()},
   {"Output DelayIntegration Type 1", 103, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, Cat()},
   {"Output Dynamics Bypass 1", 3, "qnw6", 0, 7, 0x1, "Output", "Unknown", 3, 4, Bool(true)},
   {"Output Dynamics Compressor Ratio 1", 5, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, Cat()},
   {"Output Dynamics Limiter Ratio 1", 5, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, Cat()},
   {"Output Dynamics Expander Ratio 1", 53, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, Cat()},
   {"Output Dynamics MakeupGain 1", 43, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 4, Cat()},
   {"Output Dynamics Meter 1", 12, "qnw6", 1, 0, 0x2, "Output", "Unknown", 3, 4, Cat()},
   {"Output Dynamics NoiseGate Range 1", 12, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, F32(0.0f)},
   {"Output Dynamics NoiseGate Attack 1", 35, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, I64(10000000)},
   {"Output Dynamics Expander Attack 1", 35, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, I64(10000000)},
   {"Output Dynamics NoiseGate Bypass 1", 3, "qnw6", 0, 7, 0x1, "Output", "Unknown", 4, 5, Bool(true)},
   {"Output Dynamics Expander Bypass 1", 3, "qnw6", 0, 7, 0x1, "Output", "Unknown", 4, 5, Bool(true)},
   {"Output Dynamics NoiseGate Hold 1", 44, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, I64(0)},
   {"Output Dynamics Expander Hold 1", 44, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, I64(0)},
   {"Output Dynamics NoiseGate Release 1", 35, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, I64(250000000)},
   {"Output Dynamics Expander Release 1", 35, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, I64(250000000)},
   {"Output Dynamics NoiseGate Threshold 1", 12, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, Cat()},
   {"Output Dynamics Expander Threshold 1", 12, "qnw6", 0, 0, 0x1, "Output", "Unknown", 4, 5, Cat()},
   {"Output EQ Bypass 1", 3, "qnw6", 0, 7, 0x41, "Output", "Unknown", 3, 4, Cat()},
   {"Output Effective Delay 1", 24, "qnw6", 1, 25, 0x0, "Output", "Unknown", 3, 4, Cat()},
   {"Output Effective Level 1", 12, "qnw3", 1, 22, 0x0, "Output", "Unknown", 3, 4, Cat()},
   {"Output Effective Solo 1", 3, "qnw3", 1, 23, 0x0, "Output", "Unknown", 3, 4, Cat()},
   {"Output HighPass Bypass 1", 3, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, Bool(true)},
   {"Output HighPass Frequency 1", 102, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, F32(40.0f)},
   {"Output HighPass Type 1", 101, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, I32(11)},
   {"Output Invert 1", 3, "qnw3", 0, 0, 0x40, "Output", "Unknown", 2, 3, Cat()},
   {"Output Isolate 1", 3, "qnw3", 0, 0, 0x40, "Unknown", "Unknown", 2, 3, Cat()},
   {"Output Level 1", 12, "qnw3", 0, 2, 0x30, "Output", "Unknown", 2, 3, Cat()},
   {"Output LowPass Bypass 1", 3, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, Bool(true)},
   {"Output LowPass Frequency 1", 100, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, F32(160.0f)},
   {"Output LowPass Type 1", 99, "qnw0", 0, 0, 0x0, "Output", "Unknown", 3, 4, I32(11)},
   {"Output Meter 1", 12, "qnw3", 1, 0, 0x2, "Unknown", "Unknown", 2, 3, Cat()},
   {"Output Mute 1", 3, "qnw3", 0, 0, 0x40, "Output", "Unknown", 2, 3, Cat()},
   {"Output Name 1", 16, "qnw3", 0, 31, 0x0, "Output", "Unknown", 2, 3, Cat()},
   {"Output Output Isolate 1", 3, "qnw<", 0, 7, 0x40, "Unknown", "Unknown", 3, 4, Cat()},
   {"Output Parametric BandBypass 1 2", 3, "qnw6", 0, 7, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Parametric Bypass 1", 3, "qnw6", 0, 7, 0x41, "Output", "Unknown", 3, 4, Cat()},
   {"Output Parametric Frequency 2 0", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(62.0f)},
   {"Output Parametric Frequency 5 0", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(62.0f)},
   {"Output Parametric Frequency 2 1", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(125.0f)},
   {"Output Parametric Frequency 5 1", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(125.0f)},
   {"Output Parametric Frequency 2 2", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(250.0f)},
   {"Output Parametric Frequency 5 2", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(250.0f)},
   {"Output Parametric Frequency 2 3", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(500.0f)},
   {"Output Parametric Frequency 5 3", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(500.0f)},
   {"Output Parametric Frequency 2 4", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(1000.0f)},
   {"Output Parametric Frequency 5 4", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(1000.0f)},
   {"Output Parametric Frequency 2 5", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(2000.0f)},
   {"Output Parametric Frequency 5 5", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(2000.0f)},
   {"Output Parametric Frequency 2 6", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(4000.0f)},
   {"Output Parametric Frequency 5 6", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(4000.0f)},
   {"Output Parametric Frequency 2 7", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(8000.0f)},
   {"Output Parametric Frequency 5 7", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(8000.0f)},
   {"Output Parametric Frequency 2 8", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(12000.0f)},
   {"Output Parametric Frequency 5 8", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(12000.0f)},
   {"Output Parametric Frequency 2 9", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(16000.0f)},
   {"Output Parametric Frequency 5 9", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(16000.0f)},
   {"Output Parametric Frequency 2 10", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(20.0f)},
   {"Output Parametric Frequency 5 10", 7, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, F32(20.0f)},
   {"Output Parametric Level 1 2", 11, "qnw6", 0, 7, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Parametric Name 1 2", 16, "qnw6", 0, 31, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Parametric Q 1 2", 6, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Parametric Status 1", 1, "qnw6", 1, 0, 0x1, "Output", "Unknown", 3, 4, Cat()},
   {"Output Parametric Type 1 2", 34, "qnw6", 0, 7, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Patch 1", 25, "qnw3", 0, 0, 0x1, "Output", "Unknown", 2, 3, I32(-1)},
   {"Output Solo Safe 1", 3, "qnw3", 0, 0, 0x1, "Output", "Unknown", 3, 4, Cat()},
   {"Output Solo 9", 3, "qnw3", 0, 0, 0x40, "Output", "Unknown", 2, 3, Cat()},
   {"Output System Enable 1", 3, "qnw3", 0, 0, 0x40, "Output", "Unknown", 3, 4, Bool(true)},
   {"Output Touched 1", 3, "qnw3", 0, 0, 0x40, "Output", "Unknown", 2, 3, Cat()},
   {"Output Trim 1", 12, "qnw3", 0, 0, 0x1, "Output", "Unknown", 2, 3, F32(0.0f)},
   {"Output Trough Bypass 1", 3, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 4, Cat()},
   {"Output Trough Frequency 2 0", 83, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 5 0", 83, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 2 1", 84, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 5 1", 84, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 2 2", 85, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 5 2", 85, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 2 3", 86, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 5 3", 86, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 2 4", 83, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Frequency 5 4", 83, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Level 1 2", 80, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Slope 4 1", 81, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output Trough Slope 4 2", 82, "qnw6", 0, 0, 0x1, "Output", "Unknown", 3, 5, Cat()},
   {"Output VGroup 1 2", 25, "qnw3", 0, 0, 0x1, "Output", "Unknown", 2, 4, Cat()},
   {"System AVB Network Enable 1", 3, "qnw0", 1, 30, 0xc, "Unknown", "Unknown", 4, 5, Cat()},
   {"System AVB PresentationTime", 115, "qnw0", 0, 34, 0xc, "Unknown", "Unknown", 3, 3, Cat()},
   {"System Active Channel Test Type", 61, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 5, 5, I32(-32765)},
   {"System Color", 51, "qnwC", 0, 0, 0x0, "System", "Unknown", 2, 2, Cat()},
   {"System Effective Level", 12, "qnwC", 1, 22, 0x0, "System", "Unknown", 3, 3, Cat()},
   {"System External Clock Source", 16, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"System Geometry", 45, "qnw0", 1, 0, 0x8, "Unknown", "Unknown", 2, 2, Cat()},
   {"System Hold", 3, "qnwC", 0, 7, 0x1, "Unknown", "Unknown", 2, 2, Cat()},
   {"System Isolate", 3, "qnwC", 0, 0, 0x0, "Unknown", "Unknown", 2, 2, Cat()},
   {"System Level", 12, "qnwC", 0, 2, 0x30, "System", "Unknown", 2, 2, Cat()},
   {"System LowLevel TimeBase", 30, "qnw0", 0, 0, 0x2, "Unknown", "Unknown", 3, 3, Cat()},
   {"System Meter Fault", 3, "qnw0", 1, 29, 0x1, "Unknown", "Unknown", 3, 3, Cat()},
   {"System Meter Geometry", 93, "qnw0", 1, 0, 0x1, "Unknown", "Unknown", 3, 3, Cat()},
   {"System Mute", 3, "qnwC", 0, 0, 0x1, "System", "Unknown", 2, 2, Cat()},
   {"System Name", 16, "qnwC", 0, 31, 0x0, "System", "Unknown", 2, 2, Cat()},
   {"System Network Settings", 16, "qnw0", 1, 16, 0xc, "Unknown", "Unknown", 3, 3, Cat()},
   {"System Pulse", 1, "qnw0", 1, 0, 0x1, "Unknown", "Unknown", 2, 2, Cat()},
   {"System Status Info", 16, "qnw?", 0, 0, 0xc, "Unknown", "Unknown", 4, 3, Cat()},
   {"System Status Level", 1, "qnw?", 0, 0, 0xc, "Unknown", "Unknown", 4, 3, I32(4)},
   {"System Subcue Log Level", 1, "qnw0", 0, 0, 0x1, "Unknown", "Unknown", 4, 4, I32(3)},
   {"System Taper Type", 60, "qnw0", 0, 0, 0x1, "Unknown", "Unknown", 3, 3, I32(0)},
   {"System TimeBase 0", 30, "qnw0", 0, 12, 0x1, "Unknown", "Unknown", 2, 2, Cat()},
   {"System TimeBase Deviance", 52, "qnw0", 0, 36, 0x1, "Unknown", "Unknown", 3, 3, Cat()},
   {"System TimeCode 0", 40, "qnw0", 1, 0, 0x2, "Unknown", "Unknown", 2, 2, Cat()},
   {"System TimeCode Count 1", 69, "qnw0", 1, 18, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"System TimeCode Enable", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 3, Bool(true)},
   {"System TimeCode Freewheel Duration", 30, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, I64(333333330)},
   {"System TimeCode Hint", 54, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 3, Cat()},
   {"System Touched", 3, "qnwC", 0, 0, 0x0, "System", "Unknown", 2, 2, Cat()},
   {"System Trim", 12, "qnwC", 0, 0, 0x1, "System", "Unknown", 2, 2, F32(0.0f)},
   {"System Type", 1, "qnw0", 1, 0, 0x8, "Unknown", "Unknown", 2, 2, Cat()},
   {"System Unknown", 1, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 2, 2, Cat()},
   {"VGroup Active Channel Set 1", 16, "qnw0", 1, 14, 0x0, "VGroup", "Unknown", 4, 5, Cat()},
   {"VGroup Color 1", 51, "qnwF", 0, 0, 0x0, "VGroup", "Unknown", 2, 3, Cat()},
   {"VGroup Effective Level 1", 12, "qnwF", 1, 22, 0x0, "VGroup", "Unknown", 3, 4, Cat()},
   {"VGroup Effective Solo 1", 3, "qnwF", 1, 23, 0x0, "VGroup", "Unknown", 3, 4, Cat()},
   {"VGroup Isolate 1", 3, "qnwF", 0, 0, 0x40, "Unknown", "Unknown", 2, 3, Cat()},
   {"VGroup Level 1", 12, "qnwF", 0, 2, 0x30, "VGroup", "Unknown", 2, 3, F32(0.0f)},
   {"VGroup Mute 1", 3, "qnwF", 0, 0, 0x40, "VGroup", "Unknown", 2, 3, Cat()},
   {"VGroup Name 1", 16, "qnwF", 0, 31, 0x0, "VGroup", "Unknown", 2, 3, Cat()},
   {"VGroup Solo Safe 1", 3, "qnwF", 0, 0, 0x1, "VGroup", "Unknown", 3, 4, Cat()},
   {"VGroup Solo 9", 3, "qnwF", 0, 0, 0x40, "VGroup", "Unknown", 2, 3, Cat()},
   {"VGroup Touched 1", 3, "qnwF", 0, 0, 0x40, "VGroup", "Unknown", 2, 3, Cat()},
   {"VGroup Trim 1", 12, "qnwF", 0, 0, 0x1, "VGroup", "Unknown", 2, 3, F32(0.0f)},
   {"CueListPlayer Active Cue ID 1", 10, "qnwD", 0, 7, 0x8004, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Active Cue Name 1", 16, "qnwD", 1, 0, 0x4, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Active CueEntry ID 1", 75, "qnwD", 0, 7, 0x8004, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Active CueEntry Index 1", 10, "qnwD", 0, 7, 0x8004, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Active CueList ID 0", 10, "qnwD", 0, 7, 0x0, "Unknown", "Unknown", 4, 5, I32(0)},
   {"CueListPlayer Active CueList ID 1", 10, "qnwD", 0, 7, 0x0, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Active Duration 1", 30, "qnwD", 1, 8, 0x4, "Unknown", "Unknown", 3, 4, Cat()},
   {"CueListPlayer Active TimeBase 1", 30, "qnwD", 1, 0, 0x4, "Unknown", "Unknown", 3, 4, Cat()},
   {"CueListPlayer Button Duration 1", 30, "qnwD", 1, 8, 0x4, "Unknown", "Unknown", 3, 4, Cat()},
   {"CueListPlayer Button TimeBase 1", 30, "qnwD", 1, 0, 0x4, "Unknown", "Unknown", 3, 4, Cat()},
   {"CueListPlayer Enable 3", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 2, 3, Bool(true)},
   {"CueListPlayer Enable 12", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 2, 3, Bool(true)},
   {"CueListPlayer Enable Address", 16, "qnwD", 0, 7, 0x0, "Unknown", "Unknown", 3, 3, Cat()},
   {"CueListPlayer Enable Subcue Type", 16, "qnwD", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"CueListPlayer Isolate Address", 16, "qnwD", 0, 7, 0x0, "Unknown", "Unknown", 3, 3, Cat()},
   {"CueListPlayer Isolate Subcue Type", 16, "qnwD", 0, 0, 0x0, "Unknown", "Unknown", 4, 4, Cat()},
   {"CueListPlayer Next Cue ID 1", 10, "qnwD", 1, 7, 0x4, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Next Cue Name 1", 16, "qnwD", 1, 0, 0x4, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Next CueEntry ID 1", 75, "qnwD", 0, 7, 0x4, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Next CueEntry Index 1", 10, "qnwD", 0, 7, 0x4, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer Reelbank Next Media 1 2", 29, "qnw0", 1, 0, 0x4, "Unknown", "Unknown", 5, 6, Cat()},
   {"CueListPlayer Status CueEntry ID 1", 10, "qnwD", 0, 0, 0x4, "Unknown", "Unknown", 4, 5, Cat()},
   {"CueListPlayer TimeCode Enable 1", 3, "qnwD", 0, 0, 0x0, "Unknown", "Unknown", 0, 4, Bool(true)},
   {"Reelbank Channel Count 1 2", 1, "qnw0", 2, 0, 0xc, "Unknown", "Unknown", 3, 5, Cat()},
   {"Reelbank Channel Deck 1 2", 10, "qnw0", 2, 0, 0xc, "Unknown", "Unknown", 3, 5, Cat()},
   {"Reelbank Channel Status 1 2", 1, "qnw0", 2, 0, 0xc, "Unknown", "Unknown", 3, 5, Cat()},
   {"Reelbank Deck Duration 1 2", 30, "qnwK", 2, 0, 0xc, "Reelbank", "Deck", 3, 5, Cat()},
   {"Reelbank Deck Hold 1 2", 3, "qnwK", 0, 11, 0x1040, "Reelbank", "Deck", 3, 5, Cat()},
   {"Reelbank Deck Isolate 1 2", 3, "qnwK", 0, 0, 0x1040, "Unknown", "Unknown", 3, 5, Cat()},
   {"Reelbank Deck Media 1 2", 29, "qnwK", 0, 11, 0x0, "Reelbank", "Deck", 3, 5, EmptyMessage()},
   {"Reelbank Deck Position 1 2", 30, "qnwK", 0, 4, 0x2004, "Reelbank", "Deck", 3, 5, Cat()},
   {"Reelbank Deck PositionPercent 1 2", 15, "qnwK", 0, 4, 0x2004, "Reelbank", "Deck", 3, 5, Cat()},
   {"Reelbank Deck Status 1 2", 37, "qnwK", 0, 11, 0x8000, "Reelbank", "Deck", 3, 5, Cat()},
   {"Reelbank Deck TimeBase 1 2", 30, "qnw0", 0, 7, 0x0, "Reelbank", "Deck", 3, 5, Cat()},
   {"Reelbank Deck Track Level 1 2 3", 12, "qnw0", 2, 21, 0xc, "Unknown", "Unknown", 6, 7, Cat()},
   {"Reelbank Dropout Status 1", 3, "qnw0", 2, 13, 0xc, "Unknown", "Unknown", 3, 4, Cat()},
   {"Reelbank Dropout TimeBase 1", 30, "qnw0", 2, 0, 0xc, "Unknown", "Unknown", 3, 4, Cat()},
   {"Reelbank Media Path 1", 16, "qnwK", 0, 0, 0x0, "Reelbank", "Unknown", 3, 4, Str("/tmp/supportfiles:~/rbkmaudio")},
   {"Reelbank Meter 1 2", 12, "qnwK", 1, 0, 0x2, "Unknown", "Unknown", 3, 4, Cat()},
   {"Reelbank Name 1", 16, "qnwK", 0, 31, 0x0, "Reelbank", "Unknown", 2, 3, Cat()},
   {"Reelbank Recording Path 1", 16, "qnwK", 0, 0, 0x0, "Reelbank", "Unknown", 3, 4, Str("~/rbkmaudio")},
   {"Reelbank TimeCode Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, Bool(true)},
   {"Reelbank TimeCode Settings 1", 46, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, I64(INT64_C(0x20000005000000FA))},
   {"Reelbank Track Count 1 2", 1, "qnw0", 2, 0, 0xc, "Unknown", "Unknown", 3, 5, Cat()},
   {"Reelbank Track Duration 1 2", 30, "qnw0", 2, 0, 0xc, "Unknown", "Unknown", 3, 5, Cat()},
   {"Reelbank Track Loop 1 2", 52, "qnw0", 2, 0, 0xc, "Unknown", "Unknown", 3, 5, Cat()},
   {"Reelbank Track Name 1 2", 16, "qnw0", 2, 0, 0xc, "Unknown", "Unknown", 3, 5, Cat()},
   {"Reelbank Track Path Name 1 2", 29, "qnw0", 0, 0, 0xc, "Unknown", "Unknown", 4, 6, Cat()},
   {"MatrixRow Active Channel Set 1", 16, "qnw0", 1, 14, 0x0, "Bus", "Unknown", 4, 5, Cat()},
   {"MatrixRow Active Triset Name A 1", 16, "qnw;", 1, 17, 0x0, "MatrixRow", "Trajectory", 5, 6, Cat()},
   {"MatrixRow Active Triset Name B 1", 16, "qnw;", 1, 17, 0x0, "MatrixRow", "Trajectory", 5, 6, Cat()},
   {"MatrixRow Color 1", 51, "qnw<", 0, 0, 0x0, "MatrixRow", "Trajectory", 2, 3, Cat()},
   {"MatrixRow MapFrom MatrixRow 1", 25, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow MapFrom Offset X 1", 48, "qnw;", 0, 0, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow MapFrom Offset Z 1", 48, "qnw;", 0, 0, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow MapFrom Rotation 1", 9, "qnw;", 0, 0, 0x0, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow MapFrom Scale X 1", 49, "qnw;", 0, 0, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow MapFrom Scale Z 1", 49, "qnw;", 0, 0, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow MapFrom Source Position 1", 13, "qnw;", 1, 5, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Meter 1", 12, "qnw<", 1, 0, 0x2, "MatrixRow", "Trajectory", 2, 3, Cat()},
   {"MatrixRow Name 1", 16, "qnw<", 0, 31, 0x0, "MatrixRow", "Trajectory", 2, 3, Cat()},
   {"MatrixRow Output Delay 3 1", 78, "qnw<", 0, 0, 0x800, "MatrixRow", "Output", 3, 5, Cat()},
   {"MatrixRow Output Delay 12 1", 78, "qnw<", 0, 0, 0x800, "MatrixRow", "Output", 3, 5, Cat()},
   {"MatrixRow Output Delay Bypass 1 2", 3, "qnw<", 0, 0, 0x800, "MatrixRow", "Output", 4, 6, Cat()},
   {"MatrixRow Output Delay Trim 1 2", 114, "qnw<", 0, 0, 0x800, "MatrixRow", "Output", 4, 6, Cat()},
   {"MatrixRow Output Effective Trim 1 2", 111, "qnw<", 1, 22, 0x0, "MatrixRow", "Output", 3, 6, Cat()},
   {"MatrixRow Output Isolate 1", 3, "qnw<", 0, 7, 0x40, "Unknown", "Unknown", 3, 4, Cat()},
   {"MatrixRow Output Level 1 2", 111, "qnw<", 0, 3, 0x830, "MatrixRow", "Output", 3, 5, Cat()},
   {"MatrixRow Output VGroup 1 2 3", 25, "qnw<", 0, 0, 0x800, "MatrixRow", "Output", 3, 6, Cat()},
   {"MatrixRow PolarPosition 3", 116, "qnw;", 0, 37, 0x42034, "MatrixRow", "Trajectory", 2, 3, Cat()},
   {"MatrixRow PolarPosition 12", 116, "qnw;", 0, 37, 0x42034, "MatrixRow", "Trajectory", 2, 3, Cat()},
   {"MatrixRow PolarPosition Angle 1", 118, "qnw;", 0, 20, 0x2004, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow PolarPosition Radius 1", 117, "qnw;", 0, 20, 0x2004, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Position 3", 13, "qnw;", 0, 5, 0x42034, "MatrixRow", "Trajectory", 2, 3, Cat()},
   {"MatrixRow Position 12", 13, "qnw;", 0, 5, 0x42034, "MatrixRow", "Trajectory", 2, 3, Cat()},
   {"MatrixRow Position X 1", 76, "qnw;", 0, 20, 0x2004, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Position Y 1", 76, "qnw;", 0, 20, 0x2004, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Tessera Comment A 1", 16, "qnw;", 0, 35, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Tessera Name A 1", 16, "qnw;", 0, 35, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Tessera Comment B 1", 16, "qnw;", 0, 35, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Tessera Name B 1", 16, "qnw;", 0, 35, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Tessera ID A 1", 10, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, I32(0)},
   {"MatrixRow Tessera ID B 1", 10, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, I32(-1)},
   {"MatrixRow Trajectory Active Crossfade 1", 33, "qnw;", 1, 6, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Active Level 1", 111, "qnw;", 1, 6, 0x10000, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Active Position 1", 30, "qnw;", 1, 9, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Active PositionPercent 1", 15, "qnw;", 1, 9, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Active Spread 1", 15, "qnw;", 1, 6, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Active WaitTime Duration 1", 30, "qnw;", 1, 33, 0x0, "MatrixRow", "Trajectory", 5, 6, Cat()},
   {"MatrixRow Trajectory Active FadeTime Duration 1", 30, "qnw;", 1, 33, 0x0, "MatrixRow", "Trajectory", 5, 6, Cat()},
   {"MatrixRow Trajectory Crossfade 1", 33, "qnw;", 0, 1, 0x30, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory Hold 1", 3, "qnw;", 0, 7, 0x40, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory ID 1", 10, "qnw;", 0, 0, 0x0, "MatrixRow", "Trajectory", 3, 4, I32(0)},
   {"MatrixRow Trajectory Isolate 1", 3, "qnw;", 0, 0, 0x40, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory Level 1", 111, "qnw;", 0, 2, 0x10030, "MatrixRow", "Trajectory", 3, 4, F32(0.0f)},
   {"MatrixRow Trajectory Maximum X 1", 48, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, F32(FLT_MAX)},
   {"MatrixRow Trajectory Maximum Z 1", 48, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, F32(FLT_MAX)},
   {"MatrixRow Trajectory Minimum X 1", 48, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, F32(-FLT_MAX)},
   {"MatrixRow Trajectory Minimum Z 1", 48, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, F32(-FLT_MAX)},
   {"MatrixRow Trajectory Moving 1", 3, "qnw;", 1, 28, 0x0, "MatrixRow", "Trajectory", 3, 4, Bool(true)},
   {"MatrixRow Trajectory Name 1", 16, "qnw;", 0, 35, 0x0, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory Comment 1", 16, "qnw;", 0, 35, 0x0, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory Offset X 1", 48, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Offset Z 1", 48, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Position 1", 30, "qnw;", 0, 9, 0x42034, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory PositionPercent 1", 15, "qnw;", 0, 9, 0x42034, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory Rate 1", 8, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory Repetitions 1", 28, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 3, 4, F32(1.0f)},
   {"MatrixRow Trajectory Rotation 1", 9, "qnw;", 0, 0, 0x0, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory Scale X 1", 49, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Scale Z 1", 49, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"MatrixRow Trajectory Spread 1", 15, "qnw;", 0, 1, 0x30, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory Status 1", 47, "qnw;", 0, 7, 0x8000, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory TimeBase 1", 112, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 3, 4, Cat()},
   {"MatrixRow Trajectory TimeCode Enable 1", 3, "qnw;", 0, 7, 0x0, "MatrixRow", "Trajectory", 4, 5, Cat()},
   {"Pellion Active Crosspoint Count 1", 1, "qnw0", 0, 0, 0x4, "Unknown", "Unknown", 4, 5, Cat()},
   {"Pellion Analog Scale 1", 27, "qnw0", 0, 0, 0x400, "Unknown", "Unknown", 3, 4, Cat()},
   {"Pellion Atmospheric Altitude 1", 98, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, F32(0.0f)},
   {"Pellion Atmospheric Humidity 1", 18, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, F32(0.5f)},
   {"Pellion Atmospheric Temperature 1", 96, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, F32(20.0f)},
   {"Pellion Display Color 1", 95, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, Cat()},
   {"Pellion Display Level 1", 94, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, Cat()},
   {"Pellion Display Lock 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 4, Cat()},
   {"Pellion Display Name 1 2", 16, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 5, Cat()},
   {"Pellion Isolate 1", 3, "qnw0", 0, 7, 0x40, "Unknown", "Unknown", 2, 3, Cat()},
   {"Pellion Kevaspan Bypass 1 2", 3, "qnw0", 0, 0, 0x0, "Pellion", "Unknown", 3, 5, Bool(true)},
   {"Pellion Kevaspan Control Type 1 2", 105, "qnw0", 0, 0, 0x0, "Pellion", "Unknown", 4, 6, Cat()},
   {"Pellion Kevaspan Element Count 1 2", 107, "qnw0", 0, 0, 0x0, "Pellion", "Unknown", 4, 6, Cat()},
   {"Pellion Kevaspan Element Location 1 2", 108, "qnw0", 0, 0, 0x0, "Pellion", "Unknown", 4, 6, Cat()},
   {"Pellion Kevaspan Name 1 2", 16, "qnw0", 0, 31, 0x0, "Unknown", "Unknown", 3, 5, Cat()},
   {"Pellion Kevaspan Output Index 1 2", 109, "qnw0", 0, 0, 0x0, "Pellion", "Unknown", 4, 6, Cat()},
   {"Pellion Kevaspan Output Size 1 2", 106, "qnw0", 0, 0, 0x0, "Pellion", "Unknown", 4, 6, Cat()},
   {"Pellion Kevaspan Product Type 1 2", 110, "qnw0", 0, 0, 0x0, "Pellion", "Unknown", 4, 6, Cat()},
   {"Pellion Kevaspan Splay 1 2", 104, "qnw0", 0, 0, 0x0, "Pellion", "Unknown", 3, 5, Cat()},
   {"Pellion Nyrel3 Bus Address 1", 92, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 4, 5, Cat()},
   {"Pellion Nyrel3 Console Probe Channel 1", 91, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 5, 6, Cat()},
   {"Pellion Nyrel3 Processor Probe Channel 1", 91, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 5, 6, Cat()},
   {"Pellion Nyrel3 Console Probe Point 1", 90, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 5, 6, Cat()},
   {"Pellion Nyrel3 Processor Probe Point 1", 90, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 5, 6, Cat()},
   {"Pellion Output AES ASRC Enable 1", 3, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 5, 6, Bool(true)},
   {"Pellion Talker PresentationTime 1 2", 115, "qnw0", 0, 0, 0x0, "Unknown", "Unknown", 3, 5, Cat()},
};
// clang-format on

void ExpectRow(const ControlPointAddressInfo& info, const ExpectedRow& e)
{
   // The checks are non-fatal throughout, so one wrong field does not hide the others. None of
   // them prints the address; the caller's SCOPED_TRACE supplies it.
   EXPECT_EQ(info.GetValueCategory(), e.valueCategory);
   // The text is packed into the same integer form the row stores, so a failure here prints two
   // numbers and not the four characters.
   EXPECT_EQ(info.GetWindowType(), MakeFourCharCode(e.windowType));
   // Cast to the type of the table's column, so a failure shows the number to look up in the
   // table.
   EXPECT_EQ(static_cast<corvid::int32>(info.GetSetPolicy()), e.setPolicy);
   EXPECT_EQ(static_cast<corvid::int32>(info.GetSynthesisPolicy()), e.synthesisPolicy);
   // Equality on the whole word also catches a bit too many. "MatrixRow Output Level 1 2" expects
   // 0x830, so a row with only 0x30 fails, and so does "Output Level 1" if it gains 0x800.
   EXPECT_EQ(GetCPFlagsWord(info.GetFlags()), e.flags);
   // The category is compared as a token value, so the words in the table must be ones that
   // Token() knows, in the same spelling as in the addresses.
   EXPECT_EQ(info.GetIsolateCategory1(), Token(e.isolate1));
   EXPECT_EQ(info.GetIsolateCategory2(), Token(e.isolate2));
   EXPECT_EQ(info.GetIsolateIndex(), e.isolateIndex);
   EXPECT_EQ(info.GetNumTokens(), e.numTokens);
   // Expected of both kinds of row. Even a row with a default such as I32(512) does not own it, so
   // "own default" in these tests means "not the category's" and says nothing about who holds the
   // object.
   EXPECT_FALSE(info.OwnsDefaultValue());
   // A shared default must be the very object GetDefaultValueForCategory gives, hence the
   // comparison of addresses: an equal copy would fail. A default of the row's own is compared by
   // ExpectOwnDefault against the kind and value in the table.
   if (e.defaultValue.kind == ExpectedDefault::CATEGORY)
      EXPECT_EQ(&info.GetDefaultValue(), &GetDefaultValueForCategory(e.valueCategory));
   else
      ExpectOwnDefault(info.GetDefaultValue(), e.defaultValue);
}

} // namespace

// Pins the size of the catalogue. Adding or removing a row changes these totals on purpose, and
// the numbers here, the counts in WindowAndFlagCountsOverAllRows and the sample table must then be
// changed together.
TEST(AddressInfoCatalogueTest, TablesAreReadWithoutErrors)
{
   // No lookup comes before this call, so the statistics must be complete without one: asking for
   // them has to be enough to have the tables read.
   const AddressInfoCatalogueStats s = GetAddressInfoCatalogueStats();
   // A separate check from the totals below, since an error that leaves the number of rows as it
   // was would not show in them.
   EXPECT_EQ(s.numBuildErrors, 0u);
   // 394 printed rows, one of them (the trough slope) held as two for each of Input and Output, and 31 family rows
   EXPECT_EQ(s.numTableRows, 396u);
   // Family rows are counted apart because they belong to the Select rule and the prefixes (Info,
   // Normalized, ASCII, Master) and not to one printed address pattern. They are sampled in
   // SelectRowsAndPrefixFamilies.
   EXPECT_EQ(s.numFamilyRows, 31u);
   // Undoes the split to get back to the printed list: 396 - 2 = 394 rows, and 394 + 31 = 425. The
   // 2 is one extra row each for Input and Output, because their trough slope row answers with
   // category 81 or 82 depending on the index.
   EXPECT_EQ(s.numTableRows - 2 + s.numFamilyRows, 425u);
}

// Takes each sample through the lookup, compares the row it gives field by field, and collects the
// distinct rows. The final count works in the other direction: a table row that no sample reaches
// makes the set too small, so a new row needs a new sample as well.
TEST(AddressInfoCatalogueTest, EveryRowThroughSampleAddresses)
{
   // Holds addresses of row objects beyond the lookup that gave them, which relies on the
   // catalogue keeping each row in one place. As a set it folds samples of the same row: the four
   // log-filter samples add a single entry.
   std::set<const ControlPointAddressInfo*> reached;
   for (const ExpectedRow& e : _expectedRows)
   {
      // Names the sample in each failure below, including those raised inside ExpectRow.
      SCOPED_TRACE(e.address);
      const ControlPointAddress a = Address(e.address);
      // Has to be asked separately, because GetAddressInfo returns just one row: if two patterns
      // fitted the address, the lookup could still give the expected one and the overlap would
      // stay hidden.
      EXPECT_EQ(CountMatchingAddressInfoPatterns(a), 1u); // the tables never overlap
      const ControlPointAddressInfo& info = GetAddressInfo(a);
      ExpectRow(info, e);
      // Compares addresses, not contents. The collected set depends on it, since a row rebuilt at
      // each lookup would be counted once per sample.
      EXPECT_EQ(&GetAddressInfo(a), &info); // the same row object every time
      // Samples that lead to a row already in the set change nothing here, so repeated samples are
      // allowed and cannot raise the count.
      reached.insert(&info);
   }
   // every table row is reached by some sample (the log-filter row is shared by four patterns)
   EXPECT_EQ(reached.size(), GetAddressInfoCatalogueStats().numTableRows);
}

// Addresses that look close to a real one but must match nothing. The lookup returns a reference
// and so has no way to report "not found"; callers recognise a miss by the blank values checked
// here.
TEST(AddressInfoCatalogueTest, BlankRow)
{
   // A default-constructed record serves as the model of a blank row. Its checksum is compared at
   // the end of the loop.
   const ControlPointAddressInfo blank;
   // Each entry misses for a different reason. For the Master entries the row behind the prefix
   // decides: "Input Mute" carries 0x40 and has a Master form, while "Input Level" carries 0x30
   // and has none. A Master row itself carries 0x1, which is why a second Master in front gives
   // nothing.
   const char* const blanks[] = {
       "",                      // all zero
       "3 Input Level",         // an index first
       "Minimum Input Level 2", // a first token without rows
       "Maximum Input Level 2",
       "Average Input Level 2",
       "Unknown Input Level 2",
       "Info",                 // its rest is all zero
       "Master Select",        // [Select] has no masterable row
       "Master Input Level 2", // Input Level is not masterable
       "System TimeBase 3",    // the time-base row wants exactly 0
       "System TimeBase 5",
       "MatrixRow Output Delay Level", // position 3 is a category other than Trim and Bypass
       "Input Aux",
       "Master Master Input Mute", // a Master row is not masterable itself
   };
   // Contents are compared here rather than object identity, so the loop says what a miss looks
   // like to a caller.
   for (const char* text : blanks)
   {
      SCOPED_TRACE(text);
      const ControlPointAddressInfo& info = GetAddressInfo(Address(text));
      // Zero is none of the four-character window codes, so it cannot be taken for a real window.
      EXPECT_EQ(info.GetWindowType(), 0u);
      // The blank policies are values of their own. Real rows stay at 2 or below for the set
      // policy and at 37 or below for the synthesis policy, as WindowAndFlagCountsOverAllRows
      // checks, so a miss differs from a row with policy 0.
      EXPECT_EQ(info.GetSetPolicy(), CP_SET_POLICY_BLANK);
      EXPECT_EQ(info.GetSynthesisPolicy(), CP_SYNTHESIS_POLICY_BLANK);
      EXPECT_EQ(GetCPFlagsWord(info.GetFlags()), 0u);
      // Real rows can have unknown categories too, for example "Input Meter 1", so this value
      // alone does not mark a miss.
      EXPECT_EQ(info.GetIsolateCategory1(), ISOLATE_CATEGORY_UNKNOWN);
      EXPECT_EQ(info.GetIsolateCategory2(), ISOLATE_CATEGORY_UNKNOWN);
      // The plainest sign of a miss: rows of the catalogue have at least one token. Other tests
      // here use a count of 0 or above 0 to tell blank from found.
      EXPECT_EQ(info.GetNumTokens(), 0u);
      // Category 0 comes with the shared empty value checked next, and not with a default looked
      // up for category 0.
      EXPECT_EQ(info.GetValueCategory(), 0);
      // Identity again: a miss must give the one shared empty value and not an equal one made for
      // the record.
      EXPECT_EQ(&info.GetDefaultValue(), &GetSharedEmptyControlPointValue());
      // Sums up the comparison with the default-constructed record; it comes last, so the failures
      // above it already name the field when one of those is wrong.
      EXPECT_EQ(info.CalculateChecksum(), blank.CalculateChecksum());
   }
   // a non-negative first token has no Select row either
   EXPECT_EQ(&GetAddressInfo(ControlPointAddress(5, Token("Select"), 3)), &GetAddressInfo(Address("")));
}

namespace
{

// A shorter form of ExpectedRow for the Select and prefix rows. Isolate categories and default are
// left out because they follow one rule for all the cases: unknown categories, and the category's
// shared default.
struct FamilyCase
{
   const char* address;
   // The prefix and not the inner address sets it: "Info Input Level 4" expects 50 and "Normalized
   // Input Level 4" expects 15, although "Input Level" itself is category 12.
   ValueCategory valueCategory;
   // Among the cases only the Info rows expect 1; the others expect 0.
   corvid::int32 setPolicy;
   // Differs by family: 10 for Info, 27 for Normalized, 26 for ASCII and 7 for Master. The Select
   // rows and the log-filter row have 0, which tells them from a family row.
   corvid::int32 synthesisPolicy;
   // Select rows carry 0x40, Master rows 0x1, and the other cases nothing. The flags of the inner
   // row are not passed on: "Input Mute" has 0x40, but "Master Input Mute" has 0x1.
   uint32 flags;
   // The position after Select for the Select rows: 2 for "Input Select 3" and 3 for "Cue 7
   // Select". Family rows have 0.
   uint32 isolateIndex;
   // Info, Normalized and ASCII add one to the inner row's count: "Input Level 4" has 3, so its
   // Info form has 4 and the nested one 5. Master drops the trailing index instead: Master, Input
   // and Mute make 3, with or without the 5 in the sample. The Reelbank Deck rows keep one more
   // position, giving 4 + 1 = 5.
   uint32 numTokens;
};

} // namespace

// Covers the rows that are found by rule and not by a printed pattern: Select at position 1 or 2,
// and prefixes that are answered only when the rest of the address has a row of its own. The cases
// also fix which rule wins when two could apply.
TEST(AddressInfoCatalogueTest, SelectRowsAndPrefixFamilies)
{
   // Where rules compete, the order is visible in the results. "Info Select 1" gives category 3
   // and 0x40, so Select wins over the Info family. "ASCII Command Log Filter" gives synthesis
   // policy 0 and isolate index 4, so the table row wins over the ASCII family, which would give
   // 26 and 0.
   const FamilyCase cases[] = {
       {"Input Select 3", 3, 0, 0, 0x40, 2, 3},
       {"Cue 7 Select", 3, 0, 0, 0x40, 3, 4},
       {"Info Select 1", 3, 0, 0, 0x40, 2, 3}, // the Select rule comes before the families
       {"Aux 7 Select", 3, 0, 0, 0x40, 3, 4},  // also for first tokens without rows
       {"Info Input Level 4", 50, 1, 10, 0x0, 0, 4},
       {"Info System Level", 50, 1, 10, 0x0, 0, 3},
       {"Info Info Input Level 4", 50, 1, 10, 0x0, 0, 5}, // nested
       {"Normalized Input Level 4", 15, 0, 27, 0x0, 0, 4},
       {"Normalized Reelbank Deck Track Level 1 2 3", 15, 0, 27, 0x0, 0, 8},
       {"ASCII Input Name 2", 16, 0, 26, 0x0, 0, 4},
       {"ASCII Command Log Filter", 16, 0, 0, 0x0, 4, 4}, // the log-filter row, not the family
       {"ASCII Reply Log Filter", 16, 0, 0, 0x0, 4, 4},
       {"Master Input Mute", 3, 0, 7, 0x1, 0, 3},
       {"Master Input Mute 5", 3, 0, 7, 0x1, 0, 3},
       {"Master Reelbank Deck Isolate", 3, 0, 7, 0x1, 0, 5}, // one token more: the row has bit 12
       {"Master Reelbank Deck Hold 1 2", 3, 0, 7, 0x1, 0, 5},
       {"Master Input Select", 3, 0, 7, 0x1, 0, 3}, // [Input, Select] is a masterable Select row
   };
   for (const FamilyCase& c : cases)
   {
      SCOPED_TRACE(c.address);
      // The address has to pass the prefix rule and then match inside it as well. "Info Info Input
      // Level 4" shows that the rest of the address may itself be a prefix form.
      const ControlPointAddressInfo& info = GetAddressInfo(Address(c.address));
      EXPECT_EQ(info.GetValueCategory(), c.valueCategory);
      EXPECT_EQ(static_cast<corvid::int32>(info.GetSetPolicy()), c.setPolicy);
      EXPECT_EQ(static_cast<corvid::int32>(info.GetSynthesisPolicy()), c.synthesisPolicy);
      EXPECT_EQ(GetCPFlagsWord(info.GetFlags()), c.flags);
      EXPECT_EQ(info.GetIsolateIndex(), c.isolateIndex);
      EXPECT_EQ(info.GetNumTokens(), c.numTokens);
      // True of the cases listed, the log-filter row included. A family row does not take over the
      // inner row's category: "Input Level 1" has Input, its Info form has none.
      EXPECT_EQ(info.GetIsolateCategory1(), ISOLATE_CATEGORY_UNKNOWN);
      // None of the cases has a default of its own, not even where the inner row has one, so the
      // expected object follows from the category alone.
      EXPECT_EQ(&info.GetDefaultValue(), &GetDefaultValueForCategory(c.valueCategory));
   }
   // The Select rule holds for every negative first token, also those past the last category token.
   const ControlPointAddressInfo& row1 = GetAddressInfo(Address("Input Select 3"));
   // The two Select rows differ in where the word stands. The first has it at position 1 with
   // three tokens, this one at position 2 with four.
   const ControlPointAddressInfo& row2 = GetAddressInfo(Address("Cue 7 Select"));
   // Addresses made from raw tokens, because these first tokens are numbers and have no word to
   // write. As a signed 16-bit value 0x80D3 is 32979 - 65536 = -32557, so it is negative like -1
   // and -2 and the Select rule must accept it.
   const struct
   {
      ControlPointAddress address;
      // The expected row object, taken from the two lookups above, so the check shows that the
      // first token has no influence on the row.
      const ControlPointAddressInfo* row;
   } selects[] = {
       {ControlPointAddress(-1, Token("Select"), 3), &row1},
       {ControlPointAddress(-2, 7, Token("Select")), &row2},
       {ControlPointAddress(static_cast<corvid::int16>(0x80D3), Token("Select")), &row1},
   };
   // Comparing addresses is enough here, since the fields of both rows were checked in the loop
   // above. The address is printed because these entries have no sample text.
   for (const auto& c : selects) EXPECT_EQ(&GetAddressInfo(c.address), c.row) << c.address.ToString().Cstr();

   // [ASCII, Command, Log, Level]: [Command, Log, Level] has no row, so neither has the ASCII form
   EXPECT_EQ(GetAddressInfo(Address("ASCII Command Log Level")).GetNumTokens(), 0u);
   // rows of one family differ only in their number of tokens
   EXPECT_NE(&GetAddressInfo(Address("Info Input Level 4")), &GetAddressInfo(Address("Info System Level")));
   // Both have four tokens and so share a row, although one speaks of Input and the other of
   // Output. An Info row therefore carries nothing that would tell a caller which address it was
   // asked for.
   EXPECT_EQ(&GetAddressInfo(Address("Info Input Level 4")), &GetAddressInfo(Address("Info Output Level 9")));
}

// For some rows the category words are not enough: an index value, or the lack of a further word,
// decides which row answers. These cases walk the borders, such as the last listed index, the
// first one past it, and negative numbers.
TEST(AddressInfoCatalogueTest, RowsThatLookAtIndexTokens)
{
   // Only the two fields that an index can change in these cases. The remaining fields of the same
   // rows are compared through _expectedRows.
   struct Case
   {
      const char* address;
      // Changes with the index for the trough rows: their frequency goes from 83 to 86 for the
      // second index 0 to 3, and back to 83 for others such as 7.
      ValueCategory valueCategory;
      // Changes with the index for the parametric and all-pass frequencies, where the category
      // stays 7 and only the default tells the rows apart.
      ExpectedDefault defaultValue;
   };
   // The second index picks the variant; the first is free. Parametric frequencies have own rows
   // for 0 to 9, and both 10 and -1 fall through to 20.0. All-pass indices 2 and 3 both expect
   // 128.0. For the trough slope -5, 0 and 1 expect 81, while 2 and 32767 expect 82, so the border
   // lies between 1 and 2.
   const Case cases[] = {
       {"Input Parametric Frequency 5 0", 7, F32(62.0)},
       {"Input Parametric Frequency 5 9", 7, F32(16000.0)},
       {"Input Parametric Frequency 5 10", 7, F32(20.0)},
       {"Output Parametric Frequency 5 -1", 7, F32(20.0)},
       {"Output AllPass Frequency 1 2", 7, F32(128.0)},
       {"Output AllPass Frequency 1 3", 7, F32(128.0)},
       {"Output AllPass Frequency 1 0", 7, F32(32.0)},
       {"Output Trough Frequency 2 7", 83, Cat()},
       {"Output Trough Frequency 2 3", 86, Cat()},
       {"Input Trough Slope 1 0", 81, Cat()},
       {"Input Trough Slope 1 2", 82, Cat()},
       {"Input Trough Slope 1 0", 81, Cat()}, // in either order of lookup
       {"Input Trough Slope 1 -5", 81, Cat()},
       {"Output Trough Slope 1 32767", 82, Cat()},
       {"CueListPlayer Active CueList ID 0", 10, I32(0)},
       {"CueListPlayer Active CueList ID 4", 10, Cat()},
       {"System TimeBase", 30, Cat()},
       {"System TimeCode 0", 40, Cat()},
       {"Input Delay 3", 79, Cat()},
       {"Input Delay Trim 3", 87, Cat()},
       {"Input Delay Trim Bypass 3", 3, Cat()},
       {"Input Delay Level", 79, Cat()},
       {"MatrixRow Position 4", 13, Cat()},
       {"MatrixRow Position X 4", 76, Cat()},
       {"MatrixRow Output Delay 2 5", 78, Cat()},
       {"MatrixRow Output Delay Trim 2 5", 114, Cat()},
   };
   // The order of the entries matters for the trough slope: index 0, then 2, then 0 again. A
   // lookup that remembered the previous answer for the pattern would fail at the third one.
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.address);
      const ControlPointAddressInfo& info = GetAddressInfo(Address(c.address));
      EXPECT_EQ(info.GetValueCategory(), c.valueCategory);
      // Same rule as in ExpectRow: a shared default is compared as an object, an own one by kind
      // and value.
      if (c.defaultValue.kind == ExpectedDefault::CATEGORY)
         EXPECT_EQ(&info.GetDefaultValue(), &GetDefaultValueForCategory(c.valueCategory));
      else
         ExpectOwnDefault(info.GetDefaultValue(), c.defaultValue);
   }
   // With no third word the address ends in zeros, so it meets the row that wants an index of
   // exactly 0, and the answer is the same as for "System TimeBase 0" in the table.
   EXPECT_EQ(GetAddressInfo(Address("System TimeBase")).GetSynthesisPolicy(), 12);
   // A word in the third position leads to another row, with 36 in place of 12. A pattern that
   // looked at the first two words only would mix up the two.
   EXPECT_EQ(GetAddressInfo(Address("System TimeBase Deviance")).GetSynthesisPolicy(), 36);
   // The short form must not be answered by the row for a single axis: "MatrixRow Position X 1"
   // has 0x2004, while the pair as a whole has 0x42034.
   EXPECT_EQ(GetCPFlagsWord(GetAddressInfo(Address("MatrixRow Position 4")).GetFlags()), 0x42034u);
   // The extra word Safe takes the address to a different row than the plain Solo of the next
   // check: 0x1 here, 0x40 there.
   EXPECT_EQ(GetCPFlagsWord(GetAddressInfo(Address("Input Solo Safe 3")).GetFlags()), 0x1u);
   EXPECT_EQ(GetCPFlagsWord(GetAddressInfo(Address("Input Solo 3")).GetFlags()), 0x40u);
   // Two words accepted at the same position are one row, so both addresses give the same object.
   // Neither sample has an index, which shows that the pattern does not ask for one.
   EXPECT_EQ(&GetAddressInfo(Address("Pellion Nyrel3 Console Probe Point")),
             &GetAddressInfo(Address("Pellion Nyrel3 Processor Probe Point")));
   // Sits with the "MatrixRow Output Isolate" window and not with that of "Output Isolate", which
   // is "qnw3". The repeated word makes it easy to take one for the other.
   EXPECT_EQ(GetAddressInfo(Address("Output Output Isolate 4")).GetWindowType(), MakeFourCharCode("qnw<"));
   // the small groups ignore positions they do not show
   EXPECT_EQ(&GetAddressInfo(Address("Script Status 5")), &GetAddressInfo(Address("Script Status Level")));
   // Leaving out the index gives the same category as "GPIO RS232 Settings 9" in the sample table,
   // so the row does not depend on it.
   EXPECT_EQ(GetAddressInfo(Address("GPIO RS232 Settings")).GetValueCategory(), 58);
}

// Looks at the catalogue from the inside, over its own list of rows and without any address. It
// finds values that no row may have and pins a few totals, which also covers family rows that have
// no sample.
TEST(AddressInfoCatalogueTest, WindowAndFlagCountsOverAllRows)
{
   corvid::Queue<const ControlPointAddressInfo*> rows;
   // Fatal on failure, as the counts below would say nothing about a list that was not filled.
   ASSERT_TRUE(GetAllAddressInfoRows(rows).IsOK());
   // Table rows and family rows together, 427 in all. Also fatal, so a wrong number of rows is
   // reported as such and not as a string of wrong totals.
   ASSERT_EQ(rows.GetNumItems(), 396u + 31u);

   // The complete set of 20 window codes a row may use. The blank row's 0 is not among them, so a
   // blank record in the list would be reported, and a row with a new window needs its code added
   // here.
   const char* const windows[] = {"qnw0", "qnw1", "qnw2", "qnw3", "qnw5", "qnw6", "qnw8", "qnw9", "qnw:", "qnw;",
                                  "qnw<", "qnw?", "qnwC", "qnwD", "qnwF", "qnwH", "qnwI", "qnwK", "qnwO", "qnwY"};
   // Totals over table and family rows alike. They cannot be had by counting lines of
   // _expectedRows, where one row may appear under several samples.
   uint32 numQnw0 = 0, numBit0 = 0, numMasterable = 0;
   for (uint32 i = 0; i < rows.GetNumItems(); i++)
   {
      const ControlPointAddressInfo& r = *rows[i];
      // Starts false for each row and stays true once one code fits, so the check after the loop
      // fails only when none of the codes does.
      bool known = false;
      for (const char* w : windows) known = known || (r.GetWindowType() == MakeFourCharCode(w));
      EXPECT_TRUE(known) << r.ToString().Cstr();
      if (r.GetWindowType() == MakeFourCharCode("qnw0")) numQnw0++;
      // Counted by bit number, independent of any name for the flag; the expected total is
      // explained below.
      if (r.GetFlags().IsBitSet(0)) numBit0++;
      if (r.GetFlags().IsBitSet(CP_FLAG_MASTERABLE)) numMasterable++;
      // A count of 0 is kept for the blank row, and callers can rely on that to detect a miss.
      EXPECT_GE(r.GetNumTokens(), 1u);
      // An address has eight token positions, so no row can need more. The limit is used in full:
      // "Normalized Reelbank Deck Track Level 1 2 3" is 7 + 1 = 8 tokens.
      EXPECT_LE(r.GetNumTokens(), 8u);
      // Keeps the category within the range that defaults are kept for, as it is used to ask for a
      // default.
      EXPECT_LT(r.GetValueCategory(), NUM_VALUE_CATEGORIES);
      // Excludes CP_SET_POLICY_BLANK, which belongs to the answer for unmatched addresses only.
      EXPECT_LE(static_cast<corvid::int32>(r.GetSetPolicy()), 2);
      // The same for the synthesis policies: 37 is the highest one on a row, and the blank value
      // lies outside the range.
      EXPECT_LE(static_cast<corvid::int32>(r.GetSynthesisPolicy()), 37);
      // The mask 0x4380 covers bits 7, 8, 9 and 14. A row that is to use one of them needs the
      // mask reduced here, otherwise it is reported by its text.
      EXPECT_EQ(GetCPFlagsWord(r.GetFlags()) & 0x4380u, 0u) << r.ToString().Cstr(); // bits on no row
   }
   // Includes the family rows that use this window, since the loop runs over the full list.
   EXPECT_EQ(numQnw0, 146u);
   // bit 0 is on 128 rows; the trough slope rows of value category 82 (Input and Output) carry it too
   EXPECT_EQ(numBit0, 128u + 2u);
   // Only asks that the flag occurs at all. Without a masterable row there would be no Master
   // form, and the exact number is left open.
   EXPECT_GT(numMasterable, 0u);
}

// Lets several threads meet the catalogue before it has been used, and requires that they all end
// up with the same row objects. A catalogue built twice, or read while half built, would show as
// differing addresses or as blank rows.
TEST(AddressInfoCatalogueTest, FirstUseFromManyThreadsGivesTheSameRows)
{
   // each test runs in a process of its own, so this is the catalogue's first use
   const char* const samples[] = {"Input Level 3",          "Master Input Mute",          "Info Output Name 2",
                                  "Input Trough Slope 1 4", "Pellion Kevaspan Splay 2 3", "System TimeBase"};
   // More threads than samples, so some of them begin with the same address: threads 0 and 6 both
   // start at sample 0.
   constexpr uint32 NUM_THREADS = 8;
   // Prepared before the threads start, so their first action is the lookup itself and they meet
   // as closely as possible. The order must match samples, which supplies the text for failures.
   const ControlPointAddress addresses[] = {Address(samples[0]), Address(samples[1]), Address(samples[2]),
                                            Address(samples[3]), Address(samples[4]), Address(samples[5])};
   // Each thread writes only its own line of the array, so no lock is needed. The main thread
   // reads it after the joins.
   const ControlPointAddressInfo* seen[NUM_THREADS][6] = {};
   std::vector<std::thread> threads;
   // The thread number is captured by copy because the loop variable changes while the threads
   // run. The arrays are captured by reference, which is fine as they outlive the threads, joined
   // below.
   for (uint32 t = 0; t < NUM_THREADS; t++)
      threads.emplace_back(
          [&, t]
          {
             // Each thread starts at a different place in the list: thread 1 asks for samples 1,
             // 2, 3, 4, 5, 0. Slot i therefore belongs to sample (i + t) % 6 and not to sample i,
             // and the checks below must use the same formula.
             for (uint32 i = 0; i < 6; i++) seen[t][i] = &GetAddressInfo(addresses[(i + t) % 6]);
          });
   // Must come before the checks: joining makes the threads' writes visible here, and destroying a
   // std::thread that has not been joined ends the program.
   for (std::thread& th : threads) th.join();
   for (uint32 t = 0; t < NUM_THREADS; t++)
      for (uint32 i = 0; i < 6; i++)
      {
         // The later lookup acts as the common reference. If each thread agrees with it, the
         // threads also agree with one another.
         EXPECT_EQ(seen[t][i], &GetAddressInfo(addresses[(i + t) % 6]));
         // Needed besides the comparison above: if the address were missed by both lookups, they
         // would agree on the blank row. A token count above 0 shows that a real row was found.
         EXPECT_GT(seen[t][i]->GetNumTokens(), 0u) << samples[(i + t) % 6];
      }
   // Asked at the end, after the concurrent first use, to show that it caused no errors while the
   // tables were being built.
   EXPECT_EQ(GetAddressInfoCatalogueStats().numBuildErrors, 0u);
}
