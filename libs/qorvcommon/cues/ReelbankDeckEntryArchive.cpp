// The archived form of a deck entry: "rbe_*" fields, each written only when it differs from its default.
#include <cmath>

#include "corvid/util/SysLog.h"
#include "qorvcommon/cues/ReelbankDeckEntry.h"
#include "qorvcommon/sets/IndexRangeSet.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// These names are the stored format itself: after renaming one, existing archives would lose that
// value and the entry would show its default instead.
const char* const DECK_ENTRY_FIELD_NUMBERED_STRINGS = "rbe_saa";
const char* const DECK_ENTRY_FIELD_DECIBELS = "rbe_db";
const char* const DECK_ENTRY_FIELD_ENVELOPES = "rbe_dbe";
// Only read, never written: SaveToArchive() puts simple gains into the decibel field.
const char* const DECK_ENTRY_FIELD_LINEAR_GAINS = "rbe_gn";
const char* const DECK_ENTRY_FIELD_CHANNELS = "rbe_chn";
const char* const DECK_ENTRY_FIELD_ENABLED = "rbe_act";
const char* const DECK_ENTRY_FIELD_PLAY_AT = "rbe_so";
const char* const DECK_ENTRY_FIELD_FILE_OFFSET = "rbe_fso";
const char* const DECK_ENTRY_FIELD_PLAY_LENGTH = "rbe_frl";
const char* const DECK_ENTRY_FIELD_LOOP_COUNT = "rbe_loo";
const char* const DECK_ENTRY_FIELD_LOOP_START = "rbe_lsp";
const char* const DECK_ENTRY_FIELD_LOOP_END = "rbe_lep";
const char* const DECK_ENTRY_FIELD_CROSSFADE = "rbe_xfd";
const char* const DECK_ENTRY_FIELD_LENGTH_HINT = "rbe_flh";
const char* const DECK_ENTRY_FIELD_FILE_NAME = "rbe_fn";
const char* const DECK_ENTRY_FIELD_ACTION = "rbe_acn";
const char* const DECK_ENTRY_FIELD_SENDS_MODE = "rbe_ccm";
// Only read, as a fallback for archives that lack the sends mode field.
const char* const DECK_ENTRY_FIELD_OLD_SENDS_FLAG = "rbe_usp";
const char* const DECK_ENTRY_FIELD_FLAGS = "rbe_flg";
const char* const DECK_ENTRY_FIELD_COLOR = "rbe_clr";
const char* const DECK_ENTRY_FIELD_THM = "rbe_thm";
const char* const DECK_ENTRY_FIELD_FILE_FORMAT = "rbe_fft";
const char* const DECK_ENTRY_FIELD_BIT_WIDTH = "rbe_biw";

// With two flags this is (1 << 2) - 1 = 3; it drops bits of an archived word that name no flag.
constexpr uint32 FADE_SPLICE_FLAGS_MASK = (1u << NUM_FADE_SPLICE_FLAGS) - 1;

/** Whether the list is archived at all: not for none, an empty one or one default (0 dB) envelope. */
bool ListNeedsArchiving(const ReelbankGainEnvelopeList* list)
{
   if ((list == nullptr) || (list->GetEnvelopes().IsEmpty())) return false;
   // With several envelopes even default ones are written, since leaving one out would move those
   // behind it to another place in the list.
   if (list->GetEnvelopes().GetNumItems() > 1) return true;
   // A list holding one default envelope is read back as no list at all, which also stands for a
   // constant 0 dB.
   const ReelbankGainEnvelope* only = list->GetEnvelopes().Head()();
   return (only != nullptr) && (!only->IsDefault());
}
} // namespace

