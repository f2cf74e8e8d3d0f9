// Reads arbitrary text as an argument line, as a configuration file (into messages and into queues) and as a
// connect argument, and reads back what the writers make of the results. (The text formats do not promise an
// exact round trip: a quoted value ending in a backslash, a value ending in '=' on one line, or a bare word
// "begin" written as a file line read back differently; the writers are kept as the files that exist expect.)
#include "FuzzSupport.h"
#include "corvid/system/ArgumentParsing.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data), static_cast<uint32>(size)).IsError()) return 0;

   Message args;
   if (ParseArgs(text, args, (size & 1) != 0).IsOK())
   {
      Message again;
      FUZZ_CHECK(ParseArgs(UnparseArgs(args), again, true).IsOK());
   }
   Queue<String> argList;
   if (ParseArgs(text, argList).IsOK())
   {
      Queue<String> again;
      FUZZ_CHECK(ParseArgs(UnparseArgs(argList), again).IsOK());
   }

   Message file;
   if (ParseFile(text, file, (size & 1) != 0).IsOK())
   {
      Message again;
      const String written = UnparseFile(file);
      if (written.HasChars()) (void)ParseFile(written, again, true);
   }
   Queue<String> lines;
   (void)ParseFile(text, lines);

   String host;
   uint16 port = 0;
   (void)ParseConnectArg(text, host, port, false);
   (void)ParseBool(text);
   return 0;
}
