// Shared pieces of the fuzz harnesses: the invariant check, flat-form helpers, and quiet library logging.
#ifndef CORVID_FUZZ_FUZZSUPPORT_H
#define CORVID_FUZZ_FUZZSUPPORT_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/message/Message.h"
#include "corvid/support/ByteOrder.h"
#include "corvid/util/SysLog.h"

/** Stops the run (and so makes libFuzzer keep the input) when an invariant does not hold. */
#define FUZZ_CHECK(cond)                                                                                               \
   do {                                                                                                                \
      if (!(cond))                                                                                                     \
      {                                                                                                                \
         fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond);                                  \
         abort();                                                                                                      \
      }                                                                                                                \
   } while (0)

namespace corvid_fuzz
{

/** The largest flat message from outside: a link frame's body (the gateway's incoming limit; a compressed frame
 *  inflates to no more). fuzz/limits.txt gives each harness its input size from these. */
inline constexpr size_t MAX_FRAME_BODY = corvid::MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE;

/** The longest text line a harness takes: typed text, or a string that a system sends in a value. */
inline constexpr size_t MAX_TEXT_LINE = 64 * 1024;

/** The message's flat form, checking that it fills exactly the size it announces. */
inline std::vector<corvid::uint8> FlattenChecked(const corvid::Message& msg)
{
   std::vector<corvid::uint8> buf(msg.FlattenedSize());
   const corvid::uint8* end = msg.FlattenAux(buf.data());
   FUZZ_CHECK(end == buf.data() + buf.size());
   return buf;
}

/** Reads the message's flat form back and checks that the reader and the writer agree. Returns the flat form.
 *  (The flat forms are compared, not the messages: a NaN value is equal to nothing, not even itself.) */
inline std::vector<corvid::uint8> CheckRoundTrip(const corvid::Message& msg)
{
   std::vector<corvid::uint8> flat = FlattenChecked(msg);
   corvid::Message again;
   FUZZ_CHECK(again.Unflatten(flat.data(), static_cast<corvid::uint32>(flat.size())).IsOK());
   FUZZ_CHECK(FlattenChecked(again) == flat);
   FUZZ_CHECK(again.CalculateChecksum() == msg.CalculateChecksum());
   return flat;
}

/** Splits an input laid out as [uint32 little-endian length][first part][rest]; false when the length runs past
 *  the input. */
inline bool SplitLengthPrefixed(const corvid::uint8* data, size_t size, const corvid::uint8*& first,
                                corvid::uint32& firstSize, const corvid::uint8*& rest, corvid::uint32& restSize)
{
   if (size < sizeof(corvid::uint32)) return false;
   firstSize = corvid::LoadLittleEndian<corvid::uint32>(data);
   if (firstSize > size - sizeof(corvid::uint32)) return false;
   first = data + sizeof(corvid::uint32);
   rest = first + firstSize;
   restSize = static_cast<corvid::uint32>(size - sizeof(corvid::uint32) - firstSize);
   return true;
}

/** Reads an input front to back: byte runs, little-endian numbers and [uint32 length][bytes] chunks; each read
 *  fails, taking nothing, when the input runs out. */
class FuzzInputReader
{
public:
   FuzzInputReader(const uint8_t* data, size_t size) : _p(data), _left(size) {}
   bool Bytes(const uint8_t*& ret, size_t n)
   {
      if (n > _left) return false;
      ret = _p;
      _p += n;
      _left -= n;
      return true;
   }
   template <typename T>
   bool Value(T& ret)
   {
      const uint8_t* b;
      if (!Bytes(b, sizeof(T))) return false;
      ret = corvid::LoadLittleEndian<T>(b);
      return true;
   }
   bool Chunk(const uint8_t*& ret, corvid::uint32& n) { return Value(n) && Bytes(ret, n); }

private:
   const uint8_t* _p;
   size_t _left;
};

/** Formats every log line the library would print and drops it: a harness writes no log, while the formatting
 *  still meets the text the input carries. */
class DroppingLogCallback : public corvid::LogCallback
{
public:
   void Log(const corvid::LogCallbackArgs& args) override
   {
      if ((args.logLevel > _level) || (args.argList == nullptr)) return;
      va_list copy;
      va_copy(copy, *args.argList);
      char line[512];
      (void)vsnprintf(line, sizeof(line), args.text, copy);
      va_end(copy);
   }
   void Flush() override {}

private:
   const int _level = corvid::GetConsoleLogLevel(); // what the console would have shown
};

/** Silences the console and puts the dropping callback in its place; run once, before the first input. */
inline bool QuietLibraryLogs()
{
   static DroppingLogCallback dropping;
   (void)corvid::PutLogCallback(corvid::LogCallbackRef(&dropping, false));
   (void)corvid::SetConsoleLogLevel(corvid::LOG_LEVEL_NONE);
   return true;
}

inline const bool quietLibraryLogs = QuietLibraryLogs();

/** For a harness that runs much of the library on every input: turns libFuzzer's entropic schedule off unless the
 *  command line names it. Its bookkeeping grows with the features each input touches, and here it would take most
 *  of the run (measured: five to fifteen times fewer inputs). Call from LLVMFuzzerInitialize(). */
inline void UsePlainSchedule(int* argc, char*** argv)
{
   for (int i = 1; i < *argc; i++)
      if (strncmp((*argv)[i], "-entropic=", 10) == 0) return;
   static std::vector<char*> args;
   static char plain[] = "-entropic=0";
   args.assign(*argv, *argv + *argc);
   args.insert(args.begin() + 1, plain);
   args.push_back(nullptr);
   *argc += 1;
   *argv = args.data();
}

} // namespace corvid_fuzz

#endif
