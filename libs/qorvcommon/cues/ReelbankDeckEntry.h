// ReelbankDeckEntry: one track of a multitrack deck: what it does (plays, records, generates a signal, runs a
// command ...), on which play channels, when and which part of its file, at which level (gain envelopes), with its
// archived form ("rbe_*"), checksum, texts, index keys and timing.
#ifndef QORVCOMMON_CUES_REELBANKDECKENTRY_H
#define QORVCOMMON_CUES_REELBANKDECKENTRY_H

#include "corvid/message/Message.h"
#include "corvid/util/BitChord.h"
#include "corvid/util/OrderedHashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"
#include "qorvcommon/cues/ReelbankGainEnvelopeList.h"

namespace qorvcommon
{

/** What an entry does. */
enum : corvid::uint8
{
   REELBANK_ACTION_PLAYBACK = 0,
   REELBANK_ACTION_RECORD,
   REELBANK_ACTION_SINE_WAVE,
   REELBANK_ACTION_PINK_NOISE,
   REELBANK_ACTION_WHITE_NOISE,
   REELBANK_ACTION_FREQUENCY_SWEEP,
   REELBANK_ACTION_SQUARE_WAVE,
   REELBANK_ACTION_TRIANGLE_WAVE,
   REELBANK_ACTION_SAWTOOTH_WAVE,
   REELBANK_ACTION_COMMAND, ///< the file name holds a text command
   REELBANK_ACTION_SMPTE_TIME_CODE,
   REELBANK_ACTION_REHEARSAL_POINT,
   REELBANK_ACTION_CLICK_TRACK,
   REELBANK_ACTION_SILENCE,
   REELBANK_ACTION_SPEECH_MUSIC_CLASSIFIER,
   NUM_REELBANK_ACTIONS
};

/** File formats of a recording. */
enum : corvid::uint8
{
   REELBANK_FILE_FORMAT_WAV = 0,
   REELBANK_FILE_FORMAT_AIFF,
   REELBANK_FILE_FORMAT_RF64,
   REELBANK_FILE_FORMAT_CAF,
   REELBANK_FILE_FORMAT_FLAC,
   REELBANK_FILE_FORMAT_OGG,
   NUM_REELBANK_FILE_FORMATS
};

/** Sample formats of a recording. */
enum : corvid::uint8
{
   REELBANK_BIT_WIDTH_FLOAT = 0,
   REELBANK_BIT_WIDTH_32,
   REELBANK_BIT_WIDTH_24,
   REELBANK_BIT_WIDTH_16,
   REELBANK_BIT_WIDTH_8,
   NUM_REELBANK_BIT_WIDTHS
};

/** State of an entry's channel assignment. */
enum : corvid::int32
{
   REELBANK_SENDS_MODE_PENDING = 0, ///< to be given the lowest free channels
   REELBANK_SENDS_MODE_ASSIGNED,    ///< has its channels
   REELBANK_SENDS_MODE_BLOCK,       ///< to be given a consecutive run from its first channel
};

enum
{
   FADE_SPLICE_FLAG_0 = 0,
   FADE_SPLICE_FLAG_1,
   NUM_FADE_SPLICE_FLAGS
};

struct FadeSpliceFlagsTag;
using FadeSpliceFlags = corvid::BitChord<NUM_FADE_SPLICE_FLAGS, FadeSpliceFlagsTag>;

/** The numbered-string key that has no archived form (its key character would be NUL). */
inline constexpr corvid::uint8 REELBANK_UNARCHIVABLE_STRING_KEY = 208;

/** Highest play channel a deck hands out. */
inline constexpr corvid::int16 REELBANK_MAX_PLAY_CHANNEL = 511;

class ReelbankDeckEntry : public corvid::RefCountable
{
public:
   using NumberedStrings = corvid::OrderedKeysHashtable<corvid::uint8, corvid::String>;

   ReelbankDeckEntry() = default;
   ReelbankDeckEntry(const ReelbankDeckEntry& rhs) = default;
   ReelbankDeckEntry& operator=(const ReelbankDeckEntry& rhs) = default;
   ~ReelbankDeckEntry() override = default;

   /** Every field back to its default (the envelope list is released). */
   void InitValues();

   // ---- fields ----
   const NumberedStrings& GetNumberedStrings() const { return _numberedStrings; }
   /** Stores a text under a key; B_BAD_ARGUMENT for the key that cannot be archived (208). */
   corvid::status_t SetNumberedString(corvid::uint8 key, const corvid::String& text);
   void RemoveNumberedString(corvid::uint8 key) { (void)_numberedStrings.Remove(key); }

