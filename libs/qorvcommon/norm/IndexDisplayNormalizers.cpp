/*
 * Turns int32 codes and path strings into display text through NormalizeValue; DenormalizeValue
 * goes the other way, except for channel positions. The name-based classes parse by searching the
 * names they display, so table order decides which code wins when several names match. Conversions
 * only read the settings kept in the object. The archive methods run the base class step first,
 * then write a setting just when it differs from what a missing field reads back as; the maximum
 * index is the one setting left out.
 */
#include "qorvcommon/norm/IndexDisplayNormalizers.h"

#include <cstdio>
#include <strings.h>

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

constexpr uint32 NUM_EQ_TYPES = 14;
constexpr int32 NUM_EQ_VERBOSITIES = 4;

// Each table has a fifteenth entry without a name, where every type outside 0 .. 13 ends up.
const char* const _verbose0[NUM_EQ_TYPES + 1] = {"BNDPAS", "CLOSHF", "CHISHF", "LOPASS", "HIPASS",
                                                 "CONSKT", "BANDPS", "NOTCH",  "PARAMT", "LOSHLF",
                                                 "HISHLF", "1LOPSS", "1HIPSS", "UNKNWN", nullptr};
const char* const _verbose1[NUM_EQ_TYPES + 1] = {"OldBnd", "OldLo",  "OldHi", "LoPass", "HiPass",
                                                 "Const",  "Band",   "Notch", "Paramt", "LoShlf",
                                                 "HiShlf", "1stLow", "1stHi", "Unknwn", nullptr};
const char* const _verbose2[NUM_EQ_TYPES + 1] = {"OldBandPass", "OldLowShelf", "OldHighShelf", "LowPass",    "HighPass",
                                                 "ConstSkirt",  "BandPass",    "Notch",        "Parametric", "LowShelf",
                                                 "HighShelf",   "1stLowPass",  "1stHighPass",  "Unknown",    nullptr};
const char* const _verbose3[NUM_EQ_TYPES + 1] = {"Old Band Pass",
                                                 "Old Low Shelf",
                                                 "Old High Shelf",
                                                 "Low Pass",
                                                 "High Pass",
                                                 "Constant Skirt",
                                                 "Band Pass",
                                                 "Notch",
                                                 "Parametric",
                                                 "Low Shelf",
                                                 "High Shelf",
                                                 "1st Order Low Pass",
                                                 "1st Order High Pass",
                                                 "Unknown Parametric Type",
                                                 nullptr};
// The row number is the verbosity that EQTypeDisplayNormalizer archives, so reordering rows
// changes how saved objects display. Each row must list the types in the same order, since the
// column is the type code.
const char* const* const _eqTypeNames[NUM_EQ_VERBOSITIES] = {_verbose0, _verbose1, _verbose2, _verbose3};

// In the order offered, starting with Parametric. The types left out (0, 1, 2, 5, 11, 12, 13) can
// still be displayed and parsed.
const int32 _visibleEQTypes[] = {8, 9, 10, 7, 3, 4, 6};

constexpr int32 NUM_LOCATIONS = 6;
const char* const _nyrel3LocationStrings[NUM_LOCATIONS] = {"Input Post Source Select", "Input Post Processing",
                                                           "Output Post Matrix",       "Output Pre Delay",
                                                           "Output Post EQ",           "Output Post Processing"};
// Location 3, "Output Pre Delay", is not offered, but it still displays and parses.
const int32 _visibleLocations[] = {0, 1, 2, 4, 5};

// Frames 0 .. 31 are shown as 1 .. 32; from this number on, the frame number itself is no longer
// shown.
constexpr uint32 PLUGIN_FRAME = 32;

/** s lower-cased without its spaces. */
String Squeezed(const String& s)
{
   String ret;
   const String lower = s.ToLowerCase();
   for (uint32 i = 0; i < lower.Length(); i++)
      if (lower[i] != ' ') ret += lower[i];
   return ret;
}

/** AppendWord's rule, appended in place (so that joining many parts stays linear): nothing for an empty word, no
 *  separator at the start, after a separator or before a word that starts with one. */
