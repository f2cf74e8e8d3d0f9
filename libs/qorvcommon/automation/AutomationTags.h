// Marked tags of the automation chain: a subscriber's pointer text, ':' and the caller's tag. Each gateway that
// serves several subscribers adds one mark on the way up and takes one off on the way back.
#ifndef QORVCOMMON_AUTOMATION_AUTOMATIONTAGS_H
#define QORVCOMMON_AUTOMATION_AUTOMATIONTAGS_H

#include "corvid/util/String.h"

namespace qorvcommon
{

/** The pointer text of who, ':' and tag. */
corvid::String MakeMarkedTag(const void* who, const corvid::String& tag);

/** Splits a marked tag at its first ':'. False (and nothing set) unless exactly 16 letters come before it; otherwise
 *  retWho is the address those letters name and retInner the rest after the ':'.
 *  retWho comes from outside text: it is only a key to compare or look up, never to be dereferenced. */
bool SplitMarkedTag(const corvid::String& tag, const void*& retWho, corvid::String& retInner);

} // namespace qorvcommon

#endif
