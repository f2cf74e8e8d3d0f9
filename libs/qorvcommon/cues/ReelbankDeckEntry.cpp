/*
 * Resets, compares and describes one deck entry, and sorts action codes into groups. Comparison
 * comes in two strengths: the checksum takes in every field, while the base comparison looks only
 * at what decides the material played. The text functions turn codes into names and names back
 * into codes through small tables whose order matters. The action helpers at the end also steer
 * the deck's channel assignment, which asks them whether an entry makes sound and how many
 * channels it gets by default.
 */
#include "qorvcommon/cues/ReelbankDeckEntry.h"

#include "qorvcommon/controlpoints/IndexSequenceText.h"
#include "qorvcommon/db/DBObjectHashing.h"
#include "qorvcommon/norm/ChannelSendNormalizer.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

// Copies a newly built entry over this one, so the member initialisers in the class are the one
// place for defaults, and a field added there is reset here too.
void ReelbankDeckEntry::InitValues()
{
   *this = ReelbankDeckEntry();
}

status_t ReelbankDeckEntry::SetNumberedString(uint8 key, const String& text)
{
   // The archive writes the key as the character key + 48; for 208 that is NUL, which would end the text.
   if (key == REELBANK_UNARCHIVABLE_STRING_KEY) return B_BAD_ARGUMENT;
   return _numberedStrings.Put(key, text);
}

// A plain sum that wraps at 32 bits, so it does not depend on order: channels 1,2 and 2,1 add up
// to the same value. Different sums prove that two entries differ; equal sums do not prove that
// they are equal.
uint32 ReelbankDeckEntry::CalculateChecksum() const
{
   uint32 sum = (_enabled ? 1 : 0) + HashDBText(_fileName);
   const int64 times[] = {_playAtTime, _fileOffset, _playLength, _loopCount,
                          _loopStart,  _loopEnd,    _lengthHint, _crossfade};
   for (int64 t : times) sum += HashDBUint64(static_cast<uint64>(t));
   sum += _action + _fileFormat + _bitWidth;
   sum += static_cast<uint32>(_sendsMode) + _flags.GetWord(0) + _color;
   sum += HashDBFloat(_thmValue);
   for (auto it = _numberedStrings.GetIterator(); it.HasCurrent(); it++)
      sum += it.CurrentKey() + HashDBText(it.CurrentValue());
   // Going through int32 keeps the sign, so a channel of -1 adds 0xFFFFFFFF, which takes one off
   // the sum.
   for (int16 ch : _playChannels) sum += static_cast<uint32>(static_cast<int32>(ch));
   if (_gainEnvelopes()) sum += _gainEnvelopes()->CalculateChecksum();
   return sum;
}

bool ReelbankDeckEntry::IsEqualBase(const ReelbankDeckEntry& other) const
{
   if (&other == this) return true;
   if ((_enabled != other._enabled) || (_fileName != other._fileName) || (_fileOffset != other._fileOffset) ||
       (_loopStart != other._loopStart) || (_loopEnd != other._loopEnd) || (_action != other._action) ||
       (_loopCount != other._loopCount) || (_playLength != other._playLength) || (_crossfade != other._crossfade) ||
       (!(_flags == other._flags)))
      return false;
   // Both actions are known to be equal by now, so testing this entry's own is enough.
   if (_action == REELBANK_ACTION_RECORD) return (_fileFormat == other._fileFormat) && (_bitWidth == other._bitWidth);
   return true;
}

// Scans the whole queue because channels are kept in the order given, not sorted. The fallback is
// returned only for an entry without channels.
int16 ReelbankDeckEntry::GetMinimumPlayChannel(int16 fallback) const
{
   if (_playChannels.IsEmpty()) return fallback;
   int16 lowest = _playChannels.Head();
   for (int16 ch : _playChannels)
      if (ch < lowest) lowest = ch;
   return lowest;
}

int ReelbankDeckEntry::ComparePlayChannels(const ReelbankDeckEntry& other) const
{
   return CompareIndexSequences(_playChannels, other._playChannels);
}

String ReelbankDeckEntry::GetPlayChannelsAsString() const
{
   // The base of 1 must match the one used in SetPlayChannelsFromString(), or a text written here
   // would come back as shifted channels. Stored 0, 1, 2 reads "1-3".
   return GetIndexSequenceAsString(_playChannels, 1, nullptr);
}