void AppendWordInPlace(String& text, const String& word, const char* separator)
{
   // Skipping an empty word keeps blank parts from leaving doubled separators: "A", "" and "B"
   // joined with "." give "A.B".
   if (word.IsEmpty()) return;
   if ((text.HasChars()) && (!word.StartsWith(separator)) && (!text.EndsWith(separator))) text += separator;
   text += word;
}

/** Appends the listed values while the queue holds fewer than maxCount items. */
template <size_t N>
status_t EnumerateWhileRoom(const int32 (&values)[N], uint32 maxCount, Queue<ControlPointValue>& out)
{
   for (const int32 v : values)
   {
      // The limit is on the whole queue, not on what this call adds: with 5 items already queued
      // and maxCount 8, three values are appended. Running out of room is not an error.
      if (out.GetNumItems() >= maxCount) break;
      if (out.AddTail(MakeInt32Value(v)).IsError()) return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

} // namespace

// ---- IndexDisplayNormalizer ----

ControlPointValue IndexDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags flags) const
{
   // A value that is not an int32 counts as "no index" (-1, empty text) in absolute mode but as
   // "no change" (0, shown as "0") in relative mode.
   const bool relative = flags.IsBitSet(NORM_FLAG_RELATIVE);
   const int64 v = (raw.GetValueType() == VALUE_TYPE_INT32) ? raw.GetValueInt32() : (relative ? 0 : -1);
   if (v < 0) return MakeStringValue("");
   char buf[32];
   // The index is held in 64 bits so that adding 1 to the largest int32 does not overflow.
   snprintf(buf, sizeof(buf), "%lli", static_cast<long long>(relative ? v : (v + 1)));
   return MakeStringValue(flags.IsBitSet(NORM_FLAG_MINUS_INFINITY) ? (_prefix + buf) : String(buf));
}

// Skips the prefix if it is there, then starts from -1 (or 0 when relative) and adds the parsed
// number. With prefix "Input ", the text "input 5" leaves "5" and gives -1 + 5 = 4, the index
// NormalizeValue shows as 5. A text without the prefix is parsed from its start.
ControlPointValue IndexDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   const String& t = text.GetValueString();
   const char* rest = t.Cstr();
   if ((t.Length() >= _prefix.Length()) && (strncasecmp(rest, _prefix.Cstr(), _prefix.Length()) == 0))
      rest += _prefix.Length();

   const bool relative = flags.IsBitSet(NORM_FLAG_RELATIVE);
   // This start value is also the result when nothing follows the prefix: -1 for an absolute
   // index, 0 for a relative change.
   int64 v = relative ? 0 : -1;
   if (*rest != '\0') v += ParseLeadingInt32(rest);
   // A typed "0" gives -1 and "-3" gives -4; both become the single "no index" value -1. Relative
   // changes skip this, so "-3" stays -3.
   if ((!relative) && (v < 0)) v = -1;
   // Compared in 64 bits, so NO_MAXIMUM_INDEX stays a large positive number that no int32 input
   // can exceed. Negative values are left alone, so the maximum limits relative changes upwards
   // only.
   if ((v > 0) && (v > static_cast<int64>(_maxIndex))) v = _maxIndex;
   return MakeInt32Value(SaturatingInt32(v));
}

status_t IndexDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   return _prefix.HasChars() ? archive.AddString("id_pf", _prefix) : B_NO_ERROR;
}

// A base class failure returns before the prefix is touched. The maximum index keeps the value the
// object already had.
status_t IndexDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   if (archive.FindString("id_pf", 0, _prefix).IsError()) _prefix.Clear();
   return B_NO_ERROR;
}

// ---- AVBPathNameDisplayNormalizer ----