   bool IsEnabled() const { return _enabled; }
   void SetEnabled(bool enabled) { _enabled = enabled; }

   const corvid::Queue<corvid::int16>& GetPlayChannels() const { return _playChannels; }
   corvid::Queue<corvid::int16>& GetPlayChannels() { return _playChannels; }
   corvid::status_t SetPlayChannels(const corvid::Queue<corvid::int16>& channels)
   {
      return _playChannels.CopyFrom(channels);
   }

   const corvid::String& GetFileName() const { return _fileName; }
   void SetFileName(const corvid::String& name) { _fileName = name; }

   corvid::int64 GetPlayAtTime() const { return _playAtTime; }
   void SetPlayAtTime(corvid::int64 t) { _playAtTime = t; }
   corvid::int64 GetFileOffset() const { return _fileOffset; }
   void SetFileOffset(corvid::int64 t) { _fileOffset = t; }
   /** Negative: up to the end of the file. */
   corvid::int64 GetPlayLength() const { return _playLength; }
   void SetPlayLength(corvid::int64 t) { _playLength = t; }
   /** 1 no repeat, 0 loop region skipped, negative endless. */
   corvid::int64 GetLoopCount() const { return _loopCount; }
   void SetLoopCount(corvid::int64 n) { _loopCount = n; }
   corvid::int64 GetLoopStart() const { return _loopStart; }
   void SetLoopStart(corvid::int64 t) { _loopStart = t; }
   /** Negative: the end of the played part. */
   corvid::int64 GetLoopEnd() const { return _loopEnd; }
   void SetLoopEnd(corvid::int64 t) { _loopEnd = t; }
   corvid::int64 GetCrossfade() const { return _crossfade; }
   void SetCrossfade(corvid::int64 t) { _crossfade = t; }
   /** Last known file length; negative: none. */
   corvid::int64 GetLengthHint() const { return _lengthHint; }
   void SetLengthHint(corvid::int64 t) { _lengthHint = t; }

   corvid::uint8 GetAction() const { return _action; }
   void SetAction(corvid::uint8 action) { _action = action; }
   corvid::uint8 GetFileFormat() const { return _fileFormat; }
   void SetFileFormat(corvid::uint8 format) { _fileFormat = format; }
   corvid::uint8 GetBitWidth() const { return _bitWidth; }
   void SetBitWidth(corvid::uint8 width) { _bitWidth = width; }
   corvid::int32 GetSendsMode() const { return _sendsMode; }
   void SetSendsMode(corvid::int32 mode) { _sendsMode = mode; }
   const FadeSpliceFlags& GetFadeSpliceFlags() const { return _flags; }
   void SetFadeSpliceFlags(const FadeSpliceFlags& flags) { _flags = flags; }
   /** RGBA: red in the top byte, alpha in the bottom one. */
   corvid::uint32 GetColor() const { return _color; }
   void SetColor(corvid::uint32 rgba) { _color = rgba; }
   float GetThmValue() const { return _thmValue; }
   void SetThmValue(float v) { _thmValue = v; }

   /** Null: no envelopes (a constant 0 dB). */
   const ConstReelbankGainEnvelopeListRef& GetGainEnvelopes() const { return _gainEnvelopes; }
   void SetGainEnvelopes(const ConstReelbankGainEnvelopeListRef& list) { _gainEnvelopes = list; }

   // ---- archive ----
   corvid::status_t SaveToArchive(corvid::Message& msg) const;

   /** InitValues(), then the fields of the archive; missing or mistyped ones keep their defaults. B_OUT_OF_MEMORY
    *  when an envelope list or envelope cannot be made. */
   corvid::status_t SetFromArchive(const corvid::Message& msg);

   /** Reads plain gains (linear factors, or decibels) as one single-point envelope each, into a new list. True
    *  when the field held a float. */
   bool ImportFlatGains(const corvid::Message& msg, const corvid::String& fieldName, bool isLinear);

   // ---- comparison ----
   corvid::uint32 CalculateChecksum() const;

   /** Whether the entries play the same material: play-at time, channels, envelopes, numbered strings, length
    *  hint, sends mode, colour and thm take no part, nor format and width unless recording. */
   bool IsEqualBase(const ReelbankDeckEntry& other) const;

