/*
 * Orders, classifies and reshapes eight-token addresses, and hands their conversion to and from
 * text to a translator. The reshaping methods leave the address they are called on unchanged and
 * return a new one, so calls can be chained. Nearly all of them rest on two rules: a token is a
 * category or an index by its value alone, and the length ends at the last non-zero token, so a
 * trailing index of 0 looks the same as an unused position. The shared translators and the zero
 * address live in function-local statics and are handed out without passing ownership.
 */
#include "qorvcommon/controlpoints/ControlPointAddress.h"

#include <cstdio>
#include <cstring>

#include "corvid/util/CalculateHashCode.h"
#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/controlpoints/PrefixTokens.h"

namespace qorvcommon
{

using namespace corvid;

// The unit's static objects are function-local, so that code running during the start-up of any other file
// finds them built whatever order the files' initialisers run in.

const IAddressProtocolTranslator* GetDefaultAddressTranslator()
{
   // Built by the first call; the language makes concurrent first calls wait until the constructor
   // has finished.
   static const CoreAddressProtocolTranslator _translator;
   return &_translator;
}

const IAddressProtocolTranslator* ControlPointAddress::GetNullTranslator()
{
   static const NullAddressProtocolTranslator _nullTranslator;
   return &_nullTranslator;
}

const ControlPointAddress& GetNullAddress()
{
   // Being constexpr, it needs no construction at run time, and the returned reference stays valid
   // for the whole run.
   static constexpr ControlPointAddress _zeroAddress;
   return _zeroAddress;
}

String ControlPointAddress::ToString(bool userFriendly, const IAddressProtocolTranslator* t) const
{
   if (t == nullptr) t = GetDefaultAddressTranslator();
   return t->ConvertAddressToString(userFriendly, *this);
}

status_t ControlPointAddress::FromString(const String& text, bool userFriendly, const IAddressProtocolTranslator* t)
{
   if (t == nullptr) t = GetDefaultAddressTranslator();
   return t->ConvertStringToAddress(userFriendly, text, *this);
}

void ControlPointAddress::PrintToStream(bool userFriendly, const IAddressProtocolTranslator* t) const
{
   // The temporary String lives until the end of the full expression, so its Cstr() pointer is
   // still valid while printf reads it.
   printf("CPA %p: %s\n", static_cast<const void*>(this), ToString(userFriendly, t).Cstr());
}

uint32 ControlPointAddress::HashCode() const
{
   // The tokens have no padding between them, so equal addresses give equal hashes. The bytes are
   // hashed in the machine's own order, unlike the little-endian flat form.
   return CalculateHashCode(_tokens, sizeof(_tokens), 0);
}

// Leading category tokens among positions 0 to 6; 7 means all seven are category tokens.
static uint32 CountLeadingCategoriesBeforeLast(const int16* tokens)
{
   uint32 k = 0;
   while ((k < ControlPointAddress::NUM_TOKENS - 1) && ControlPointAddress::IsCategoryToken(tokens[k])) k++;
   return k;
}

// Every category token is lower than every index token as a signed value, so categories sort
// first.
static int CompareSigned(int16 a, int16 b)
{
   return (a < b) ? -1 : ((a > b) ? 1 : 0);
}

int ControlPointAddress::SmartCompare(const ControlPointAddress& rhs) const
{
   const uint32 k = CountLeadingCategoriesBeforeLast(_tokens);
   // k must stay below 7 because position k + 1 is read next. A result of 0 here does not mean
   // equality: addresses that differ only after position k + 1 also give 0.
   if ((k < NUM_TOKENS - 1) && (k == CountLeadingCategoriesBeforeLast(rhs._tokens)) &&
       (memcmp(_tokens, rhs._tokens, k * sizeof(int16)) == 0))
   {
      // Within one category run the second index decides first, then the first; later tokens are not examined.
      const int second = CompareSigned(_tokens[k + 1], rhs._tokens[k + 1]);
      // With two leading categories, indices (2, 1) sort before (1, 2), because 1 < 2 at position
      // 3 decides before position 2 is looked at.
      return (second != 0) ? second : CompareSigned(_tokens[k], rhs._tokens[k]);
   }
   return PlainCompare(rhs);
}

int ControlPointAddress::UserFriendlyCompare(const ControlPointAddress& rhs) const
{
   const IAddressProtocolTranslator* t = GetDefaultAddressTranslator();
   if (t == nullptr) return PlainCompare(rhs);

   String myWord, hisWord;
   for (uint32 i = 0; i < NUM_TOKENS; i++)
   {
      const bool myHasWord = t->ConvertTokenToString(_tokens[i], myWord).IsOK();
      const bool hisHasWord = t->ConvertTokenToString(rhs._tokens[i], hisWord).IsOK();
      if (myHasWord && hisHasWord)
      {
         // Words are unique, so 0 means the same token and the next position decides. Only the
         // sign of r has a meaning.
         const int r = strcmp(myWord.Cstr(), hisWord.Cstr());
         if (r != 0) return r;
      }
      else if (myHasWord)
         return -1; // a word sorts before a number
      else if (hisHasWord)
         return 1;
      else
      {
         const int r = CompareSigned(_tokens[i], rhs._tokens[i]);
         if (r != 0) return r;
      }
   }
   return 0;
}

int ControlPointAddress::IndicesFirstUserFriendlyCompare(const ControlPointAddress& rhs) const
{
   return MakeIndicesPrimary().UserFriendlyCompare(rhs.MakeIndicesPrimary());
}

ControlPointAddress ControlPointAddress::MakeIndicesPrimary() const
{
   ControlPointAddress ret;
   uint32 n = 0;
   // Each token is either an index or a category, so the two passes together fill all eight
   // positions. [Input, Level, 3] becomes [3, 0, 0, 0, 0, 0, Input, Level].
   for (int16 t : _tokens)
      if (IsIndexToken(t)) ret._tokens[n++] = t;
   for (int16 t : _tokens)
      if (IsCategoryToken(t)) ret._tokens[n++] = t;
   return ret;
}

bool ControlPointAddress::CategoryMatches(const ControlPointAddress& rhs) const
{
   const uint32 n = GetNumCategoryTokens();
   return (n == rhs.GetNumCategoryTokens()) && (memcmp(_tokens, rhs._tokens, n * sizeof(int16)) == 0);
}

uint32 ControlPointAddress::GetNumCategoryTokens() const
{
   uint32 n = 0;
   while ((n < NUM_TOKENS) && IsCategoryToken(_tokens[n])) n++;
   return n;
}

int16 ControlPointAddress::GetNthIndexValue(uint8 n, int16 defaultValue) const
{
   // Zeros in unused positions count as indices: for [Input, 3], n = 1 gives 0, and defaultValue
   // appears only from n = 7 on.
   const int32 slot = GetNthIndexSlot(n);
   return (slot >= 0) ? _tokens[slot] : defaultValue;
}

int32 ControlPointAddress::GetNthIndexSlot(uint8 n) const
{
   uint32 seen = 0;
   for (uint32 i = 0; i < NUM_TOKENS; i++)
      if ((IsIndexToken(_tokens[i])) && (seen++ == n)) return static_cast<int32>(i);
   return -1;
}

// The number of positions a display-order conversion works on: the length for a negative count, never more than 8.
static uint32 GetWorkingCount(const ControlPointAddress& a, int32 numTokens)
{
   // An explicit count keeps trailing zero indices that the length would cut off. For three
   // categories followed by 1, 0, 0 the length is 4, which displays as c1 1 c2 c3, while a count
   // of 6 gives c1 1 c2 0 c3 0.
   if (numTokens < 0) return a.GetLength();
   return (numTokens > static_cast<int32>(ControlPointAddress::NUM_TOKENS)) ? ControlPointAddress::NUM_TOKENS
                                                                            : static_cast<uint32>(numTokens);
}

ControlPointAddress ControlPointAddress::ToUserFriendly(int32 numTokens) const
{
   const uint32 n = GetWorkingCount(*this, numTokens);
   int16 cats[NUM_TOKENS], idxs[NUM_TOKENS];
   uint32 numCats = 0, numIdxs = 0;
   for (uint32 i = 0; i < n; i++)
   {
      if (IsCategoryToken(_tokens[i]))
         cats[numCats++] = _tokens[i];
      else
         idxs[numIdxs++] = _tokens[i];
   }

   ControlPointAddress ret;
   uint32 out = 0, c = 0, x = 0;
   if (numCats > 0)
   {
      ret._tokens[out++] = cats[c++];
      // A leading prefix token takes no index, so the first index goes to the category after it.
      // [Input, Level, 3, 5] becomes [Input, 3, Level, 5]; with a prefix token P in front it
      // becomes [P, Input, 3, Level, 5].
      if ((GetPrefixTokens().ContainsKey(cats[0]) == false) && (x < numIdxs)) ret._tokens[out++] = idxs[x++];
   }
   else if (x < numIdxs)
      ret._tokens[out++] = idxs[x++];

   // Once one list runs out, the rest of the other follows in order. Each token is copied once, so
   // out never passes n, which is at most 8.
   while ((c < numCats) || (x < numIdxs))
   {
      if (c < numCats) ret._tokens[out++] = cats[c++];
      if (x < numIdxs) ret._tokens[out++] = idxs[x++];
   }
   return ret;
}

ControlPointAddress ControlPointAddress::FromUserFriendly(int32 numTokens) const
{
   const uint32 n = GetWorkingCount(*this, numTokens);
   ControlPointAddress ret;
   uint32 out = 0;
   // Both passes keep the order within their kind, so [Input, 3, Level, 5] returns to [Input,
   // Level, 3, 5]. Positions from n on are left zero.
   for (uint32 i = 0; i < n; i++)
      if (IsCategoryToken(_tokens[i])) ret._tokens[out++] = _tokens[i];
   for (uint32 i = 0; i < n; i++)
      if (IsIndexToken(_tokens[i])) ret._tokens[out++] = _tokens[i];
   return ret;
}

ControlPointAddress ControlPointAddress::WithPrefix(int16 token) const
{
   ControlPointAddress ret;
   ret._tokens[0] = token;
   memcpy(&ret._tokens[1], _tokens, (NUM_TOKENS - 1) * sizeof(int16));
   return ret;
}

ControlPointAddress ControlPointAddress::WithPrefix(const ControlPointAddress& prefix) const
{
   const uint32 m = prefix.GetLength();
   if (m == 0) return *this;
   ControlPointAddress ret;
   memcpy(ret._tokens, prefix._tokens, m * sizeof(int16));
   // With a prefix of length 8 this copies nothing, and the result is the prefix alone.
   memcpy(&ret._tokens[m], _tokens, (NUM_TOKENS - m) * sizeof(int16));
   return ret;
}

ControlPointAddress ControlPointAddress::WithoutPrefix(int16 token) const
{
   return (_tokens[0] == token) ? WithoutPosition(0) : *this;
}

ControlPointAddress ControlPointAddress::WithoutInfix(int16 token) const
{
   for (uint32 i = 0; i < NUM_TOKENS; i++)
      if (_tokens[i] == token) return WithoutPosition(i);
   return *this;
}

ControlPointAddress ControlPointAddress::WithoutPosition(uint32 pos) const
{
   ControlPointAddress ret = *this;
   // The ranges overlap, hence memmove. pos must be below 8, or the unsigned byte count would
   // wrap.
   memmove(&ret._tokens[pos], &ret._tokens[pos + 1], (NUM_TOKENS - 1 - pos) * sizeof(int16));
   ret._tokens[NUM_TOKENS - 1] = 0;
   return ret;
}

ControlPointAddress ControlPointAddress::WithSuffix(int16 token) const
{
   if (_tokens[NUM_TOKENS - 1] != 0) return *this;
   ControlPointAddress ret = *this;
   // Position 7 is zero here, so the length is at most 7 and the write stays inside the array. A
   // trailing zero index is overwritten: [Input, 0] with suffix 5 gives [Input, 5].
   ret._tokens[GetLength()] = token;
   return ret;
}

ControlPointAddress ControlPointAddress::WithSuffix(const ControlPointAddress& suffix) const
{
   if (_tokens[NUM_TOKENS - 1] != 0) return *this;
   const uint32 len = GetLength();
   ControlPointAddress ret = *this;
   memcpy(&ret._tokens[len], suffix._tokens, (NUM_TOKENS - len) * sizeof(int16));
   return ret;
}

ControlPointAddress ControlPointAddress::WithInsertion(uint32 pos, int16 token) const
{
   if (pos >= NUM_TOKENS) return *this;
   ControlPointAddress ret = *this;
   // The token at position 7 drops out. Inserting beyond the length leaves zeros in between, which
   // then count as indices.
   memmove(&ret._tokens[pos + 1], &_tokens[pos], (NUM_TOKENS - 1 - pos) * sizeof(int16));
   ret._tokens[pos] = token;
   return ret;
}

ControlPointAddress ControlPointAddress::GetDeltaOverlay(const ControlPointAddress& delta, uint32 multiplier) const
{
   ControlPointAddress ret = *this;
   for (uint32 i = 0; i < NUM_TOKENS; i++)
   {
      const int16 d = delta._tokens[i];
      // The product replaces the token and is not added to it; a zero in delta keeps the old
      // token. Multiplying as unsigned avoids signed overflow and still keeps the sign: -1 times 3
      // is 0xFFFFFFFD, cut to 0xFFFD, which is -3.
      if (d != 0)
         ret._tokens[i] =
             static_cast<int16>(static_cast<uint16>(static_cast<uint32>(static_cast<int32>(d)) * multiplier));
   }
   return ret;
}

} // namespace qorvcommon
