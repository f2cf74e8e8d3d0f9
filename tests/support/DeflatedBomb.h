// Deflated messages that inflate to far more than they take: the flat form of a message padded with zero bytes to
// the size asked for, deflated at level 9 (about a thousandth of that size).
#ifndef TESTS_SUPPORT_DEFLATEDBOMB_H
#define TESTS_SUPPORT_DEFLATEDBOMB_H

#include "corvid/message/Message.h"

namespace test_support
{

/** A deflated message with content's what code whose "_zlib" block inflates to exactly inflatedSize bytes: the flat
 *  form of content with one more raw field "pad" of zero bytes. A valid message once inflated, so whatever reads it
 *  succeeds unless it refuses the size. Null when inflatedSize is smaller than content with an empty pad. */
corvid::MessageRef MakeDeflatedBomb(const corvid::Message& content, corvid::uint32 inflatedSize);

} // namespace test_support

#endif
