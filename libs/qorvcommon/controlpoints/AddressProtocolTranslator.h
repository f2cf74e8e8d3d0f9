// Translators between control-point addresses and their text: the shared text form built on two token
// conversions, the core translator with the address vocabulary, and the null translator that knows no words.
#ifndef QORVCOMMON_CONTROLPOINTS_ADDRESSPROTOCOLTRANSLATOR_H
#define QORVCOMMON_CONTROLPOINTS_ADDRESSPROTOCOLTRANSLATOR_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

class ControlPointAddress;

/** Turns tokens into words and back, and on top of that whole addresses into text and back. Holds no state. */
class IAddressProtocolTranslator
{
public:
   IAddressProtocolTranslator() = default;
   virtual ~IAddressProtocolTranslator() = default;

   /** B_NO_ERROR with the token's word stored in retWord, or an error when the token has no word. */
   virtual corvid::status_t ConvertTokenToString(corvid::int16 token, corvid::String& retWord) const = 0;

   /** B_NO_ERROR with the word's token stored in retToken, or an error when the word is unknown. */
   virtual corvid::status_t ConvertStringToToken(const corvid::String& word, corvid::int16& retToken) const = 0;

   /** The address's tokens up to its length, in the order they stand, separated by single blanks: words where the
    *  token has one, else numbers (one-based with userFriendly, where 32765 is written "0"). */
   virtual corvid::String ConvertAddressToString(bool userFriendly, const ControlPointAddress& address) const;

   /** Parses up to eight comma- or blank-separated words and numbers into retAddress. B_BAD_ARGUMENT, with
    *  retAddress unchanged, when a token is neither a known word nor a number. */
   virtual corvid::status_t ConvertStringToAddress(bool userFriendly, const corvid::String& text,
                                                   ControlPointAddress& retAddress) const;

   /** The word of the token, or fallback when it has none (here: always fallback). */
   virtual const char* GetStringForSemanticToken(corvid::int16 token, const char* fallback) const;
};

/** The translator of the system's address vocabulary; words match without regard to case. */
class CoreAddressProtocolTranslator : public IAddressProtocolTranslator
{
public:
   CoreAddressProtocolTranslator();
   ~CoreAddressProtocolTranslator() override;

   /** B_BAD_ARGUMENT for a token without a word. */
   corvid::status_t ConvertTokenToString(corvid::int16 token, corvid::String& retWord) const override;

   /** B_DATA_NOT_FOUND for a word that is not in the vocabulary. */
   corvid::status_t ConvertStringToToken(const corvid::String& word, corvid::int16& retToken) const override;

   const char* GetStringForSemanticToken(corvid::int16 token, const char* fallback) const override;

private:
   corvid::Hashtable<corvid::String, corvid::int16> _wordToToken; // lower-cased word -> token
};

/** Knows no words: every token prints and parses as a number. */
class NullAddressProtocolTranslator : public IAddressProtocolTranslator
{
public:
   /** Always B_UNIMPLEMENTED. */
   corvid::status_t ConvertTokenToString(corvid::int16 token, corvid::String& retWord) const override;

   /** Always B_UNIMPLEMENTED. */
   corvid::status_t ConvertStringToToken(const corvid::String& word, corvid::int16& retToken) const override;
};

} // namespace qorvcommon

#endif