ControlPointValue AVBPathNameDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_STRING) return ControlPointValue();

   String result;
   StringTokenizer entries(raw.GetValueString().Cstr(), ",", "");
   uint32 numEntries = 0;
   // The count is tested before the next token is fetched, so a limit of 0 gives the empty text.
   // With limits of 2 entries and 1 segment, "Rack A.Unit 3, Rack B.Unit 4, Rack C" becomes "Rack
   // A, Rack B".
   for (const char* entry; (numEntries < _maxEntries) && ((entry = entries.GetNextToken()) != nullptr); numEntries++)
   {
      String entryText;
      StringTokenizer segments(entry, ".", "");
      uint32 numSegments = 0;
      // Each token counts towards the limit, even one that is blank after trimming and adds
      // nothing to the text.
      for (const char* segment; (numSegments < _maxSegments) && ((segment = segments.GetNextToken()) != nullptr);
           numSegments++)
         AppendWordInPlace(entryText, String(segment).Trim(), ".");
      AppendWordInPlace(result, entryText, ", ");
   }
   return MakeStringValue(result);
}

ControlPointValue AVBPathNameDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   return MakeStringValue(text.GetValueString());
}

uint32 AVBPathNameDisplayNormalizer::CalculateChecksum() const
{
   // The weight 17 tells swapped limits apart: 2 entries and 3 segments add 37, 3 and 2 add 53.
   // The sum wraps in uint32, which NO_LIMIT relies on.
   return IControlPointValueNormalizer::CalculateChecksum() + (17 * _maxEntries) + _maxSegments;
}

status_t AVBPathNameDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   if ((_maxEntries != NO_LIMIT) && ((ret = archive.AddInt32("ap_mc", static_cast<int32>(_maxEntries))).IsError()))
      return ret;
   return (_maxSegments != NO_LIMIT) ? archive.AddInt32("ap_ms", static_cast<int32>(_maxSegments)) : B_NO_ERROR;
}

status_t AVBPathNameDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   int32 v;
   _maxEntries = archive.FindInt32("ap_mc", 0, v).IsOK() ? static_cast<uint32>(v) : NO_LIMIT;
   _maxSegments = archive.FindInt32("ap_ms", 0, v).IsOK() ? static_cast<uint32>(v) : NO_LIMIT;
   return B_NO_ERROR;
}

// ---- EQTypeDisplayNormalizer ----

ControlPointValue EQTypeDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   // The verbosity is not checked when constructed or read from an archive, so this test is what
   // keeps the table index below in bounds.
   if ((raw.GetValueType() != VALUE_TYPE_INT32) || (_verbosity < 0) || (_verbosity >= NUM_EQ_VERBOSITIES))
      return ControlPointValue();
   // The cast turns a negative type into a huge number, so one comparison sends both negative and
   // too large types to entry 14, whose null name gives the empty value.
   uint32 i = static_cast<uint32>(raw.GetValueInt32());
   if (i > NUM_EQ_TYPES) i = NUM_EQ_TYPES;
   const char* name = _eqTypeNames[_verbosity][i];
   return name ? MakeStringValue(name) : ControlPointValue();
}

// Tries the types in ascending order against the names at the current verbosity, so the same text
// can parse differently at another one. At verbosity 3, "low" gives 3 ("Low Pass") before "Low
// Shelf" at 9 is reached.
ControlPointValue EQTypeDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String t = text.GetValueString().Trim();
   // Needed before the loop: a comparison over zero characters matches any name, so an empty text
   // would otherwise give type 0.
   if (t.IsEmpty()) return ControlPointValue();
   for (int32 v = 0; v < static_cast<int32>(NUM_EQ_TYPES); v++)
   {
      const String name = NormalizeValue(MakeInt32Value(v), NormFlags()).GetValueString();
      if ((name.Length() >= t.Length()) && (strncasecmp(name.Cstr(), t.Cstr(), t.Length()) == 0))
         return MakeInt32Value(v);
   }
   return MakeInt32Value(-1);
}

status_t EQTypeDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                     Queue<ControlPointValue>& out) const
{
   return EnumerateWhileRoom(_visibleEQTypes, maxCount, out);
}

uint32 EQTypeDisplayNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + static_cast<uint32>(_verbosity);
}

status_t EQTypeDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   return (_verbosity != 0) ? archive.AddInt32("eqt_v", _verbosity) : B_NO_ERROR;
}