status_t ReelbankDeckEntry::SaveToArchive(Message& msg) const
{
   for (auto it = _numberedStrings.GetIterator(); it.HasCurrent(); it++)
   {
      // Key 5 becomes 5 + 48 = 53, the character '5'. Larger keys wrap at eight bits, 210 giving
      // 258 - 256 = 2, and SetFromArchive() undoes this with the same wrap: 2 - 48 gives 210
      // again.
      const char keyChar[2] = {static_cast<char>(static_cast<uint8>(it.CurrentKey() + 48)), '\0'};
      const status_t ret = msg.AddString(DECK_ENTRY_FIELD_NUMBERED_STRINGS, String(keyChar) + it.CurrentValue());
      if (ret.IsError()) return ret;
   }

   const ReelbankGainEnvelopeList* list = _gainEnvelopes();
   if (ListNeedsArchiving(list))
   {
      // A slot left empty by a memory failure has no archived form and is left out.
      bool allSimple = true;
      // One form is chosen for the whole list, because SetFromArchive() ignores the decibel field
      // as soon as it finds any envelope field. A single envelope that is not a simple gain of the
      // loop-relative type therefore sends all of them to the envelope field.
      for (const ReelbankGainEnvelopeRef& e : list->GetEnvelopes())
         if ((e()) &&
             ((e()->GetEnvelopeType() != GAIN_ENVELOPE_TYPE_LOOP_RELATIVE) || (!e()->IsSimpleGain(false, nullptr))))
            allSimple = false;

      for (const ReelbankGainEnvelopeRef& e : list->GetEnvelopes())
      {
         if (e() == nullptr) continue;
         status_t ret;
         if (allSimple)
         {
            float gain;
            // The loop above has already accepted each envelope with the same question; this call
            // fetches the value, and a refusal now would contradict that answer.
            if (!e()->IsSimpleGain(false, &gain)) return B_LOGIC_ERROR;
            ret = msg.AddFloat(DECK_ENTRY_FIELD_DECIBELS, gain);
         }
         else
            ret = msg.AddFlat(DECK_ENTRY_FIELD_ENVELOPES, *e());
         if (ret.IsError()) return ret;
      }
   }

   // One value per channel, in queue order, so that the order of the channels survives.
   for (int16 ch : _playChannels)
   {
      const status_t ret = msg.AddInt16(DECK_ENTRY_FIELD_CHANNELS, ch);
      if (ret.IsError()) return ret;
   }

   // Every one of these is attempted; the first failure is the result.
   status_t ret;
   // Each value tested against must equal the initialiser in the class, because reading starts
   // from InitValues(). If the default crossfade were changed in the class alone, an entry holding
   // 10000000 would be written without the field and read back with the new default.
   if (!_enabled) ret |= msg.AddBool(DECK_ENTRY_FIELD_ENABLED, false);
   if (_playAtTime != 0) ret |= msg.AddInt64(DECK_ENTRY_FIELD_PLAY_AT, _playAtTime);
   if (_fileOffset != 0) ret |= msg.AddInt64(DECK_ENTRY_FIELD_FILE_OFFSET, _fileOffset);
   if (_playLength != -1) ret |= msg.AddInt64(DECK_ENTRY_FIELD_PLAY_LENGTH, _playLength);
   if (_loopCount != 1) ret |= msg.AddInt64(DECK_ENTRY_FIELD_LOOP_COUNT, _loopCount);
   if (_loopStart != 0) ret |= msg.AddInt64(DECK_ENTRY_FIELD_LOOP_START, _loopStart);
   if (_loopEnd != -1) ret |= msg.AddInt64(DECK_ENTRY_FIELD_LOOP_END, _loopEnd);
   if (_crossfade != 10000000) ret |= msg.AddInt64(DECK_ENTRY_FIELD_CROSSFADE, _crossfade);
   if (_lengthHint != -1) ret |= msg.AddInt64(DECK_ENTRY_FIELD_LENGTH_HINT, _lengthHint);
   if (_fileName.HasChars()) ret |= msg.AddString(DECK_ENTRY_FIELD_FILE_NAME, _fileName);
   // Codes above 127 turn negative in the cast and are restored by the cast back to uint8 on
   // reading: 200 is stored as -56.
   if (_action != REELBANK_ACTION_PLAYBACK) ret |= msg.AddInt8(DECK_ENTRY_FIELD_ACTION, static_cast<int8>(_action));
   if (_sendsMode != REELBANK_SENDS_MODE_PENDING) ret |= msg.AddInt32(DECK_ENTRY_FIELD_SENDS_MODE, _sendsMode);
   if (_flags.GetWord(0) != 0) ret |= msg.AddInt32(DECK_ENTRY_FIELD_FLAGS, static_cast<int32>(_flags.GetWord(0)));
   if (_color != 0) ret |= msg.AddInt32(DECK_ENTRY_FIELD_COLOR, static_cast<int32>(_color));
   if (_thmValue != 1.0f) ret |= msg.AddFloat(DECK_ENTRY_FIELD_THM, _thmValue);
   if (_fileFormat != REELBANK_FILE_FORMAT_RF64)
      ret |= msg.AddInt8(DECK_ENTRY_FIELD_FILE_FORMAT, static_cast<int8>(_fileFormat));
   if (_bitWidth != REELBANK_BIT_WIDTH_FLOAT)
      ret |= msg.AddInt8(DECK_ENTRY_FIELD_BIT_WIDTH, static_cast<int8>(_bitWidth));
   return ret;
}