   // ---- play channels ----
   corvid::int16 GetMinimumPlayChannel(corvid::int16 fallback) const;
   int ComparePlayChannels(const ReelbankDeckEntry& other) const;
   /** The channels counted from 1 ("1-3,5"). */
   corvid::String GetPlayChannelsAsString() const;
   /** Stores the sends mode and the channels of a text counted from 1, each clamped to 0 .. maxChannel. */
   void SetPlayChannelsFromString(const corvid::String& text, corvid::uint32 sendsMode, corvid::uint32 maxChannel);

   // ---- texts ----
   /** One line: enabled, action, sends mode and channels, file, level, the times, flags, colour and thm. */
   corvid::String ToString() const;
   corvid::String GetActionDescription() const;
   corvid::String GetSuggestedTitle() const;
   static corvid::String GetFileFormatString(corvid::uint8 format);
   static corvid::String GetBitWidthString(corvid::uint8 width);
   static corvid::uint8 GetFileFormatFromString(const corvid::String& text, corvid::uint8 fallback);
   static corvid::uint8 GetBitWidthFromString(const corvid::String& text, corvid::uint8 fallback);

   /** "n-action-offset-length-loops-loopstart-loopend-crossfade-" and the file name (loops: the entry's own count
    *  when loopCount is negative). */
   corvid::String GetTrackContentsIndexKey(corvid::uint8 n, corvid::int64 loopCount) const;
   /** "n-" and the file name. */
   corvid::String GetFileLengthHintIndexKey(corvid::uint8 n) const;

   // ---- timing (ReelbankDeckEntryTiming.cpp) ----

   /** The sounding length of a part before the loop, the loop played loopCount times with crossfades at the
    *  splices, and a part after it. INT64_MAX stands for no end; sums past int64 saturate there. */
   static corvid::int64 CalculateLoopedTrackDuration(corvid::int64 preLoopLength, corvid::int64 crossfade,
                                                     corvid::int64 loopCount, corvid::int64 loopLength,
                                                     corvid::int64 postLoopLength);

   /** The sounding length of this entry when its unlooped played part is playLength long. */
   corvid::int64 GetLoopingPlayLengthNanoseconds(corvid::int64 playLength) const;

   /** Whether the time spans overlap, given both sounding lengths. */
   bool OverlapsWithAux(corvid::int64 ownLength, const ReelbankDeckEntry& other, corvid::int64 otherLength) const;

   /** Whether both sound at the same time on a common play channel. */
   bool OverlapsWith(corvid::int64 ownLength, const ReelbankDeckEntry& other, corvid::int64 otherLength) const;

private:
   NumberedStrings _numberedStrings;
   bool _enabled = true;
   corvid::Queue<corvid::int16> _playChannels;
   corvid::String _fileName;
   corvid::int64 _playAtTime = 0;
   corvid::int64 _fileOffset = 0;
   corvid::int64 _playLength = -1;
   corvid::int64 _loopCount = 1;
   corvid::int64 _loopStart = 0;
   corvid::int64 _loopEnd = -1;
   corvid::int64 _crossfade = 10000000;
   corvid::int64 _lengthHint = -1;
   corvid::uint8 _action = REELBANK_ACTION_PLAYBACK;
   corvid::uint8 _fileFormat = REELBANK_FILE_FORMAT_RF64;
   corvid::uint8 _bitWidth = REELBANK_BIT_WIDTH_FLOAT;
   corvid::int32 _sendsMode = REELBANK_SENDS_MODE_PENDING;
   FadeSpliceFlags _flags;
   corvid::uint32 _color = 0;
   float _thmValue = 1.0f;
   ConstReelbankGainEnvelopeListRef _gainEnvelopes;
};

using ReelbankDeckEntryRef = corvid::Ref<ReelbankDeckEntry>;
using ConstReelbankDeckEntryRef = corvid::ConstRef<ReelbankDeckEntry>;

/** True when both name the same list (both null included), or both hold as many envelopes and each pair is the
 *  same object, both null, or equal in type and points. */
bool AreGainEnvelopeListsEqual(const ConstReelbankGainEnvelopeListRef& a, const ConstReelbankGainEnvelopeListRef& b);

bool DoesReelbankActionGenerateSound(corvid::uint32 action);
bool DoesReelbankActionRecordFromLink(corvid::uint32 action);
bool DoesReelbankActionUseDummyChannels(corvid::uint32 action);

/** Channels an entry of that action is given when no count is asked for: 1 when it generates sound, else 0. */
corvid::int32 GetDefaultChannelCountForReelbankAction(corvid::uint32 action);

/** A process-wide entry in its default state, for evaluating an envelope without an entry of one's own. */
const ReelbankDeckEntry& GetEmptyDeckEntry();

} // namespace qorvcommon

#endif