void ReelbankDeckEntry::SetPlayChannelsFromString(const String& text, uint32 sendsMode, uint32 maxChannel)
{
   _sendsMode = static_cast<int32>(sendsMode);
   // A limit above INT32_MAX would turn negative in the cast, so it is capped first.
   const ChannelSendNormalizer clamp(static_cast<int32>((maxChannel > INT32_MAX) ? INT32_MAX : maxChannel));
   _playChannels = ParseIndexSequenceFromString(text, 1, &clamp);
}

String ReelbankDeckEntry::GetFileFormatString(uint8 format)
{
   // Indexed by the format code, so the names must stay in the order of the enum, and a new code
   // needs its name at the same place.
   static const char* const names[NUM_REELBANK_FILE_FORMATS] = {"WAV", "AIFF", "RF64", "CAF", "FLAC", "Ogg"};
   return (format < NUM_REELBANK_FILE_FORMATS) ? names[format] : "???";
}

String ReelbankDeckEntry::GetBitWidthString(uint8 width)
{
   static const char* const names[NUM_REELBANK_BIT_WIDTHS] = {"float", "32bit", "24bit", "16bit", "8bit"};
   return (width < NUM_REELBANK_BIT_WIDTHS) ? names[width] : "???";
}

namespace
{
struct KeywordCode
{
   const char* keyword;
   uint8 code;
};

/** The code of the first keyword (in table order) that occurs anywhere in the text, ignoring case. */
template <size_t N>
uint8 FindKeyword(const String& text, const KeywordCode (&table)[N], uint8 fallback)
{
   // The first hit ends the search, so where one keyword can occur inside a longer text meant for
   // another, the order of the table decides.
   for (const KeywordCode& k : table)
      if (text.IndexOfIgnoreCase(k.keyword) >= 0) return k.code;
   return fallback;
}
} // namespace

uint8 ReelbankDeckEntry::GetFileFormatFromString(const String& text, uint8 fallback)
{
   // "aiff" before "wav", so that a text naming both picks AIFF.
   static const KeywordCode table[] = {{"aiff", REELBANK_FILE_FORMAT_AIFF}, {"wav", REELBANK_FILE_FORMAT_WAV},
                                       {"rf64", REELBANK_FILE_FORMAT_RF64}, {"caf", REELBANK_FILE_FORMAT_CAF},
                                       {"flac", REELBANK_FILE_FORMAT_FLAC}, {"ogg", REELBANK_FILE_FORMAT_OGG}};
   return FindKeyword(text, table, fallback);
}

uint8 ReelbankDeckEntry::GetBitWidthFromString(const String& text, uint8 fallback)
{
   // The lone "8" has to stay last: "24 bit, 48 kHz" contains it too, but is caught by "24" first.
   // "32bit float" gives float, because "flo" is tried before "32".
   static const KeywordCode table[] = {{"flo", REELBANK_BIT_WIDTH_FLOAT},
                                       {"32", REELBANK_BIT_WIDTH_32},
                                       {"24", REELBANK_BIT_WIDTH_24},
                                       {"16", REELBANK_BIT_WIDTH_16},
                                       {"8", REELBANK_BIT_WIDTH_8}};
   return FindKeyword(text, table, fallback);
}

String ReelbankDeckEntry::GetActionDescription() const
{
   static const char* const descriptions[NUM_REELBANK_ACTIONS] = {
       "Playback",        "Record %1 %2",    "Sine Wave",     "Pink Noise",    "White Noise",
       "Frequency Sweep", "Square Wave",     "Triangle Wave", "Sawtooth Wave", "???",
       "SMPTE Time Code", "Rehearsal Point", "Click Track",   "Silence",       "Speech/Music Classifier"};
   // SetAction() and SetFromArchive() store any byte, so the code may lie past the table.
   if (_action >= NUM_REELBANK_ACTIONS) return "???";
   // Only this description has placeholders; an entry with default format and width gives "Record
   // RF64 float".
   if (_action == REELBANK_ACTION_RECORD)
      return String(descriptions[_action]).Arg(GetFileFormatString(_fileFormat)).Arg(GetBitWidthString(_bitWidth));
   return descriptions[_action];
}

