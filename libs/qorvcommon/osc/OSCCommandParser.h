// The base of handlers for OSC commands addressed '/' prefix '/' command: the prefix must match a wildcard pattern,
// the command is looked up in a table of names, and the parsed arguments go to the concrete handler.
#ifndef QORVCOMMON_OSC_OSCCOMMANDPARSER_H
#define QORVCOMMON_OSC_OSCCOMMANDPARSER_H

#include "corvid/regex/SegmentedStringMatcher.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/controlpoints/ListValueSet.h"

namespace qorvcommon
{

class OSCCommandParser
{
public:
   /** names (numNames texts) must outlive the parser; a name listed twice keeps its later position. */
   OSCCommandParser(const corvid::String& prefixPattern, const char* const* names, corvid::uint32 numNames);
   virtual ~OSCCommandParser() = default;

   OSCCommandParser(const OSCCommandParser&) = delete;
   OSCCommandParser& operator=(const OSCCommandParser&) = delete;

   /** Hands a well-formed command with a matching prefix and a known name to HandleOSCCommand and returns its
    *  result; B_BAD_ARGUMENT for anything else. */
   corvid::status_t ParseOSCCommand(const corvid::uint8* data, corvid::uint32 numBytes, void* userData);

   /** prefix is the text between the first and second '/', index the command's position in the name table. */
   virtual corvid::status_t HandleOSCCommand(const corvid::String& prefix, corvid::uint32 index,
                                             corvid::Ref<ListValueSet>& args, void* userData) = 0;

private:
   corvid::SegmentedStringMatcher prefixMatcher;
   corvid::Hashtable<const char*, corvid::uint32> commandIndices;
};

} // namespace qorvcommon

#endif
