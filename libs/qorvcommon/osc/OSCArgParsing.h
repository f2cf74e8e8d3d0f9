// Reading the arguments of an OSC message back into control-point values, the type-tag string of a value list,
// and checking a message's type tags against an expected pattern.
#ifndef QORVCOMMON_OSC_OSCARGPARSING_H
#define QORVCOMMON_OSC_OSCARGPARSING_H

#include "corvid/util/String.h"
#include "qorvcommon/controlpoints/ListValueSet.h"

namespace qorvcommon
{

/** Deepest nesting of 'V' arguments (value lists holding OSC messages) that the readers follow; deeper data fails
 *  to parse. (Bundles nest as deep as the writer allows, OSC_MAX_BUNDLE_NESTING.) */
inline constexpr corvid::uint32 MAX_OSC_NESTING_DEPTH = 16;

/** The arguments of one OSC message (address, type-tag string, arguments) as a value list; null when the message
 *  is malformed, an item runs past the data, a tag is unknown (logged) or memory runs out. Tags: i f h t s b P A
 *  T F N I, and C (a geometry archive), M (a flattened Message) and V (a nested OSC message's arguments). */
corvid::Ref<ListValueSet> ParseOSCArgs(const corvid::uint8* data, corvid::uint32 numBytes);

/** The OSC type tag of a value ('?' for a kind that has none). */
char GetOSCTypeTag(const ControlPointValue& value);

/** ',' (when asked for) and one tag per value from index first on; '?' for a kind without a tag. "<error>" when
 *  memory runs out. */
corvid::String GetOSCArgTypesString(const ListValueSet& values, corvid::uint32 first, bool includeComma);

/** B_NO_ERROR when the actual tags (both texts begin with ',') match the expected ones: a prefix of them, or, when
 *  the expected tags hold wildcards, a simple-wildcard match with '*' appended. B_BAD_ARGUMENT otherwise. */
corvid::status_t ValidateOSCArgTypes(const char* expected, const char* actual);

} // namespace qorvcommon

#endif