status_t EQTypeDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   if (archive.FindInt32("eqt_v", 0, _verbosity).IsError()) _verbosity = 0;
   return B_NO_ERROR;
}

// ---- Nyrel3LocationDisplayNormalizer ----

ControlPointValue Nyrel3LocationDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return ControlPointValue();
   const uint32 v = static_cast<uint32>(raw.GetValueInt32());
   return MakeStringValue((v < NUM_LOCATIONS) ? _nyrel3LocationStrings[v] : "???");
}

ControlPointValue Nyrel3LocationDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String t = Squeezed(text.GetValueString().Trim());
   if (t.IsEmpty()) return ControlPointValue();
   // Matches anywhere in the name, lowest location first: "post eq" is squeezed to "posteq" and
   // gives 4, while "output" gives 2, the first of four names holding it.
   for (int32 v = 0; v < NUM_LOCATIONS; v++)
      if (Squeezed(_nyrel3LocationStrings[v]).IndexOf(t) >= 0) return MakeInt32Value(v);
   return MakeInt32Value(-1);
}

status_t Nyrel3LocationDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                             Queue<ControlPointValue>& out) const
{
   return EnumerateWhileRoom(_visibleLocations, maxCount, out);
}

// ---- ChannelPositionNormalizer ----

ControlPointValue ChannelPositionNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return ControlPointValue();
   // Unsigned, so the shifts bring in zeros for a negative value. 0x00010203 splits into frame 1,
   // slot 2, channel 3 and shows as "2/C/4" in style 0; bits 24-31 are ignored.
   const uint32 v = static_cast<uint32>(raw.GetValueInt32());
   const uint32 frame = (v >> 16) & 0xFF, slot = (v >> 8) & 0xFF, channel = v & 0xFF;
   // Must agree with the switch below: these are the two styles whose format spells out "Slot" and
   // "Chan".
   const bool wordy = (_style == 2) || (_style == 3);

   char frameText[32], slotText[16];
   if (frame < PLUGIN_FRAME)
   {
      snprintf(frameText, sizeof(frameText), wordy ? "Frame %u" : "%u", frame + 1);
      // Slots 0 .. 3 are the letters A .. D and numbering restarts after them, so slot 4 shows as
      // "1". Plug-in slots have no letters: slot 4 shows as "5" there.
      if (slot <= 3)
         snprintf(slotText, sizeof(slotText), "%c", static_cast<char>('A' + slot));
      else
         snprintf(slotText, sizeof(slotText), "%u", slot - 3);
   }
   else
   {
      snprintf(frameText, sizeof(frameText), "%s", wordy ? "Plugins" : "PL");
      snprintf(slotText, sizeof(slotText), "%u", slot + 1);
   }

   char buf[256];
   switch (_style)
   {
   case 0:
      snprintf(buf, sizeof(buf), "%s/%s/%u", frameText, slotText, channel + 1);
      break;
   case 2:
      snprintf(buf, sizeof(buf), "%s, Slot %s, Chan %u (%s)", frameText, slotText, channel + 1, "?");
      break;
   case 3:
      snprintf(buf, sizeof(buf), "%s, Slot %s, Chan %u\n%s", frameText, slotText, channel + 1, "?");
      break;
   // Style 1 and any unlisted number, which the constructor and SetFromArchive both store as
   // given.
   default:
      snprintf(buf, sizeof(buf), "%s/%s/%s/%u", "?", frameText, slotText, channel + 1);
      break;
   }
   return MakeStringValue(buf);
}

ControlPointValue ChannelPositionNormalizer::DenormalizeValue(const ControlPointValue&, NormFlags) const
{
   return ControlPointValue();
}

uint32 ChannelPositionNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + _style;
}

status_t ChannelPositionNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   return (_style != 0) ? archive.AddInt32("cpn_f", static_cast<int32>(_style)) : B_NO_ERROR;
}

status_t ChannelPositionNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   int32 style;
   _style = archive.FindInt32("cpn_f", 0, style).IsOK() ? static_cast<uint32>(style) : 0;
   return B_NO_ERROR;
}

} // namespace qorvcommon
