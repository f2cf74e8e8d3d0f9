// The address vocabulary: the word of every category token from 0x8000 on.
#ifndef QORVCOMMON_CONTROLPOINTS_ADDRESSTOKENWORDS_H
#define QORVCOMMON_CONTROLPOINTS_ADDRESSTOKENWORDS_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

/** The token of the first word. */
inline constexpr corvid::int16 FIRST_WORD_TOKEN = static_cast<corvid::int16>(0x8000);

/** Number of words: the last one, "Angle", is the token 0x80D1. Words are only ever appended. */
inline constexpr corvid::uint32 NUM_ADDRESS_TOKEN_WORDS = 210;

/** Entry i is the word of the token 0x8000 + i; never null, unique without regard to case. */
extern const char* const _lxtokens[NUM_ADDRESS_TOKEN_WORDS];

/** The word of the token, or null when the token has none. */
inline const char* GetAddressTokenWord(corvid::int16 token)
{
   const corvid::int32 i = static_cast<corvid::int32>(token) - FIRST_WORD_TOKEN;
   return ((i >= 0) && (i < static_cast<corvid::int32>(NUM_ADDRESS_TOKEN_WORDS))) ? _lxtokens[i] : nullptr;
}

} // namespace qorvcommon

#endif