String ReelbankDeckEntry::GetSuggestedTitle() const
{
   // Relies on playback and record being the first two codes of the enum: those two are titled
   // after their file, all others after their action.
   if (_action > REELBANK_ACTION_RECORD) return GetActionDescription();

   const int32 slash = _fileName.LastIndexOf('/');
   const String leaf = (slash >= 0) ? _fileName.Substring(slash + 1) : _fileName;
   if ((leaf == "*") && (slash >= 0))
   {
      // A whole folder ("/a/b/*"): the folder's own name.
      const String folder = _fileName.Substring(0, slash);
      const int32 parentSlash = folder.LastIndexOf('/');
      const String folderName = (parentSlash >= 0) ? folder.Substring(parentSlash + 1) : folder;
      if (folderName.HasChars()) return folderName;
   }
   return leaf;
}

String ReelbankDeckEntry::GetTrackContentsIndexKey(uint8 n, int64 loopCount) const
{
   // The entry's own count may be negative too (endless), so the key can still hold a negative
   // number here.
   const int64 loops = (loopCount < 0) ? _loopCount : loopCount;
   // The file name is added after formatting, so percent signs in it are not taken as
   // placeholders. A default entry with file a.wav, n 0 and loopCount -1 gives
   // "0-0-0--1-1-0--1-10000000-a.wav".
   return FormattedText("%u-%u-%lli-%lli-%lli-%lli-%lli-%lli-", n, _action, static_cast<long long>(_fileOffset),
                        static_cast<long long>(_playLength), static_cast<long long>(loops),
                        static_cast<long long>(_loopStart), static_cast<long long>(_loopEnd),
                        static_cast<long long>(_crossfade)) +
          _fileName;
}

// Holds nothing about offset, length or loops, so entries that play different parts of one file
// share the key for the same n.
String ReelbankDeckEntry::GetFileLengthHintIndexKey(uint8 n) const
{
   return String("%1-").Arg(n, "%u") + _fileName;
}

bool AreGainEnvelopeListsEqual(const ConstReelbankGainEnvelopeListRef& a, const ConstReelbankGainEnvelopeListRef& b)
{
   if (a() == b()) return true;
   if ((a() == nullptr) || (b() == nullptr)) return false;
   const Queue<ReelbankGainEnvelopeRef>& x = a()->GetEnvelopes();
   const Queue<ReelbankGainEnvelopeRef>& y = b()->GetEnvelopes();
   if (x.GetNumItems() != y.GetNumItems()) return false;
   for (uint32 i = 0; i < x.GetNumItems(); i++)
   {
      const ReelbankGainEnvelope* e = x[i]();
      const ReelbankGainEnvelope* f = y[i]();
      // Also passes two null slots, so once the next line has ruled out a single null, both
      // pointers can be followed. Envelopes are compared place by place: the same ones in another
      // order count as different.
      if (e == f) continue;
      if ((e == nullptr) || (f == nullptr) || (*e != *f)) return false;
   }
   return true;
}

// An action left out here gets a default of 0 channels, and UpdateSendsAux() then serves it only
// in its forced pass, where a waiting entry's channels are emptied. Unknown codes count as silent.
bool DoesReelbankActionGenerateSound(uint32 action)
{
   switch (action)
   {
   case REELBANK_ACTION_PLAYBACK:
   case REELBANK_ACTION_SINE_WAVE:
   case REELBANK_ACTION_PINK_NOISE:
   case REELBANK_ACTION_WHITE_NOISE:
   case REELBANK_ACTION_FREQUENCY_SWEEP:
   case REELBANK_ACTION_SQUARE_WAVE:
   case REELBANK_ACTION_TRIANGLE_WAVE:
   case REELBANK_ACTION_SAWTOOTH_WAVE:
   case REELBANK_ACTION_SMPTE_TIME_CODE:
   case REELBANK_ACTION_CLICK_TRACK:
      return true;
   default:
      return false;
   }
}

bool DoesReelbankActionRecordFromLink(uint32 action)
{
   return (action == REELBANK_ACTION_RECORD) || (action == REELBANK_ACTION_SPEECH_MUSIC_CLASSIFIER);
}

bool DoesReelbankActionUseDummyChannels(uint32 action)
{
   return (action == REELBANK_ACTION_COMMAND) || (action == REELBANK_ACTION_REHEARSAL_POINT);
}

int32 GetDefaultChannelCountForReelbankAction(uint32 action)
{
   return DoesReelbankActionGenerateSound(action) ? 1 : 0;
}

const ReelbankDeckEntry& GetEmptyDeckEntry()
{
   // Built on the first call and kept until the program ends, so the returned reference stays
   // valid for callers; since C++11 that first construction is also guarded against concurrent
   // calls.
   static const ReelbankDeckEntry _emptyEntry;
   return _emptyEntry;
}

} // namespace qorvcommon
