/*
 * Checks an incoming OSC command step by step and hands it to the derived class. The tests of
 * address, prefix and name come before the arguments are parsed, so a command that is not for this
 * parser costs no value list.
 */
#include "qorvcommon/osc/OSCCommandParser.h"

#include <cstring>

#include "qorvcommon/osc/OSCArgParsing.h"

using namespace corvid;

namespace qorvcommon
{

OSCCommandParser::OSCCommandParser(const String& prefixPattern, const char* const* names, uint32 numNames)
    : prefixMatcher(prefixPattern, true, "/", UINT32_MAX)
{
   if (names == nullptr) return;
   (void)commandIndices.EnsureSize(numNames);
   // Null entries are skipped but still counted: with "a", null, "b" the index of "b" is 2.
   for (uint32 i = 0; i < numNames; i++)
      if (names[i] != nullptr) (void)commandIndices.Put(names[i], i);
}

status_t OSCCommandParser::ParseOSCCommand(const uint8* data, uint32 numBytes, void* userData)
{
   if ((data == nullptr) || (numBytes < 2) || (data[0] != '/')) return B_BAD_ARGUMENT;
   const char* const address = reinterpret_cast<const char*>(data);
   // strchr and the matcher need an address that ends inside the data.
   if (memchr(address + 1, '\0', numBytes - 1) == nullptr) return B_BAD_ARGUMENT;

   const char* secondSlash = strchr(address + 1, '/');
   if (secondSlash == nullptr) return B_BAD_ARGUMENT;
   if (!prefixMatcher.Match(address)) return B_BAD_ARGUMENT;

   // Everything after the second slash is the command: "/x/a/b" looks up "a/b".
   const uint32* index = commandIndices.Get(secondSlash + 1);
   if (index == nullptr) return B_BAD_ARGUMENT;

   Ref<ListValueSet> args = ParseOSCArgs(data, numBytes);
   if (args() == nullptr) return B_BAD_ARGUMENT;

   const String prefix(address + 1, static_cast<uint32>(secondSlash - (address + 1)));
   return HandleOSCCommand(prefix, *index, args, userData);
}

} // namespace qorvcommon
