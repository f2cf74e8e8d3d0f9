// The rows of the address-info catalogue as data: one line per row, in the catalogue's own notation, read by one
// matcher (AddressInfoCatalogue.cpp). Included by the catalogue only.
//
// Address patterns: token words must match; A/B one of them; # an index (0 to 32767); a decimal number exactly
// that token; * anything; "not X" anything but X (0-9 is a range of numbers); <N and >=N compare the token as a
// signed number. Positions past the last one shown are not examined. Several patterns of one row are separated by
// " ; ". Isolate: the two isolate categories, "-" for Unknown/Unknown. Default: "category" for the category's
// default, else the row's own value by kind.
#ifndef QORVCOMMON_CONTROLPOINTS_ADDRESSINFOROWTABLES_H
#define QORVCOMMON_CONTROLPOINTS_ADDRESSINFOROWTABLES_H

#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"

namespace qorvcommon
{

// Pairs address patterns, written as text, with the properties that a matching address gets. The
// lines are grouped in arrays by first token, each array is wrapped as a pointer and a length, and
// one list joins the wrapped arrays so that a reader can walk all table rows with two nested
// loops. Patterns, isolates and defaults stay unparsed strings, so the compiler accepts a misspelt
// word and only the build of the catalogue can find it. Addresses formed with a prefix, or with
// Select, are described apart from the arrays, by small records that give shared properties and a
// range of token counts.
struct AddressInfoRowText
{
   // One row may serve several addresses: "WaitTime/FadeTime Input Level ; WaitTime/FadeTime Input
   // Pan" is two patterns and accepts four word sequences. Since later positions are not examined,
   // a short pattern also accepts longer addresses, and a more specific row needs an exclusion in
   // the general one. That is why "Input Solo Safe" stands beside "Input Solo not Safe", and
   // "Input Delay Trim Bypass" beside "Input Delay Trim not Bypass" and "Input Delay not
   // Trim/Bypass". Without the exclusions two rows would match one address, which breaks the rule
   // that the tables never overlap.
   const char* patterns;
   // Also selects the default when defaultValue is "category", so changing this number can change
   // the default without a visible edit there. Rows that differ only by band use either way:
   // "Input Parametric Frequency" keeps 7 for all bands and writes each default out, while "Input
   // Trough Frequency" goes through 83, 84, 85 and 86 for bands 0 to 3, returns to 83 for the
   // rest, and leaves the default to the category. "Input Trough Slope" splits in two: band 1 gets
   // 81, band 2 gets 82.
   ValueCategory valueCategory;
   // Four characters, one for each byte of the uint32 that GetWindowType() returns, so a shorter
   // or longer string could not stand for a code. The last character is part of the code even when
   // it is punctuation: "qnw;" and "qnw:" are two windows, used by the Trajectory and the CueList
   // names. The window does not follow from the first token: "Input Level" has "qnw2", "Input
   // Delay Bypass" has "qnw5" and "Input Channel Test Level" has "qnwH".
   const char* windowType;
   // The number of a CPSetPolicy, held as a plain integer, so the compiler does not check that
   // such an enumerator exists. The tables use 0, 1 and 2, with 2 only in the Reelbank rows. The
   // rows with an Effective token have 1 where their plain counterparts have 0: "Input Effective
   // Level" has 1 and "Input Level" has 0. This and the next field have the same type, so two
   // swapped numbers, such as 24, 1 for 1, 24, compile without a word.
   corvid::int32 setPolicy;
   // The number of a CPSynthesisPolicy, again unchecked by the compiler; many rows have 0, and 37
   // is the highest in the tables. It is chosen apart from the set policy: "Input Level" has 0 and
   // 2, "Input Effective Level" has 1 and 22. Rows that belong together share a number, as
   // "MatrixRow Trajectory Position" and "MatrixRow Trajectory PositionPercent" do with 9, so look
   // for the siblings of a row before changing one of them alone.
   corvid::int32 synthesisPolicy;
   // A set of bits written as one number, which has to fit the 19-bit flags word: bits 0 to 18, at
   // most 0x7FFFF. The fullest value here, 0x42034, is 0x40000 + 0x2000 + 0x20 + 0x10 + 0x4, that
   // is bits 18, 13, 5, 4 and 2. "MatrixRow Position #" has it, while "MatrixRow Position X/Y" has
   // 0x2004 and so shares only bits 13 and 2. Add or remove single bits when editing, since
   // replacing the whole number drops the others.
   corvid::uint32 flags;
   // The slash separates the first category from the second here; it does not mean "one of them"
   // as it does in a pattern. "MatrixRow/Output" gives MatrixRow as category 1 and Output as
   // category 2, and "Input/Unknown" leaves the second at ISOLATE_CATEGORY_UNKNOWN. The pair
   // cannot be derived from the first token of the address: "WaitTime/FadeTime Input Level"
   // isolates by Input, and "TimeBase MatrixRow Trajectory Level" has "MatrixRow/Trajectory" where
   // the WaitTime/FadeTime row has "MatrixRow/Unknown". The "Isolate" rows of Input, Output,
   // System and VGroup carry "-".
   const char* isolate;
   // Fits a token position counted from 0: "Input Level" has 2 with three tokens, so positions 0
   // and 1 are the words and position 2 is the token after them; "MatrixRow Output Level" has 3
   // with five tokens. It is not bound to be below numTokens, though. "System Level" has 2 with
   // two tokens, which is one past the last, so code that uses this number to read a token has to
   // compare it with the length of the address first.
   corvid::uint8 isolateIndex;
   // Stated apart from the pattern because a pattern may stop early. "Input Parametric Level"
   // spells three tokens and has 5 here, so two more follow that the pattern does not examine,
   // whereas "Input Parametric Frequency * 3" reaches position 4 and spells all five. The count
   // cannot be worked out from the text for that reason, and lengthening a pattern does not call
   // for a new count by itself. Patterns joined in one row share the count, so addresses of
   // different lengths need rows of their own.
   corvid::uint8 numTokens;
   // Either the word "category", or a kind followed by a value: bool, int32, int64, float, string
   // in quotes, or "message empty". The kind is needed because the digits do not tell the type:
   // "int32 0", "int64 0" and "float 0.0" are three different values. Integers may be hexadecimal,
   // as in "int64 0x20000005000000FA", which needs all of 64 bits. Inside the quotes the text is
   // literal, so the "*" of "Script Module Filter" is a one-character string and no wildcard. A
   // written value stays as it is if the default of the category changes.
   const char* defaultValue;
};

// clang-format off
// First token Set, WaitTime, FadeTime, TimeBase, Tessera, Trajectory, Script, GPIO, CueList, Cue, Subcue, Recording,
// Scratch, OSC, ASCII, AES, Row, Talvex, Ostrel and PageGroup.
inline constexpr AddressInfoRowText _smallGroupRows[] = {
   {"Set MatrixRow Trajectory Duration", 1, "qnw;", 0, 0, 0x0, "-", 4, 5, "category"},
   {"Set MatrixRow Trajectory Position", 1, "qnw;", 0, 0, 0x0, "-", 4, 5, "category"},
   {"Set MatrixRow Trajectory PositionPercent", 15, "qnw;", 0, 0, 0x0, "-", 4, 5, "category"},
   {"Set MatrixRow Trajectory Repetitions", 28, "qnw;", 0, 0, 0x0, "-", 4, 5, "category"},
   {"WaitTime/FadeTime Input Level ; WaitTime/FadeTime Input Pan", 17, "qnw2", 0, 0, 0x0, "Input/Unknown", 3, 4, "category"},
   {"WaitTime/FadeTime MatrixRow Output Level", 17, "qnw<", 0, 0, 0x800, "MatrixRow/Output", 4, 6, "category"},
   {"WaitTime/FadeTime MatrixRow Position", 17, "qnw;", 0, 0, 0x0, "MatrixRow/Unknown", 3, 4, "category"},
   {"WaitTime/FadeTime MatrixRow Trajectory Crossfade/Position/PositionPercent/Spread", 17, "qnw;", 0, 0, 0x0, "MatrixRow/Unknown", 4, 5, "category"},
   {"WaitTime/FadeTime MatrixRow Trajectory Level", 17, "qnw;", 0, 0, 0x10000, "MatrixRow/Unknown", 4, 5, "category"},
   {"WaitTime/FadeTime Output Level", 17, "qnw3", 0, 0, 0x0, "Output/Unknown", 3, 4, "category"},
   {"WaitTime/FadeTime System Level", 17, "qnwC", 0, 0, 0x0, "-", 3, 3, "category"},
   {"WaitTime/FadeTime VGroup Level", 17, "qnwF", 0, 0, 0x0, "VGroup/Unknown", 3, 4, "category"},
   {"TimeBase Input Level ; TimeBase Input Pan", 32, "qnw0", 0, 0, 0x1, "Input/Unknown", 3, 4, "category"},
   {"TimeBase MatrixRow Output Level", 32, "qnw0", 0, 0, 0x800, "MatrixRow/Output", 4, 6, "category"},
   {"TimeBase MatrixRow Trajectory Crossfade", 32, "qnw0", 0, 0, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"TimeBase MatrixRow Trajectory Level", 32, "qnw0", 0, 0, 0x10000, "MatrixRow/Trajectory", 4, 5, "category"},
   {"TimeBase MatrixRow Trajectory Spread", 32, "qnw0", 0, 0, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"TimeBase Output Level", 32, "qnw0", 0, 0, 0x1, "Output/Unknown", 3, 4, "category"},
   {"TimeBase System Level", 32, "qnw0", 0, 0, 0x1, "-", 3, 4, "category"},
   {"TimeBase VGroup Level", 32, "qnw0", 0, 0, 0x1, "VGroup/Unknown", 3, 4, "category"},
   {"Tessera Comment ; Tessera Name", 16, "qnw;", 1, 24, 0xc, "-", 2, 3, "category"},
   {"Tessera Status", 1, "qnw;", 1, 32, 0xc, "-", 2, 3, "category"},
   {"Trajectory Comment ; Trajectory Name", 16, "qnw;", 1, 24, 0xc, "-", 2, 3, "category"},
   {"Script Command", 16, "qnwO", 0, 0, 0x0, "-", 2, 3, "category"},
   {"Script Info", 16, "qnwO", 0, 0, 0x0, "-", 2, 3, "category"},
   {"Script Location", 16, "qnwO", 0, 0, 0xc, "-", 2, 3, "category"},
   {"Script Module Filter", 16, "qnwO", 0, 0, 0x0, "-", 3, 4, "string \"*\""},
   {"Script Status", 41, "qnwO", 0, 0, 0x8000, "-", 2, 3, "category"},
   {"GPIO Analog Input Hysteresis", 57, "qnw0", 0, 0, 0x0, "-", 4, 6, "category"},
   {"GPIO Analog Input Voltage", 57, "qnw0", 1, 0, 0x2, "-", 4, 6, "category"},
   {"GPIO Digital Input Active", 3, "qnw0", 1, 0, 0x2, "-", 4, 6, "category"},
   {"GPIO Digital Input Enable", 3, "qnw0", 0, 0, 0x0, "-", 4, 6, "bool true"},
   {"GPIO Digital Output Active", 3, "qnw0", 0, 0, 0x0, "-", 4, 6, "category"},
   {"GPIO MIDI Input Enable ; GPIO RS232/RS422 Input Enable", 3, "qnw0", 0, 0, 0x0, "-", 4, 5, "bool true"},
   {"GPIO MIDI Output Enable ; GPIO RS232/RS422 Output Enable", 3, "qnw0", 0, 0, 0x0, "-", 4, 5, "bool true"},
   {"GPIO RS232/RS422 Settings not Enable", 58, "qnw0", 0, 0, 0x0, "-", 3, 4, "category"},
   {"GPIO TimeCode Input Enable", 3, "qnw0", 0, 0, 0x0, "-", 4, 5, "bool true"},
   {"CueList Comment ; CueList Name", 16, "qnw:", 1, 24, 0xc, "-", 2, 3, "category"},
   {"Cue Comment ; Cue Name", 16, "qnw9", 1, 24, 0xc, "-", 2, 3, "category"},
   {"Subcue Comment ; Subcue Name", 16, "qnw8", 1, 24, 0xc, "-", 2, 3, "category"},
   {"Recording Meter", 12, "qnwK", 1, 0, 0x2, "-", 3, 4, "category"},
   {"Scratch Enable", 3, "qnw0", 0, 0, 0x0, "Scratch/Unknown", 2, 3, "category"},
   {"Scratch Isolate", 3, "qnw0", 0, 0, 0x0, "-", 2, 3, "category"},
   {"Scratch Level", 12, "qnw0", 0, 0, 0x0, "Scratch/Unknown", 2, 3, "category"},
   {"Scratch Name", 16, "qnw0", 0, 31, 0x0, "Scratch/Unknown", 2, 3, "category"},
   {"Scratch Touched", 3, "qnw0", 0, 0, 0x0, "VGroup/Unknown", 2, 3, "category"},
   {"Scratch Type", 1, "qnw0", 0, 0, 0x0, "Scratch/Unknown", 2, 3, "category"},
   {"OSC TimeCode Input Enable", 3, "qnw0", 0, 0, 0x0, "-", 4, 4, "bool true"},
   {"OSC UDP Output Rate", 68, "qnw0", 0, 0, 0x0, "-", 4, 4, "category"},
   {"ASCII Command Log Filter ; ASCII Reply Log Filter ; OSC Command Log Filter ; OSC Reply Log Filter", 16, "qnw1", 0, 0, 0x0, "-", 4, 4, "category"},
   {"AES Receive Rate #", 73, "qnw0", 1, 0, 0x2, "-", 4, 5, "category"},
   {"AES Receive Rate Converter Enable", 3, "qnw0", 0, 0, 0x1, "-", 6, 7, "bool true"},
   {"AES Transmit Clock Source", 74, "qnw0", 0, 0, 0x0, "-", 5, 6, "category"},
   {"AES Transmit Rate", 73, "qnw0", 0, 0, 0x0, "-", 4, 5, "category"},
   {"Row Column Button Duration", 30, "qnwY", 1, 8, 0x4, "-", 3, 6, "category"},
   {"Row Column Button Settings", 77, "qnwY", 0, 0, 0x0, "-", 3, 6, "category"},
   {"Row Column Button TimeBase", 30, "qnwY", 1, 0, 0x4, "-", 3, 6, "category"},
   {"Talvex Active Preset ID", 10, "qnw0", 0, 0, 0x0, "Talvex/Unknown", 4, 5, "category"},
   {"Ostrel Analog Input Pad Enable", 3, "qnw0", 0, 0, 0x400, "Ostrel/Unknown", 5, 7, "category"},
   {"Ostrel Analog Input Phantom Enable", 3, "qnw0", 0, 0, 0x400, "Ostrel/Unknown", 5, 7, "category"},
   {"Ostrel Analog Input Preamp Enable", 3, "qnw0", 0, 0, 0x400, "Ostrel/Unknown", 5, 7, "category"},
   {"Ostrel Analog Input Preamp Gain", 26, "qnw0", 0, 0, 0x400, "Ostrel/Unknown", 5, 7, "category"},
   {"Ostrel Analog Output Scale", 27, "qnw0", 0, 0, 0x400, "Ostrel/Unknown", 4, 6, "category"},
   {"PageGroup Maximum", 1, "qnw0", 0, 0, 0x0, "-", 2, 4, "int32 512"},
   {"PageGroup Minimum", 1, "qnw0", 0, 0, 0x0, "-", 2, 4, "int32 -512"},
   {"PageGroup Position", 1, "qnw0", 0, 0, 0x0, "-", 2, 4, "int32 0"},
   {"PageGroup Size", 1, "qnw0", 0, 0, 0x0, "-", 2, 4, "int32 1"},
};

// First token Input.
inline constexpr AddressInfoRowText _inputRows[] = {
   {"Input AES ASRC Enable", 3, "qnw0", 0, 0, 0x0, "Input/Unknown", 4, 5, "bool true"},
   {"Input Active Channel Set", 16, "qnw0", 1, 14, 0x0, "-", 4, 5, "category"},
   {"Input Channel Active", 3, "qnw2", 0, 0, 0x0, "Input/Unknown", 3, 4, "category"},
   {"Input Channel Enable", 3, "qnw2", 0, 0, 0x1, "Input/Unknown", 3, 4, "bool true"},
   {"Input Channel Test Active Index", 10, "qnwH", 0, 15, 0x0, "-", 5, 5, "int32 0"},
   {"Input Channel Test Active Offset", 10, "qnwH", 0, 0, 0x0, "-", 5, 5, "int32 0"},
   {"Input Channel Test Channel Set", 62, "qnwH", 0, 0, 0x0, "-", 5, 5, "category"},
   {"Input Channel Test Level", 12, "qnwH", 0, 0, 0x1, "-", 4, 4, "float -30.0"},
   {"Input Channel Test Merge Enable", 3, "qnwH", 0, 0, 0x1, "-", 5, 5, "category"},
   {"Input Channel Test Status", 64, "qnwH", 0, 0, 0x8000, "-", 4, 4, "category"},
   {"Input Channel Test Type", 63, "qnwH", 0, 0, 0x0, "-", 4, 4, "category"},
   {"Input Channel Test WaitTime", 17, "qnwH", 0, 0, 0x0, "-", 4, 4, "int32 250"},
   {"Input Clip", 3, "qnw2", 0, 0, 0x0, "-", 2, 3, "category"},
   {"Input Color", 51, "qnw2", 0, 0, 0x0, "Input/Unknown", 2, 3, "category"},
   {"Input Delay Bypass", 3, "qnw5", 0, 7, 0x1, "Input/Unknown", 3, 4, "category"},
   {"Input Delay Trim Bypass", 3, "qnw5", 0, 7, 0x1, "Input/Unknown", 4, 5, "category"},
   {"Input Delay Trim not Bypass", 87, "qnw5", 0, 7, 0x1, "Input/Unknown", 3, 4, "category"},
   {"Input Delay not Trim/Bypass", 79, "qnw5", 0, 7, 0x1, "Input/Unknown", 2, 3, "category"},
   {"Input Dynamics Bypass", 3, "qnw5", 0, 7, 0x1, "Input/Unknown", 3, 4, "bool true"},
   {"Input Dynamics Compressor/Limiter Ratio", 5, "qnw5", 0, 0, 0x1, "Input/Unknown", 4, 5, "category"},
   {"Input Dynamics Expander Ratio", 53, "qnw5", 0, 0, 0x1, "Input/Unknown", 4, 5, "category"},
   {"Input Dynamics MakeupGain", 43, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 4, "category"},
   {"Input Dynamics Meter", 12, "qnw5", 1, 0, 0x2, "Input/Unknown", 3, 4, "category"},
   {"Input Dynamics NoiseGate Range", 12, "qnw5", 0, 0, 0x1, "Input/Unknown", 4, 5, "float 0.0"},
   {"Input Dynamics NoiseGate/Compressor/Limiter/Expander Attack", 35, "qnw5", 0, 0, 0x1, "Input/Unknown", 4, 5, "int64 10000000"},
   {"Input Dynamics NoiseGate/Compressor/Limiter/Expander Bypass", 3, "qnw5", 0, 7, 0x1, "Input/Unknown", 4, 5, "bool true"},
   {"Input Dynamics NoiseGate/Compressor/Limiter/Expander Hold", 44, "qnw5", 0, 0, 0x1, "Input/Unknown", 4, 5, "int64 0"},
   {"Input Dynamics NoiseGate/Compressor/Limiter/Expander Release", 35, "qnw5", 0, 0, 0x1, "Input/Unknown", 4, 5, "int64 250000000"},
   {"Input Dynamics NoiseGate/Compressor/Limiter/Expander Threshold", 12, "qnw5", 0, 0, 0x1, "Input/Unknown", 4, 5, "category"},
   {"Input EQ Bypass", 3, "qnw5", 0, 7, 0x41, "Input/Unknown", 3, 4, "category"},
   {"Input Effective Delay", 79, "qnw5", 1, 25, 0x0, "Input/Unknown", 3, 4, "category"},
   {"Input Effective Level", 12, "qnw2", 1, 22, 0x0, "Input/Unknown", 3, 4, "category"},
   {"Input Effective Solo", 3, "qnw2", 1, 23, 0x0, "Input/Unknown", 3, 4, "category"},
   {"Input Isolate", 3, "qnw2", 0, 0, 0x40, "-", 2, 3, "category"},
   {"Input Level", 12, "qnw2", 0, 2, 0x30, "Input/Unknown", 2, 3, "category"},
   {"Input Meter", 12, "qnw2", 1, 0, 0x2, "-", 2, 3, "category"},
   {"Input Mode", 89, "qnw2", 0, 0, 0x1, "Input/Unknown", 2, 3, "category"},
   {"Input Mute", 3, "qnw2", 0, 0, 0x40, "Input/Unknown", 2, 3, "category"},
   {"Input Name", 16, "qnw2", 0, 31, 0x0, "Input/Unknown", 2, 3, "category"},
   {"Input Pan", 4, "qnw2", 0, 1, 0x30, "Input/Unknown", 2, 3, "category"},
   {"Input Parametric BandBypass", 3, "qnw5", 0, 7, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Parametric Bypass", 3, "qnw5", 0, 7, 0x41, "Input/Unknown", 3, 4, "category"},
   {"Input Parametric Frequency * 0", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 62.0"},
   {"Input Parametric Frequency * 1", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 125.0"},
   {"Input Parametric Frequency * 2", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 250.0"},
   {"Input Parametric Frequency * 3", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 500.0"},
   {"Input Parametric Frequency * 4", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 1000.0"},
   {"Input Parametric Frequency * 5", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 2000.0"},
   {"Input Parametric Frequency * 6", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 4000.0"},
   {"Input Parametric Frequency * 7", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 8000.0"},
   {"Input Parametric Frequency * 8", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 12000.0"},
   {"Input Parametric Frequency * 9", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 16000.0"},
   {"Input Parametric Frequency * not 0-9", 7, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "float 20.0"},
   {"Input Parametric Level", 11, "qnw5", 0, 7, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Parametric Name", 16, "qnw5", 0, 31, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Parametric Q", 6, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Parametric Status", 1, "qnw5", 1, 0, 0x1, "Input/Unknown", 3, 4, "category"},
   {"Input Parametric Type", 34, "qnw5", 0, 7, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Patch", 25, "qnw2", 0, 0, 0x1, "Input/Unknown", 2, 3, "int32 -1"},
   {"Input Solo Safe", 3, "qnw2", 0, 0, 0x1, "Input/Unknown", 3, 4, "category"},
   {"Input Solo not Safe", 3, "qnw2", 0, 0, 0x40, "Input/Unknown", 2, 3, "category"},
   {"Input Touched", 3, "qnw2", 0, 0, 0x40, "Input/Unknown", 2, 3, "category"},
   {"Input Trim", 12, "qnw2", 0, 0, 0x1, "Input/Unknown", 2, 3, "float 0.0"},
   {"Input Trough Bypass", 3, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 4, "category"},
   {"Input Trough Frequency * 0", 83, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Trough Frequency * 1", 84, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Trough Frequency * 2", 85, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Trough Frequency * 3", 86, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Trough Frequency * not 0-3", 83, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Trough Level", 80, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Trough Slope * <2", 81, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input Trough Slope * >=2", 82, "qnw5", 0, 0, 0x1, "Input/Unknown", 3, 5, "category"},
   {"Input VGroup", 25, "qnw2", 0, 0, 0x0, "Input/Unknown", 2, 4, "category"},
};

// First token Output.
inline constexpr AddressInfoRowText _outputRows[] = {
   {"Output Active Channel Set", 16, "qnw0", 1, 14, 0x0, "Output/Unknown", 4, 5, "category"},
   {"Output AllPass BandBypass", 3, "qnw6", 0, 7, 0x1, "Output/Unknown", 3, 5, "bool true"},
   {"Output AllPass Bypass", 3, "qnw6", 0, 7, 0x41, "Output/Unknown", 3, 4, "bool true"},
   {"Output AllPass Frequency * 0", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 32.0"},
   {"Output AllPass Frequency * 1", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 64.0"},
   {"Output AllPass Frequency * 2", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 128.0"},
   {"Output AllPass Frequency * not 0-2", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 128.0"},
   {"Output AllPass Q", 113, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Atmospheric Bypass", 3, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "bool true"},
   {"Output Atmospheric Distance", 97, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "float 0.0"},
   {"Output Atmospheric Gain", 18, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "float 10.0"},
   {"Output Channel Active", 3, "qnw3", 0, 0, 0x1, "Output/Unknown", 3, 4, "category"},
   {"Output Channel Test Active Index", 10, "qnwI", 0, 15, 0x0, "-", 5, 5, "int32 0"},
   {"Output Channel Test Active Offset", 10, "qnwI", 0, 0, 0x0, "-", 5, 5, "int32 0"},
   {"Output Channel Test Channel Set", 62, "qnwI", 0, 0, 0x0, "-", 5, 5, "category"},
   {"Output Channel Test Level", 12, "qnwI", 0, 0, 0x1, "-", 4, 4, "float -30.0"},
   {"Output Channel Test Merge Enable", 3, "qnwI", 0, 0, 0x1, "-", 5, 5, "category"},
   {"Output Channel Test Status", 64, "qnwI", 0, 0, 0x8000, "-", 4, 4, "category"},
   {"Output Channel Test Type", 63, "qnwI", 0, 0, 0x0, "-", 4, 4, "category"},
   {"Output Channel Test WaitTime", 17, "qnwI", 0, 0, 0x0, "-", 4, 4, "int32 250"},
   {"Output Clip", 3, "qnw3", 0, 0, 0x0, "-", 2, 3, "category"},
   {"Output Color", 51, "qnw3", 0, 0, 0x0, "Output/Unknown", 2, 3, "category"},
   {"Output Delay Bypass", 3, "qnw6", 0, 7, 0x1, "Output/Unknown", 3, 4, "category"},
   {"Output Delay Trim Bypass", 3, "qnw6", 0, 7, 0x1, "Output/Unknown", 4, 5, "category"},
   {"Output Delay Trim not Bypass", 88, "qnw6", 0, 7, 0x1, "Output/Unknown", 3, 4, "category"},
   {"Output Delay not Trim/Bypass", 24, "qnw6", 0, 7, 0x1, "Output/Unknown", 2, 3, "category"},
   {"Output DelayIntegration Type", 103, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "category"},
   {"Output Dynamics Bypass", 3, "qnw6", 0, 7, 0x1, "Output/Unknown", 3, 4, "bool true"},
   {"Output Dynamics Compressor/Limiter Ratio", 5, "qnw6", 0, 0, 0x1, "Output/Unknown", 4, 5, "category"},
   {"Output Dynamics Expander Ratio", 53, "qnw6", 0, 0, 0x1, "Output/Unknown", 4, 5, "category"},
   {"Output Dynamics MakeupGain", 43, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 4, "category"},
   {"Output Dynamics Meter", 12, "qnw6", 1, 0, 0x2, "Output/Unknown", 3, 4, "category"},
   {"Output Dynamics NoiseGate Range", 12, "qnw6", 0, 0, 0x1, "Output/Unknown", 4, 5, "float 0.0"},
   {"Output Dynamics NoiseGate/Compressor/Limiter/Expander Attack", 35, "qnw6", 0, 0, 0x1, "Output/Unknown", 4, 5, "int64 10000000"},
   {"Output Dynamics NoiseGate/Compressor/Limiter/Expander Bypass", 3, "qnw6", 0, 7, 0x1, "Output/Unknown", 4, 5, "bool true"},
   {"Output Dynamics NoiseGate/Compressor/Limiter/Expander Hold", 44, "qnw6", 0, 0, 0x1, "Output/Unknown", 4, 5, "int64 0"},
   {"Output Dynamics NoiseGate/Compressor/Limiter/Expander Release", 35, "qnw6", 0, 0, 0x1, "Output/Unknown", 4, 5, "int64 250000000"},
   {"Output Dynamics NoiseGate/Compressor/Limiter/Expander Threshold", 12, "qnw6", 0, 0, 0x1, "Output/Unknown", 4, 5, "category"},
   {"Output EQ Bypass", 3, "qnw6", 0, 7, 0x41, "Output/Unknown", 3, 4, "category"},
   {"Output Effective Delay", 24, "qnw6", 1, 25, 0x0, "Output/Unknown", 3, 4, "category"},
   {"Output Effective Level", 12, "qnw3", 1, 22, 0x0, "Output/Unknown", 3, 4, "category"},
   {"Output Effective Solo", 3, "qnw3", 1, 23, 0x0, "Output/Unknown", 3, 4, "category"},
   {"Output HighPass Bypass", 3, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "bool true"},
   {"Output HighPass Frequency", 102, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "float 40.0"},
   {"Output HighPass Type", 101, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "int32 11"},
   {"Output Invert", 3, "qnw3", 0, 0, 0x40, "Output/Unknown", 2, 3, "category"},
   {"Output Isolate", 3, "qnw3", 0, 0, 0x40, "-", 2, 3, "category"},
   {"Output Level", 12, "qnw3", 0, 2, 0x30, "Output/Unknown", 2, 3, "category"},
   {"Output LowPass Bypass", 3, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "bool true"},
   {"Output LowPass Frequency", 100, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "float 160.0"},
   {"Output LowPass Type", 99, "qnw0", 0, 0, 0x0, "Output/Unknown", 3, 4, "int32 11"},
   {"Output Meter", 12, "qnw3", 1, 0, 0x2, "-", 2, 3, "category"},
   {"Output Mute", 3, "qnw3", 0, 0, 0x40, "Output/Unknown", 2, 3, "category"},
   {"Output Name", 16, "qnw3", 0, 31, 0x0, "Output/Unknown", 2, 3, "category"},
   {"Output Output Isolate", 3, "qnw<", 0, 7, 0x40, "-", 3, 4, "category"},
   {"Output Parametric BandBypass", 3, "qnw6", 0, 7, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Parametric Bypass", 3, "qnw6", 0, 7, 0x41, "Output/Unknown", 3, 4, "category"},
   {"Output Parametric Frequency * 0", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 62.0"},
   {"Output Parametric Frequency * 1", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 125.0"},
   {"Output Parametric Frequency * 2", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 250.0"},
   {"Output Parametric Frequency * 3", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 500.0"},
   {"Output Parametric Frequency * 4", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 1000.0"},
   {"Output Parametric Frequency * 5", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 2000.0"},
   {"Output Parametric Frequency * 6", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 4000.0"},
   {"Output Parametric Frequency * 7", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 8000.0"},
   {"Output Parametric Frequency * 8", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 12000.0"},
   {"Output Parametric Frequency * 9", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 16000.0"},
   {"Output Parametric Frequency * not 0-9", 7, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "float 20.0"},
   {"Output Parametric Level", 11, "qnw6", 0, 7, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Parametric Name", 16, "qnw6", 0, 31, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Parametric Q", 6, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Parametric Status", 1, "qnw6", 1, 0, 0x1, "Output/Unknown", 3, 4, "category"},
   {"Output Parametric Type", 34, "qnw6", 0, 7, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Patch", 25, "qnw3", 0, 0, 0x1, "Output/Unknown", 2, 3, "int32 -1"},
   {"Output Solo Safe", 3, "qnw3", 0, 0, 0x1, "Output/Unknown", 3, 4, "category"},
   {"Output Solo not Safe", 3, "qnw3", 0, 0, 0x40, "Output/Unknown", 2, 3, "category"},
   {"Output System Enable", 3, "qnw3", 0, 0, 0x40, "Output/Unknown", 3, 4, "bool true"},
   {"Output Touched", 3, "qnw3", 0, 0, 0x40, "Output/Unknown", 2, 3, "category"},
   {"Output Trim", 12, "qnw3", 0, 0, 0x1, "Output/Unknown", 2, 3, "float 0.0"},
   {"Output Trough Bypass", 3, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 4, "category"},
   {"Output Trough Frequency * 0", 83, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Trough Frequency * 1", 84, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Trough Frequency * 2", 85, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Trough Frequency * 3", 86, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Trough Frequency * not 0-3", 83, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Trough Level", 80, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Trough Slope * <2", 81, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output Trough Slope * >=2", 82, "qnw6", 0, 0, 0x1, "Output/Unknown", 3, 5, "category"},
   {"Output VGroup", 25, "qnw3", 0, 0, 0x1, "Output/Unknown", 2, 4, "category"},
};

// First token System.
inline constexpr AddressInfoRowText _systemRows[] = {
   {"System AVB Network Enable", 3, "qnw0", 1, 30, 0xc, "-", 4, 5, "category"},
   {"System AVB PresentationTime", 115, "qnw0", 0, 34, 0xc, "-", 3, 3, "category"},
   {"System Active Channel Test Type", 61, "qnw0", 0, 0, 0x0, "-", 5, 5, "int32 -32765"},
   {"System Color", 51, "qnwC", 0, 0, 0x0, "System/Unknown", 2, 2, "category"},
   {"System Effective Level", 12, "qnwC", 1, 22, 0x0, "System/Unknown", 3, 3, "category"},
   {"System External Clock Source", 16, "qnw0", 0, 0, 0x0, "-", 4, 4, "category"},
   {"System Geometry", 45, "qnw0", 1, 0, 0x8, "-", 2, 2, "category"},
   {"System Hold", 3, "qnwC", 0, 7, 0x1, "-", 2, 2, "category"},
   {"System Isolate", 3, "qnwC", 0, 0, 0x0, "-", 2, 2, "category"},
   {"System Level", 12, "qnwC", 0, 2, 0x30, "System/Unknown", 2, 2, "category"},
   {"System LowLevel TimeBase", 30, "qnw0", 0, 0, 0x2, "-", 3, 3, "category"},
   {"System Meter Fault", 3, "qnw0", 1, 29, 0x1, "-", 3, 3, "category"},
   {"System Meter Geometry", 93, "qnw0", 1, 0, 0x1, "-", 3, 3, "category"},
   {"System Mute", 3, "qnwC", 0, 0, 0x1, "System/Unknown", 2, 2, "category"},
   {"System Name", 16, "qnwC", 0, 31, 0x0, "System/Unknown", 2, 2, "category"},
   {"System Network Settings", 16, "qnw0", 1, 16, 0xc, "-", 3, 3, "category"},
   {"System Pulse", 1, "qnw0", 1, 0, 0x1, "-", 2, 2, "category"},
   {"System Status Info", 16, "qnw?", 0, 0, 0xc, "-", 4, 3, "category"},
   {"System Status Level", 1, "qnw?", 0, 0, 0xc, "-", 4, 3, "int32 4"},
   {"System Subcue Log Level", 1, "qnw0", 0, 0, 0x1, "-", 4, 4, "int32 3"},
   {"System Taper Type", 60, "qnw0", 0, 0, 0x1, "-", 3, 3, "int32 0"},
   {"System TimeBase 0", 30, "qnw0", 0, 12, 0x1, "-", 2, 2, "category"},
   {"System TimeBase Deviance", 52, "qnw0", 0, 36, 0x1, "-", 3, 3, "category"},
   {"System TimeCode 0", 40, "qnw0", 1, 0, 0x2, "-", 2, 2, "category"},
   {"System TimeCode Count", 69, "qnw0", 1, 18, 0x0, "-", 4, 4, "category"},
   {"System TimeCode Enable", 3, "qnw0", 0, 0, 0x0, "-", 3, 3, "bool true"},
   {"System TimeCode Freewheel Duration", 30, "qnw0", 0, 0, 0x0, "-", 4, 4, "int64 333333330"},
   {"System TimeCode Hint", 54, "qnw0", 0, 0, 0x0, "-", 3, 3, "category"},
   {"System Touched", 3, "qnwC", 0, 0, 0x0, "System/Unknown", 2, 2, "category"},
   {"System Trim", 12, "qnwC", 0, 0, 0x1, "System/Unknown", 2, 2, "float 0.0"},
   {"System Type", 1, "qnw0", 1, 0, 0x8, "-", 2, 2, "category"},
   {"System Unknown", 1, "qnw0", 0, 0, 0x0, "-", 2, 2, "category"},
};

// First token VGroup.
inline constexpr AddressInfoRowText _vgroupRows[] = {
   {"VGroup Active Channel Set", 16, "qnw0", 1, 14, 0x0, "VGroup/Unknown", 4, 5, "category"},
   {"VGroup Color", 51, "qnwF", 0, 0, 0x0, "VGroup/Unknown", 2, 3, "category"},
   {"VGroup Effective Level", 12, "qnwF", 1, 22, 0x0, "VGroup/Unknown", 3, 4, "category"},
   {"VGroup Effective Solo", 3, "qnwF", 1, 23, 0x0, "VGroup/Unknown", 3, 4, "category"},
   {"VGroup Isolate", 3, "qnwF", 0, 0, 0x40, "-", 2, 3, "category"},
   {"VGroup Level", 12, "qnwF", 0, 2, 0x30, "VGroup/Unknown", 2, 3, "float 0.0"},
   {"VGroup Mute", 3, "qnwF", 0, 0, 0x40, "VGroup/Unknown", 2, 3, "category"},
   {"VGroup Name", 16, "qnwF", 0, 31, 0x0, "VGroup/Unknown", 2, 3, "category"},
   {"VGroup Solo Safe", 3, "qnwF", 0, 0, 0x1, "VGroup/Unknown", 3, 4, "category"},
   {"VGroup Solo not Safe", 3, "qnwF", 0, 0, 0x40, "VGroup/Unknown", 2, 3, "category"},
   {"VGroup Touched", 3, "qnwF", 0, 0, 0x40, "VGroup/Unknown", 2, 3, "category"},
   {"VGroup Trim", 12, "qnwF", 0, 0, 0x1, "VGroup/Unknown", 2, 3, "float 0.0"},
};

// First token CueListPlayer.
inline constexpr AddressInfoRowText _cueListPlayerRows[] = {
   {"CueListPlayer Active Cue ID", 10, "qnwD", 0, 7, 0x8004, "-", 4, 5, "category"},
   {"CueListPlayer Active Cue Name", 16, "qnwD", 1, 0, 0x4, "-", 4, 5, "category"},
   {"CueListPlayer Active CueEntry ID", 75, "qnwD", 0, 7, 0x8004, "-", 4, 5, "category"},
   {"CueListPlayer Active CueEntry Index", 10, "qnwD", 0, 7, 0x8004, "-", 4, 5, "category"},
   {"CueListPlayer Active CueList ID 0", 10, "qnwD", 0, 7, 0x0, "-", 4, 5, "int32 0"},
   {"CueListPlayer Active CueList ID not 0", 10, "qnwD", 0, 7, 0x0, "-", 4, 5, "category"},
   {"CueListPlayer Active Duration", 30, "qnwD", 1, 8, 0x4, "-", 3, 4, "category"},
   {"CueListPlayer Active TimeBase", 30, "qnwD", 1, 0, 0x4, "-", 3, 4, "category"},
   {"CueListPlayer Button Duration", 30, "qnwD", 1, 8, 0x4, "-", 3, 4, "category"},
   {"CueListPlayer Button TimeBase", 30, "qnwD", 1, 0, 0x4, "-", 3, 4, "category"},
   {"CueListPlayer Enable #", 3, "qnw0", 0, 0, 0x0, "-", 2, 3, "bool true"},
   {"CueListPlayer Enable Address", 16, "qnwD", 0, 7, 0x0, "-", 3, 3, "category"},
   {"CueListPlayer Enable Subcue Type", 16, "qnwD", 0, 0, 0x0, "-", 4, 4, "category"},
   {"CueListPlayer Isolate Address", 16, "qnwD", 0, 7, 0x0, "-", 3, 3, "category"},
   {"CueListPlayer Isolate Subcue Type", 16, "qnwD", 0, 0, 0x0, "-", 4, 4, "category"},
   {"CueListPlayer Next Cue ID", 10, "qnwD", 1, 7, 0x4, "-", 4, 5, "category"},
   {"CueListPlayer Next Cue Name", 16, "qnwD", 1, 0, 0x4, "-", 4, 5, "category"},
   {"CueListPlayer Next CueEntry ID", 75, "qnwD", 0, 7, 0x4, "-", 4, 5, "category"},
   {"CueListPlayer Next CueEntry Index", 10, "qnwD", 0, 7, 0x4, "-", 4, 5, "category"},
   {"CueListPlayer Reelbank Next Media", 29, "qnw0", 1, 0, 0x4, "-", 5, 6, "category"},
   {"CueListPlayer Status CueEntry ID", 10, "qnwD", 0, 0, 0x4, "-", 4, 5, "category"},
   {"CueListPlayer TimeCode Enable", 3, "qnwD", 0, 0, 0x0, "-", 0, 4, "bool true"},
};

// First token Reelbank.
inline constexpr AddressInfoRowText _reelbankRows[] = {
   {"Reelbank Channel Count", 1, "qnw0", 2, 0, 0xc, "-", 3, 5, "category"},
   {"Reelbank Channel Deck", 10, "qnw0", 2, 0, 0xc, "-", 3, 5, "category"},
   {"Reelbank Channel Status", 1, "qnw0", 2, 0, 0xc, "-", 3, 5, "category"},
   {"Reelbank Deck Duration", 30, "qnwK", 2, 0, 0xc, "Reelbank/Deck", 3, 5, "category"},
   {"Reelbank Deck Hold", 3, "qnwK", 0, 11, 0x1040, "Reelbank/Deck", 3, 5, "category"},
   {"Reelbank Deck Isolate", 3, "qnwK", 0, 0, 0x1040, "-", 3, 5, "category"},
   {"Reelbank Deck Media", 29, "qnwK", 0, 11, 0x0, "Reelbank/Deck", 3, 5, "message empty"},
   {"Reelbank Deck Position", 30, "qnwK", 0, 4, 0x2004, "Reelbank/Deck", 3, 5, "category"},
   {"Reelbank Deck PositionPercent", 15, "qnwK", 0, 4, 0x2004, "Reelbank/Deck", 3, 5, "category"},
   {"Reelbank Deck Status", 37, "qnwK", 0, 11, 0x8000, "Reelbank/Deck", 3, 5, "category"},
   {"Reelbank Deck TimeBase", 30, "qnw0", 0, 7, 0x0, "Reelbank/Deck", 3, 5, "category"},
   {"Reelbank Deck Track Level", 12, "qnw0", 2, 21, 0xc, "-", 6, 7, "category"},
   {"Reelbank Dropout Status", 3, "qnw0", 2, 13, 0xc, "-", 3, 4, "category"},
   {"Reelbank Dropout TimeBase", 30, "qnw0", 2, 0, 0xc, "-", 3, 4, "category"},
   {"Reelbank Media Path", 16, "qnwK", 0, 0, 0x0, "Reelbank/Unknown", 3, 4, "string \"/tmp/supportfiles:~/rbkmaudio\""},
   {"Reelbank Meter", 12, "qnwK", 1, 0, 0x2, "-", 3, 4, "category"},
   {"Reelbank Name", 16, "qnwK", 0, 31, 0x0, "Reelbank/Unknown", 2, 3, "category"},
   {"Reelbank Recording Path", 16, "qnwK", 0, 0, 0x0, "Reelbank/Unknown", 3, 4, "string \"~/rbkmaudio\""},
   {"Reelbank TimeCode Enable", 3, "qnw0", 0, 0, 0x0, "-", 3, 4, "bool true"},
   {"Reelbank TimeCode Settings", 46, "qnw0", 0, 0, 0x0, "-", 3, 4, "int64 0x20000005000000FA"},
   {"Reelbank Track Count", 1, "qnw0", 2, 0, 0xc, "-", 3, 5, "category"},
   {"Reelbank Track Duration", 30, "qnw0", 2, 0, 0xc, "-", 3, 5, "category"},
   {"Reelbank Track Loop", 52, "qnw0", 2, 0, 0xc, "-", 3, 5, "category"},
   {"Reelbank Track Name", 16, "qnw0", 2, 0, 0xc, "-", 3, 5, "category"},
   {"Reelbank Track Path Name", 29, "qnw0", 0, 0, 0xc, "-", 4, 6, "category"},
};

// First token MatrixRow.
inline constexpr AddressInfoRowText _matrixRowRows[] = {
   {"MatrixRow Active Channel Set", 16, "qnw0", 1, 14, 0x0, "Bus/Unknown", 4, 5, "category"},
   {"MatrixRow Active Triset Name A/B", 16, "qnw;", 1, 17, 0x0, "MatrixRow/Trajectory", 5, 6, "category"},
   {"MatrixRow Color", 51, "qnw<", 0, 0, 0x0, "MatrixRow/Trajectory", 2, 3, "category"},
   {"MatrixRow MapFrom MatrixRow", 25, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow MapFrom Offset X/Y/Z", 48, "qnw;", 0, 0, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow MapFrom Rotation", 9, "qnw;", 0, 0, 0x0, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow MapFrom Scale X/Y/Z", 49, "qnw;", 0, 0, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow MapFrom Source Position", 13, "qnw;", 1, 5, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Meter", 12, "qnw<", 1, 0, 0x2, "MatrixRow/Trajectory", 2, 3, "category"},
   {"MatrixRow Name", 16, "qnw<", 0, 31, 0x0, "MatrixRow/Trajectory", 2, 3, "category"},
   {"MatrixRow Output Delay #", 78, "qnw<", 0, 0, 0x800, "MatrixRow/Output", 3, 5, "category"},
   {"MatrixRow Output Delay Bypass", 3, "qnw<", 0, 0, 0x800, "MatrixRow/Output", 4, 6, "category"},
   {"MatrixRow Output Delay Trim", 114, "qnw<", 0, 0, 0x800, "MatrixRow/Output", 4, 6, "category"},
   {"MatrixRow Output Effective Trim", 111, "qnw<", 1, 22, 0x0, "MatrixRow/Output", 3, 6, "category"},
   {"MatrixRow Output Isolate", 3, "qnw<", 0, 7, 0x40, "-", 3, 4, "category"},
   {"MatrixRow Output Level", 111, "qnw<", 0, 3, 0x830, "MatrixRow/Output", 3, 5, "category"},
   {"MatrixRow Output VGroup", 25, "qnw<", 0, 0, 0x800, "MatrixRow/Output", 3, 6, "category"},
   {"MatrixRow PolarPosition #", 116, "qnw;", 0, 37, 0x42034, "MatrixRow/Trajectory", 2, 3, "category"},
   {"MatrixRow PolarPosition Angle", 118, "qnw;", 0, 20, 0x2004, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow PolarPosition Radius", 117, "qnw;", 0, 20, 0x2004, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Position #", 13, "qnw;", 0, 5, 0x42034, "MatrixRow/Trajectory", 2, 3, "category"},
   {"MatrixRow Position X/Y", 76, "qnw;", 0, 20, 0x2004, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Tessera Comment A ; MatrixRow Tessera Name A", 16, "qnw;", 0, 35, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Tessera Comment B ; MatrixRow Tessera Name B", 16, "qnw;", 0, 35, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Tessera ID A", 10, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 4, 5, "int32 0"},
   {"MatrixRow Tessera ID B", 10, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 4, 5, "int32 -1"},
   {"MatrixRow Trajectory Active Crossfade", 33, "qnw;", 1, 6, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Trajectory Active Level", 111, "qnw;", 1, 6, 0x10000, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Trajectory Active Position", 30, "qnw;", 1, 9, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Trajectory Active PositionPercent", 15, "qnw;", 1, 9, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Trajectory Active Spread", 15, "qnw;", 1, 6, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Trajectory Active WaitTime/FadeTime Duration", 30, "qnw;", 1, 33, 0x0, "MatrixRow/Trajectory", 5, 6, "category"},
   {"MatrixRow Trajectory Crossfade", 33, "qnw;", 0, 1, 0x30, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory Hold", 3, "qnw;", 0, 7, 0x40, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory ID", 10, "qnw;", 0, 0, 0x0, "MatrixRow/Trajectory", 3, 4, "int32 0"},
   {"MatrixRow Trajectory Isolate", 3, "qnw;", 0, 0, 0x40, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory Level", 111, "qnw;", 0, 2, 0x10030, "MatrixRow/Trajectory", 3, 4, "float 0.0"},
   {"MatrixRow Trajectory Maximum X/Y/Z", 48, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 4, 5, "float 3.4028235e38"},
   {"MatrixRow Trajectory Minimum X/Y/Z", 48, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 4, 5, "float -3.4028235e38"},
   {"MatrixRow Trajectory Moving", 3, "qnw;", 1, 28, 0x0, "MatrixRow/Trajectory", 3, 4, "bool true"},
   {"MatrixRow Trajectory Name/Comment", 16, "qnw;", 0, 35, 0x0, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory Offset X/Y/Z", 48, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Trajectory Position", 30, "qnw;", 0, 9, 0x42034, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory PositionPercent", 15, "qnw;", 0, 9, 0x42034, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory Rate", 8, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory Repetitions", 28, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 3, 4, "float 1.0"},
   {"MatrixRow Trajectory Rotation", 9, "qnw;", 0, 0, 0x0, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory Scale X/Y/Z", 49, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
   {"MatrixRow Trajectory Spread", 15, "qnw;", 0, 1, 0x30, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory Status", 47, "qnw;", 0, 7, 0x8000, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory TimeBase", 112, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 3, 4, "category"},
   {"MatrixRow Trajectory TimeCode Enable", 3, "qnw;", 0, 7, 0x0, "MatrixRow/Trajectory", 4, 5, "category"},
};

// First token Pellion.
inline constexpr AddressInfoRowText _pellionRows[] = {
   {"Pellion Active Crosspoint Count", 1, "qnw0", 0, 0, 0x4, "-", 4, 5, "category"},
   {"Pellion Analog Scale", 27, "qnw0", 0, 0, 0x400, "-", 3, 4, "category"},
   {"Pellion Atmospheric Altitude", 98, "qnw0", 0, 0, 0x0, "-", 3, 4, "float 0.0"},
   {"Pellion Atmospheric Humidity", 18, "qnw0", 0, 0, 0x0, "-", 3, 4, "float 0.5"},
   {"Pellion Atmospheric Temperature", 96, "qnw0", 0, 0, 0x0, "-", 3, 4, "float 20.0"},
   {"Pellion Display Color", 95, "qnw0", 0, 0, 0x0, "-", 3, 4, "category"},
   {"Pellion Display Level", 94, "qnw0", 0, 0, 0x0, "-", 3, 4, "category"},
   {"Pellion Display Lock", 3, "qnw0", 0, 0, 0x0, "-", 3, 4, "category"},
   {"Pellion Display Name", 16, "qnw0", 0, 0, 0x0, "-", 3, 5, "category"},
   {"Pellion Isolate", 3, "qnw0", 0, 7, 0x40, "-", 2, 3, "category"},
   {"Pellion Kevaspan Bypass", 3, "qnw0", 0, 0, 0x0, "Pellion/Unknown", 3, 5, "bool true"},
   {"Pellion Kevaspan Control Type", 105, "qnw0", 0, 0, 0x0, "Pellion/Unknown", 4, 6, "category"},
   {"Pellion Kevaspan Element Count", 107, "qnw0", 0, 0, 0x0, "Pellion/Unknown", 4, 6, "category"},
   {"Pellion Kevaspan Element Location", 108, "qnw0", 0, 0, 0x0, "Pellion/Unknown", 4, 6, "category"},
   {"Pellion Kevaspan Name", 16, "qnw0", 0, 31, 0x0, "-", 3, 5, "category"},
   {"Pellion Kevaspan Output Index", 109, "qnw0", 0, 0, 0x0, "Pellion/Unknown", 4, 6, "category"},
   {"Pellion Kevaspan Output Size", 106, "qnw0", 0, 0, 0x0, "Pellion/Unknown", 4, 6, "category"},
   {"Pellion Kevaspan Product Type", 110, "qnw0", 0, 0, 0x0, "Pellion/Unknown", 4, 6, "category"},
   {"Pellion Kevaspan Splay", 104, "qnw0", 0, 0, 0x0, "Pellion/Unknown", 3, 5, "category"},
   {"Pellion Nyrel3 Bus Address", 92, "qnw0", 0, 0, 0x0, "-", 4, 5, "category"},
   {"Pellion Nyrel3 Console Probe Channel ; Pellion Nyrel3 Processor Probe Channel", 91, "qnw0", 0, 0, 0x0, "-", 5, 6, "category"},
   {"Pellion Nyrel3 Console Probe Point ; Pellion Nyrel3 Processor Probe Point", 90, "qnw0", 0, 0, 0x0, "-", 5, 6, "category"},
   {"Pellion Output AES ASRC Enable", 3, "qnw0", 0, 0, 0x0, "-", 5, 6, "bool true"},
   {"Pellion Talker PresentationTime", 115, "qnw0", 0, 0, 0x0, "-", 3, 5, "category"},
};

// clang-format on

struct AddressInfoRowTable
{
   // Points at the first row of one of the constexpr arrays above and owns nothing. Those arrays
   // have static storage, so the pointer stays valid for the whole run of the program and may be
   // kept. No end marker follows the last row, so a reader must stop by numRows; looking for a
   // null patterns field would run past the array.
   const AddressInfoRowText* rows;
   // Counts rows and not patterns: "Tessera Comment ; Tessera Name" adds one here although it is
   // two patterns. Valid subscripts run from 0 to numRows - 1; for _vgroupRows, with its 12 rows,
   // the last one is 11. Storage meant for one entry per pattern therefore cannot be sized from
   // this number.
   corvid::uint32 numRows;
};

// Takes the array by reference so that its length is still part of the type and N is deduced from
// it: _vgroupRows gives N = 12. Adding or removing a row thus corrects the count with no second
// edit. A plain pointer does not match the parameter and is refused at compile time, which keeps a
// table of unknown length out. Pass only arrays that outlive the result, since the result refers
// to the array and does not copy its rows.
template <corvid::uint32 N>
constexpr AddressInfoRowTable MakeAddressInfoRowTable(const AddressInfoRowText (&rows)[N])
{
   // The array name turns into a pointer to its first row here, and the length would be lost if N
   // did not carry it along. The values are given by position, so they must keep the order of the
   // members. As the whole call is a constant expression, the list below is ready at compile time
   // and does not depend on the order in which static objects of different sources are
   // initialized.
   return AddressInfoRowTable{rows, N};
}

// A reader of this list sees only the arrays named in it: a new array that is not added here
// compiles, but its rows are not reached through the list. The order of the entries, then of the
// rows in each, is the table order. Eight of the nine arrays have a single first token of their
// own and _smallGroupRows uses none of those, so two patterns can only collide inside one array.
// Keep that split when adding rows, because then only one array has to be checked for overlaps.
inline constexpr AddressInfoRowTable _addressInfoRowTables[] = {
    MakeAddressInfoRowTable(_smallGroupRows), MakeAddressInfoRowTable(_inputRows),
    MakeAddressInfoRowTable(_outputRows),     MakeAddressInfoRowTable(_systemRows),
    MakeAddressInfoRowTable(_vgroupRows),     MakeAddressInfoRowTable(_cueListPlayerRows),
    MakeAddressInfoRowTable(_reelbankRows),   MakeAddressInfoRowTable(_matrixRowRows),
    MakeAddressInfoRowTable(_pellionRows),
};

/** A prefix family: rows computed from the row of the rest of the address, one per number of tokens. */
struct AddressInfoFamilyText
{
   // The category of the computed rows themselves, which also decides their default, since a
   // family has no default field. It replaces the category of the address behind the prefix:
   // "Input Level" has 12, but with the ASCII family in front the category is 16. The numbers are
   // those of the table rows, so 16 brings the same category default as the Name rows, 15 the same
   // as the PositionPercent rows, and 3 the same as the Enable rows that say "category".
   ValueCategory valueCategory;
   // Uses the same numbers as setPolicy of a table row. It is fixed for the family and so does not
   // vary with the address behind the prefix: the Info family has 1, the other families and both
   // Select rows have 0. An address whose own row has 1, such as "Input Meter", is therefore
   // described with 0 once it stands behind the Normalized prefix.
   corvid::int32 setPolicy;
   // Uses the same numbers as synthesisPolicy of a table row. The four prefix families have four
   // different ones, 10, 27, 26 and 7, while the Select rows have 0. No table row uses 10, 26 or
   // 27, so a search through the tables alone would make these three look unused; look at the
   // families too before giving one of them another meaning. The 7 of the Master family does occur
   // in many table rows.
   corvid::int32 synthesisPolicy;
   // The same 19-bit layout as the flags of a table row. Info, Normalized and ASCII set no bit,
   // Master sets bit 0 and the Select rows set bit 6 (0x40), the value that "Input Mute" and
   // "Input Touched" have as well. The bits apply to all rows of the family whatever their token
   // count, so a flag wanted for one length only cannot be expressed here.
   corvid::uint32 flags;
   // The lowest token count that gets a row, with both ends of the range included. The number of
   // rows is lastNumTokens - firstNumTokens + 1: from 2 to 8 that is 7 rows, from 1 to 8 it is 8,
   // and from 3 to 3 it is 1. With three families of 7, one of 8 and the two Select rows, the
   // ranges written below describe 7 + 7 + 7 + 8 + 1 + 1 = 31 rows.
   corvid::uint8 firstNumTokens;
   // The highest token count that gets a row. It must not be below firstNumTokens, or the range is
   // empty and the family has no rows at all. An address longer than this has no row in the
   // family, so the limit has to grow along with the longest address that may be described.
   // Because the end is included, a uint8 counter compared with <= would never stop at 255; at 8
   // that cannot happen.
   corvid::uint8 lastNumTokens;
};

// All family rows: window 'qnw0', isolate Unknown/Unknown, isolate index 0, default of the category.
inline constexpr AddressInfoFamilyText _infoFamily = {50, 1, 10, 0x0, 2, 8};
// Category 15 with set policy 0 and synthesis policy 27, for token counts 2 to 8, which makes
// seven rows. Those rows differ from one another only in their token count. Category 15 is also
// that of "MatrixRow Trajectory PositionPercent" and "Reelbank Deck PositionPercent", so a change
// to the default of that category reaches this family together with them.
inline constexpr AddressInfoFamilyText _normalizedFamily = {15, 0, 27, 0x0, 2, 8};
// Seven rows again, for token counts 2 to 8, with category 16 like the Name and Comment rows. The
// word ASCII also opens two patterns of _smallGroupRows, "ASCII Command Log Filter" and "ASCII
// Reply Log Filter", which have synthesis policy 0 and window "qnw1" instead of 26 and "qnw0". The
// first token alone therefore does not tell a family address from a table address, and a new table
// row that begins with ASCII needs the same care.
inline constexpr AddressInfoFamilyText _asciiFamily = {16, 0, 26, 0x0, 2, 8};
// The only family that starts at a token count of 1, so it has eight rows where the other three
// have seven; code that takes 2 as the common lower end would lose one. It is also the only one
// with a flag set (0x1). Category 3 is that of the on/off rows such as "Input Mute", and the rows
// take the default of that category rather than a "bool true" of their own.
inline constexpr AddressInfoFamilyText _masterFamily = {3, 0, 7, 0x1, 1, 8};

// The two Select rows: (category) Select, and (category) (not Select) Select. Isolate index 2 and 3.
inline constexpr AddressInfoFamilyText _selectRow1 = {3, 0, 0, 0x40, 3, 3};
// Equal to _selectRow1 except for the token count, 4 instead of 3, which leaves room for the extra
// word before Select. First and last count are the same, so each record stands for exactly one
// row. The isolate index is not part of the record and has to be supplied where the row is made;
// in both cases it is the token count less one, 3 - 1 = 2 and 4 - 1 = 3. The "not Select"
// condition on the second token keeps an address that already has Select there with the first row,
// so the two never compete.
inline constexpr AddressInfoFamilyText _selectRow2 = {3, 0, 0, 0x40, 4, 4};

} // namespace qorvcommon

#endif
