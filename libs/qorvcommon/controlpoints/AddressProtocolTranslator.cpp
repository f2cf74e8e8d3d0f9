/*
 * Converts control point addresses to text and back, one token at a time. The base class walks the
 * address and asks the virtual word conversions first; when they return an error it falls back to
 * decimal numbers. The core translator answers from the address vocabulary, while the null
 * translator always declines, so its addresses are purely numeric. User-friendly mode shifts
 * numbers by one in both directions.
 */
#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/controlpoints/AddressTokenWords.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"

namespace qorvcommon
{

using namespace corvid;

String IAddressProtocolTranslator::ConvertAddressToString(bool userFriendly, const ControlPointAddress& address) const
{
   String ret;
   String word;
   const uint32 len = address.GetLength();
   for (uint32 i = 0; i < len; i++)
   {
      if (i > 0) ret += ' ';
      const int16 token = address.GetToken(i);
      if (ConvertTokenToString(token, word).IsOK())
         ret += word;
      else
      {
         char buf[16];
         if (userFriendly)
         {
            // This token has its own case because user-friendly numbers start at 1: token 4 prints
            // as "5", so "0" is free to stand for it, and parsing "0" gives it back.
            if (token == ONE_BASED_ZERO_TOKEN)
               snprintf(buf, sizeof(buf), "0");
            else
               snprintf(buf, sizeof(buf), "%i", static_cast<int32>(token) + 1);
         }
         else
            snprintf(buf, sizeof(buf), "%i", static_cast<int32>(token));
         ret += buf;
      }
   }
   return ret;
}

// The leading number of a token: an optional '-' and digits, anything behind them ignored. Text too long for
// 32 bits is held at the nearest 32-bit limit before it is cut to 16 bits, so that huge numbers read the same
// on every platform.
static int16 ParseTokenNumber(const char* text)
{
   // For example "70000" becomes 4464, and "99999999999" is held at 2147483647, whose low 16 bits
   // read as -1.
   long v = strtol(text, nullptr, 10);
   if (v > INT32_MAX) v = INT32_MAX;
   if (v < INT32_MIN) v = INT32_MIN;
   return static_cast<int16>(static_cast<int32>(v));
}

// Works on a local address, so retAddress changes only on success. Tokens beyond NUM_TOKENS are
// ignored without an error.
status_t IAddressProtocolTranslator::ConvertStringToAddress(bool userFriendly, const String& text,
                                                            ControlPointAddress& retAddress) const
{
   ControlPointAddress result;
   StringTokenizer tok(text.Cstr(), ",", " \t\r\n");
   String word;
   const char* next;
   for (uint32 i = 0; (i < ControlPointAddress::NUM_TOKENS) && ((next = tok.GetNextToken()) != nullptr); i++)
   {
      int16 token;
      if (word.SetCstr(next).IsError()) return B_OUT_OF_MEMORY;
      if (ConvertStringToToken(word, token).IsError())
      {
         // Only the first character is checked, so "12abc" reads as 12 while "abc" is refused. The
         // cast is needed because isdigit is undefined for negative char values.
         if ((next[0] != '-') && (!isdigit(static_cast<unsigned char>(next[0])))) return B_BAD_ARGUMENT;
         const int16 v = ParseTokenNumber(next);
         if (userFriendly)
            token = (v == 0) ? ONE_BASED_ZERO_TOKEN : static_cast<int16>(v - 1);
         else
            token = v;
      }
      result.SetToken(i, token);
   }
   retAddress = result;
   return B_NO_ERROR;
}

const char* IAddressProtocolTranslator::GetStringForSemanticToken(int16 /*token*/, const char* fallback) const
{
   return fallback;
}

// Keys are stored in lower case, and ConvertStringToToken must lower its argument the same way for
// lookups to succeed.
CoreAddressProtocolTranslator::CoreAddressProtocolTranslator()
{
   if (_wordToToken.EnsureSize(NUM_ADDRESS_TOKEN_WORDS).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   for (uint32 i = 0; i < NUM_ADDRESS_TOKEN_WORDS; i++)
   {
      // A word that cannot be stored is only missed when parsing: printing reads the word list directly.
      if (_wordToToken.Put(String(_lxtokens[i]).ToLowerCase(), static_cast<int16>(FIRST_WORD_TOKEN + i)).IsError())
         CORVID_WARN_OUT_OF_MEMORY;
   }
}

CoreAddressProtocolTranslator::~CoreAddressProtocolTranslator()
{
   _wordToToken.Clear();
}

// Words come out in the spelling of the word list, not in the lower case of the lookup table.
status_t CoreAddressProtocolTranslator::ConvertTokenToString(int16 token, String& retWord) const
{
   const char* word = GetAddressTokenWord(token);
   if (word == nullptr) return B_BAD_ARGUMENT;
   return retWord.SetCstr(word);
}

// Ignores case, unlike GetTokenForAddressWord, which wants the exact spelling.
status_t CoreAddressProtocolTranslator::ConvertStringToToken(const String& word, int16& retToken) const
{
   const int16* t = _wordToToken.Get(word.ToLowerCase());
   if (t == nullptr) return B_DATA_NOT_FOUND;
   retToken = *t;
   return B_NO_ERROR;
}

const char* CoreAddressProtocolTranslator::GetStringForSemanticToken(int16 token, const char* fallback) const
{
   const char* word = GetAddressTokenWord(token);
   return word ? word : fallback;
}

// The error makes ConvertAddressToString print the token as a number.
status_t NullAddressProtocolTranslator::ConvertTokenToString(int16 /*token*/, String& /*retWord*/) const
{
   return B_UNIMPLEMENTED;
}

// The error sends ConvertStringToAddress to its number parsing, so text with a word in it is
// refused there with B_BAD_ARGUMENT.
status_t NullAddressProtocolTranslator::ConvertStringToToken(const String& /*word*/, int16& /*retToken*/) const
{
   return B_UNIMPLEMENTED;
}

} // namespace qorvcommon
