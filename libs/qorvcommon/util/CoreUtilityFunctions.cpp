/*
 * Packs a deck's clock and one flag into a single 64-bit number, moves that clock between standing
 * and running, and merges side bits per key in tables. A positive time is the moment a running
 * deck started, a negative one is minus the elapsed time of a standing deck, and 0 is the start.
 * Adjusting a time base decodes it, works on the elapsed time and encodes the result again. The
 * remaining functions are separate lookups, sums and text conversions, and no function here keeps
 * state between calls.
 */
#include "qorvcommon/util/CoreUtilityFunctions.h"

#include <cstdlib>
#include <zlib.h>

#include "corvid/util/Queue.h"
#include "corvid/util/StringTokenizer.h"

namespace qorvcommon
{

using namespace corvid;

namespace
{

// This value already has bit 62 set, so flipping the bit for the flag clears it and gives
// NO_POSITION_FLAGGED. Decoding needs both constants to tell the two cases apart.
constexpr int64 NO_POSITION = 0x7FFFFFFFFFFFFFFFLL;
constexpr int64 NO_POSITION_FLAGGED = 0x3FFFFFFFFFFFFFFFLL;

} // namespace

int64 EncodeReelbankTimeBase(int64 t, bool flag)
{
   return flag ? (t ^ REELBANK_TIME_BASE_FLAG_BIT) : t;
}

void DecodeReelbankTimeBase(int64 encoded, int64& t, bool& flag)
{
   if (encoded < 0)
   {
      // A negative time of ordinary size has bit 62 set in two's complement, so here a clear bit
      // means the flag was set. For -5 the flagged form has the bit clear, and setting it again
      // restores -5.
      flag = ((encoded & REELBANK_TIME_BASE_FLAG_BIT) == 0);
      t = encoded | REELBANK_TIME_BASE_FLAG_BIT;
   }
   else
   {
      flag = ((encoded & REELBANK_TIME_BASE_FLAG_BIT) != 0);
      t = encoded & ~REELBANK_TIME_BASE_FLAG_BIT;
      // Both forms of NO_POSITION end up here once the bit is masked off. The plain form had the
      // bit set and the flagged form had it clear, the reverse of ordinary times, so the flag read
      // above must be inverted.
      if (t == NO_POSITION_FLAGGED)
      {
         t = NO_POSITION;
         flag = !flag;
      }
   }
}

int64 AdjustReelbankTimeBaseValue(int64 encoded, uint32 action, bool hold, bool keepFlag, int64 now)
{
   int64 t;
   bool flag;
   DecodeReelbankTimeBase(encoded, t, flag);

   // Elapsed time is the common form for both states. With t = 1000 and now = 5000 it is 4000;
   // standing stores -4000, and running again at 9000 stores 9000 - 4000 = 5000.
   int64 e = 0;
   // A decoded negative time has bit 62 set, so it is never below -2^62 and negating it cannot
   // overflow.
   if (t < 0)
      e = -t;
   else if (t > 0)
   {
      // Computed without overflow: a start time far in the past or future clamps to 0.
      int64 d;
      e = (__builtin_sub_overflow(now, t, &d) || (d < 0)) ? 0 : d;
   }

   // With keepFlag, hold makes the deck stand at its elapsed time whatever the action, even 0.
   // Without it, hold matters only for the run actions, which still record their new flag.
   if (keepFlag)
   {
      if (hold) return EncodeReelbankTimeBase(-e, flag);
   }
   else if ((action == 2) || (action == 3))
   {
      flag = (action == 3);
      if (hold) return EncodeReelbankTimeBase(-e, flag);
   }

   switch (action)
   {
   case 2:
   case 3:
      return EncodeReelbankTimeBase(now - e, flag);
   case 1:
      return EncodeReelbankTimeBase(-e, flag);
   case 0:
      return EncodeReelbankTimeBase(0, flag);
   default:
      return EncodeReelbankTimeBase(t, flag);
   }
}

void ApplyListenAction(ListenTable& current, const ListenTable& request, uint32 action, ListenSideFlags sides)
{
   if (action == 4) return;
   if (action == 0)
   {
      // Replacing a table by itself changes nothing, and clearing it first would destroy the
      // request.
      if (&current == &request) return;
      // The keys are gathered first because entries are removed below, which must not happen under
      // a live iterator.
      Queue<uint32> keys;
      for (auto it = current.GetIterator(); it.HasCurrent(); it++) (void)keys.AddTail(it.CurrentKey());
      for (uint32 i = 0; i < keys.GetNumItems(); i++)
      {
         ListenSideFlags* f = current.Get(keys[i]);
         if (f == nullptr) continue;
         *f &= ~sides;
         if (!f->HasAnyBitsSet()) (void)current.Remove(keys[i]);
      }
   }

   // Changing current while walking request: walk a copy when they are one table.
   ListenTable copy;
   if (&current == &request) copy = request;
   const ListenTable& req = (&current == &request) ? copy : request;
   for (auto it = req.GetIterator(); it.HasCurrent(); it++)
   {
      // Only the bits in sides take part, so the other side of a key keeps its state under each
      // action.
      const ListenSideFlags c = it.CurrentValue() & sides;
      const ListenSideFlags* found = current.Get(it.CurrentKey());
      // Copied by value, because the Put or Remove below may change the entry that found points
      // to.
      const ListenSideFlags old = found ? *found : ListenSideFlags();
      ListenSideFlags now = old;
      switch (action)
      {
      // The chosen sides were cleared above for a replace, so merging the request in completes it
      // just as a set does.
      case 0:
      case 1:
         now = old | c;
         break;
      case 2:
         now = old & ~c;
         break;
      case 3:
         now = old ^ c;
         break;
      default:
         break;
      }
      // An entry exists only while it has a side; toggling a key's last side off removes the key.
      if (now.HasAnyBitsSet())
         (void)current.Put(it.CurrentKey(), now);
      else
         (void)current.Remove(it.CurrentKey());
   }
}

void ApplyHoldAction(uint32 action, bool& held)
{
   switch (action)
   {
   case 1:
      held = false;
      break;
   case 2:
      held = true;
      break;
   case 3:
      held = !held;
      break;
   default:
      break;
   }
}

bool EQTypeHasGain(int32 eqType)
{
   // Old band pass, old low and high shelf, constant skirt, parametric, low and high shelf have a gain.
   static const bool hasGain[] = {true,  true, true, false, false, true,  false,
                                  false, true, true, true,  false, false, false};
   // The range test must come before the lookup, since the table covers types 0 to 13 only.
   return ((eqType < 0) || (eqType > 13)) ? true : hasGain[eqType];
}

namespace
{
// Indexed by port. The values are held as int16, negative here, so they compare equal to the int16
// tokens callers pass.
const int16 _gpioPortTokens[] = {static_cast<int16>(0x804C), static_cast<int16>(0x8082), static_cast<int16>(0x8083)};
constexpr int16 UNKNOWN_TOKEN = static_cast<int16>(0x8003);
} // namespace

int16 ZGPIOPortToToken(uint16 port)
{
   return (port < 3) ? _gpioPortTokens[port] : UNKNOWN_TOKEN;
}

uint16 TokenToZGPIOPort(int16 token)
{
   for (uint16 p = 0; p < 3; p++)
      if (_gpioPortTokens[p] == token) return p;
   // One past the last port, which ZGPIOPortToToken turns into UNKNOWN_TOKEN.
   return 3;
}

uint32 qorvcommon_us_crc32(uint32 crc, const void* data, size_t length)
{
   const Bytef* p = static_cast<const Bytef*>(data);
   // zlib takes at most a uInt per call.
   while (length > 0)
   {
      // Chunks of at most 1 GiB fit a uInt, and each call continues from the last result, so the
      // split does not alter the checksum. A zero length returns crc without reading data.
      const uInt chunk = (length > 0x40000000u) ? 0x40000000u : static_cast<uInt>(length);
      crc = static_cast<uint32>(crc32(crc, p, chunk));
      p += chunk;
      length -= chunk;
   }
   return crc;
}

Complex operator/(Complex a, Complex b)
{
   // Multiplies by the conjugate of b over its squared magnitude: (1+2i)/(3+4i) has r = 1/25 and
   // gives 0.44+0.08i.
   const float32 r = 1.0f / (b.re * b.re + b.im * b.im);
   return Complex{(a.re * b.re + a.im * b.im) * r, (a.im * b.re - a.re * b.im) * r};
}

String CountsTableToString(const CountsTable& table)
{
   String ret;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
      ret += String(",%1:%2").Arg(it.CurrentKey(), "%u").Arg(it.CurrentValue(), "%u");
   return ret;
}

void AddStringToCountsTable(const String& text, CountsTable& table)
{
   if (!text.StartsWith(",")) return;
   StringTokenizer tok(text.Cstr() + 1, ":,", "");
   const char* key;
   const char* count;
   // Tokens are taken in pairs, so a final key without a count is dropped. Repeated keys add up:
   // ",5:2,5:3" raises key 5 by 5.
   while (((key = tok.GetNextToken()) != nullptr) && ((count = tok.GetNextToken()) != nullptr))
   {
      uint32* entry = table.GetOrPut(static_cast<uint32>(atol(key)), 0);
      if (entry) *entry += static_cast<uint32>(atol(count));
   }
}

String RemoveSubcueTypeStringSuffix(const String& name)
{
   const uint32 len = name.Length();
   if ((len == 0) || (name[len - 1] != ')')) return name;
   // Walks back from the closing bracket over index characters until the opening one. "Verse
   // (1-3,5)" gives "Verse", while the letter in "Verse (a)" ends the walk and leaves the name
   // whole.
   for (uint32 i = len - 1; i > 0; i--)
   {
      const char c = name[i - 1];
      if (c == '(') return name.Substring(0, i - 1).Trim();
      if (!(((c >= '0') && (c <= '9')) || (c == ',') || (c == '-') || (c == '*'))) break;
   }
   return name;
}

} // namespace qorvcommon