status_t ReelbankDeckEntry::SetFromArchive(const Message& msg)
{
   // Needed first: the channels below are appended, and a field that is absent would otherwise
   // keep the value of the entry's earlier use. An error return further down leaves the entry
   // partly filled, with its former contents gone.
   InitValues();

   String s;
   for (uint32 i = 0; msg.FindString(DECK_ENTRY_FIELD_NUMBERED_STRINGS, i, s).IsOK(); i++)
   {
      // Without a first character there is no key. A key with an empty text still has that
      // character and is kept.
      if (s.IsEmpty()) continue;
      // The key character is never NUL here, so key 208 cannot be read.
      const uint8 key = static_cast<uint8>(static_cast<uint8>(s[0]) - 48);
      if (_numberedStrings.Put(key, s.Substring(1)).IsError()) return B_OUT_OF_MEMORY;
   }

   int8 ch8;
   // Channels are accepted as int8 or int16 values, or as a block of flattened ranges when neither
   // gave any. SaveToArchive() writes only the int16 form.
   for (uint32 i = 0; msg.FindInt8(DECK_ENTRY_FIELD_CHANNELS, i, ch8).IsOK(); i++)
      if (_playChannels.AddTail(static_cast<int16>(ch8)).IsError()) return B_OUT_OF_MEMORY;
   int16 ch16;
   for (uint32 i = 0; msg.FindInt16(DECK_ENTRY_FIELD_CHANNELS, i, ch16).IsOK(); i++)
      if (_playChannels.AddTail(ch16).IsError()) return B_OUT_OF_MEMORY;
   if (_playChannels.IsEmpty())
   {
      const void* data;
      uint32 numBytes;
      IndexRangeSet ranges;
      // A block that cannot be read is no error: the entry simply ends up without channels.
      if ((msg.FindData(DECK_ENTRY_FIELD_CHANNELS, B_RAW_TYPE, &data, &numBytes).IsOK()) &&
          (ranges.Unflatten(static_cast<const uint8*>(data), numBytes).IsOK()))
      {
         // Overlapping ranges would repeat channels (and let a few bytes unpack to millions of values).
         ranges.MergeRedundantRanges();
         // A failed unpacking may leave some channels behind, so they are dropped rather than kept
         // as an incomplete set.
         if (ranges.UnpackValues(_playChannels).IsError()) _playChannels.Clear();
      }
   }

   // The presence of the field decides, not its contents: even if no envelope in it can be read,
   // the list stays empty and the flat gains are not consulted. Without it, linear gains are tried
   // first and decibels only if that import returns false.
   if (msg.GetNumValuesInName(DECK_ENTRY_FIELD_ENVELOPES, REELBANK_GAIN_ENVELOPE_TYPE_CODE) > 0)
   {
      ReelbankGainEnvelopeListRef list(newnothrow ReelbankGainEnvelopeList);
      if (list() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      // Set before the list is filled; the entry and the local reference share one object, so
      // envelopes added below show up in both.
      _gainEnvelopes = list;
      for (uint32 i = 0; i < msg.GetNumValuesInName(DECK_ENTRY_FIELD_ENVELOPES, REELBANK_GAIN_ENVELOPE_TYPE_CODE); i++)
      {
         ReelbankGainEnvelopeRef e(newnothrow ReelbankGainEnvelope);
         if (e() == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return B_OUT_OF_MEMORY;
         }
         // One unreadable envelope is logged and skipped without failing the entry, and those
         // after it move up one place.
         const status_t ret = msg.FindFlat(DECK_ENTRY_FIELD_ENVELOPES, i, *e());
         if (ret.IsError())
            LogTime(LOG_LEVEL_ERRORS, "ReelbankDeckEntry: Error unflattening ReelbankGainEnvelope! [%s]\n", ret());
         else if (list()->GetEnvelopes().AddTail(e).IsError())
            return B_OUT_OF_MEMORY;
      }
   }
   else if (!ImportFlatGains(msg, DECK_ENTRY_FIELD_LINEAR_GAINS, true))
      (void)ImportFlatGains(msg, DECK_ENTRY_FIELD_DECIBELS, false);

   int32 i32;
   bool b;
   int64 i64;
   int8 i8;
   float f;
   // The int32 field wins whenever it exists. A value outside the enum is kept as it stands, and
   // UpdateSends() treats it as waiting, as it does everything but REELBANK_SENDS_MODE_ASSIGNED.
   if (msg.FindInt32(DECK_ENTRY_FIELD_SENDS_MODE, i32).IsOK())
      _sendsMode = i32;
   else if (msg.FindBool(DECK_ENTRY_FIELD_OLD_SENDS_FLAG, b).IsOK())
      _sendsMode = b ? REELBANK_SENDS_MODE_ASSIGNED : REELBANK_SENDS_MODE_PENDING;
   // The variables are reused from field to field, so each is copied only after a successful find;
   // otherwise a missing field could take over the value of the one before.
   if (msg.FindBool(DECK_ENTRY_FIELD_ENABLED, b).IsOK()) _enabled = b;
   if (msg.FindInt64(DECK_ENTRY_FIELD_PLAY_AT, i64).IsOK()) _playAtTime = i64;
   if (msg.FindInt64(DECK_ENTRY_FIELD_FILE_OFFSET, i64).IsOK()) _fileOffset = i64;
   if (msg.FindInt64(DECK_ENTRY_FIELD_PLAY_LENGTH, i64).IsOK()) _playLength = i64;
   if (msg.FindInt64(DECK_ENTRY_FIELD_LOOP_COUNT, i64).IsOK()) _loopCount = i64;
   if (msg.FindInt64(DECK_ENTRY_FIELD_LOOP_START, i64).IsOK()) _loopStart = i64;
   if (msg.FindInt64(DECK_ENTRY_FIELD_LOOP_END, i64).IsOK()) _loopEnd = i64;
   if (msg.FindInt64(DECK_ENTRY_FIELD_CROSSFADE, i64).IsOK()) _crossfade = i64;
   if (msg.FindInt64(DECK_ENTRY_FIELD_LENGTH_HINT, i64).IsOK()) _lengthHint = i64;
   if (msg.FindString(DECK_ENTRY_FIELD_FILE_NAME, s).IsOK()) _fileName = s;
   // Any byte is accepted here, so code that uses the action, format or width as an index has to
   // check its range, as the text functions do.
   if (msg.FindInt8(DECK_ENTRY_FIELD_ACTION, i8).IsOK()) _action = static_cast<uint8>(i8);
   if (msg.FindInt32(DECK_ENTRY_FIELD_FLAGS, i32).IsOK())
      _flags.SetWord(0, static_cast<uint32>(i32) & FADE_SPLICE_FLAGS_MASK);
   if (msg.FindInt32(DECK_ENTRY_FIELD_COLOR, i32).IsOK()) _color = static_cast<uint32>(i32);
   if (msg.FindFloat(DECK_ENTRY_FIELD_THM, f).IsOK()) _thmValue = f;
   if (msg.FindInt8(DECK_ENTRY_FIELD_FILE_FORMAT, i8).IsOK()) _fileFormat = static_cast<uint8>(i8);
   if (msg.FindInt8(DECK_ENTRY_FIELD_BIT_WIDTH, i8).IsOK()) _bitWidth = static_cast<uint8>(i8);
   return B_NO_ERROR;
}

bool ReelbankDeckEntry::ImportFlatGains(const Message& msg, const String& fieldName, bool isLinear)
{
   // Values of another type are not counted, and with none the envelopes held so far stay
   // untouched.
   const uint32 n = msg.GetNumValuesInName(fieldName, B_FLOAT_TYPE);
   if (n == 0) return false;

   // Always a list of our own: the one held so far may be shared with other entries.
   ReelbankGainEnvelopeListRef list(newnothrow ReelbankGainEnvelopeList);
   if (list() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return false;
   }
   _gainEnvelopes = list;

   for (uint32 i = 0; i < n; i++)
   {
      float v = 0.0f;
      (void)msg.FindFloat(fieldName, i, v);
      ReelbankGainEnvelopeRef e(newnothrow ReelbankGainEnvelope);
      if (e() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         // The gain is left out and the loop goes on, so later gains move up one place and the
         // list ends shorter than n.
         continue;
      }
      // Zero and negative factors have no logarithm and become the constant for silence; a factor
      // of 1 gives 0 dB.
      if (isLinear) v = (v > 0.0f) ? 10.0f * log10f(v) : GAIN_ENVELOPE_MINUS_INFINITY_DB;
      // At 0 dB the envelope is added without a point, as a new one already stands for that level.
      // Any other level needs its point, and if that cannot be stored the envelope is dropped
      // rather than added at the wrong level.
      if ((v != 0.0f) && (e()->PutPoint(GAIN_ENVELOPE_TABLE_BEFORE_LOOP, 0, v).IsError())) continue;
      (void)list()->GetEnvelopes().AddTail(e);
   }
   // True even when some gains were dropped, so that SetFromArchive() does not go on to replace
   // this list from the decibel field.
   return true;
}

} // namespace qorvcommon
