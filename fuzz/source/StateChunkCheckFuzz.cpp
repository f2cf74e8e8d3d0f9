// Walks arbitrary bytes as a VST3 state chunk, the framework's trailer and all. What must hold: the check stays inside
// the bytes; a refusal names its reason and a place in the chunk; a chunk larger than the bound is refused; and a chunk
// accepted is one that JUCE's wrapper reads inside its bounds. The wrapper's reading is done here again in its own
// arithmetic (unsigned 64-bit sizes that wrap, the identifier compared as UTF-8 text as JUCE's strings compare): it
// takes the chunk as trailered exactly when the check does, and for an accepted chunk the private tree it reads lies
// inside the chunk and is one the tree check takes, and the size it hands the processor is the check's, within the
// chunk and an int.
#include <climits>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "vst3/StateChunkCheck.h"

namespace
{

/** One character as JUCE's UTF-8 decoder reads it (CharPointer_UTF8::getAndAdvance): continuation bytes are taken
 *  while they come, a lead byte without them stands alone. */
std::uint32_t decode(const std::uint8_t*& text)
{
   const std::uint8_t lead = *text++;
   if (lead < 0x80) return lead;
   std::uint32_t n = lead, mask = 0x7f, bit = 0x40;
   int extra = 0;
   while ((n & bit) != 0 && bit > 0x8)
   {
      mask >>= 1;
      ++extra;
      bit >>= 1;
   }
   n &= mask;
   while (--extra >= 0)
   {
      const std::uint32_t next = *text;
      if ((next & 0xc0) != 0x80) break;
      ++text;
      n = (n << 6) | (next & 0x3f);
   }
   return n;
}

/** JUCE's test: a string of the last bytes (ending at a null among them) equal to the identifier, character by
 *  character. */
bool juceSeesIdentifier(const std::uint8_t* last)
{
   std::uint8_t text[StateChunkCheck::identifierBytes + 1] = {};
   std::memcpy(text, last, StateChunkCheck::identifierBytes);
   const std::uint8_t* a = text;
   const auto* b = reinterpret_cast<const std::uint8_t*>(StateChunkCheck::identifier);
   for (;;)
   {
      const std::uint32_t c = decode(a);
      if (c != decode(b)) return false;
      if (c == 0) return true;
   }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   const StateChunkCheck::Result result = StateChunkCheck::check(data, size);
   FUZZ_CHECK(result.accepted == (result.problem == nullptr));
   if (!result.accepted)
   {
      FUZZ_CHECK(result.at <= size);
      return 0;
   }
   FUZZ_CHECK(size <= StateChunkCheck::maxChunkBytes);

   // The wrapper's setStateInformation().
   const std::size_t fieldsBytes = StateChunkCheck::sizeFieldBytes + StateChunkCheck::identifierBytes;
   std::uint64_t left = size;
   const bool trailered = left >= fieldsBytes && juceSeesIdentifier(data + size - StateChunkCheck::identifierBytes);
   FUZZ_CHECK(result.trailered == trailered);
   if (trailered)
   {
      std::uint64_t privateSize = 0;
      std::memcpy(&privateSize, data + size - fieldsBytes, sizeof privateSize); // little endian, as the host is
      left -= privateSize + fieldsBytes;
      const std::uint64_t privateAt = left;
      if (privateSize > 0)
      {
         FUZZ_CHECK(privateSize <= size && privateAt <= size - privateSize);
         FUZZ_CHECK(privateSize <= INT_MAX);
         FUZZ_CHECK(result.privateBegin == privateAt && result.privateBytes == privateSize);
         FUZZ_CHECK(ValueTreeStreamCheck::check(data + privateAt, static_cast<std::size_t>(privateSize)).wellFormed);
      }
      else
      {
         FUZZ_CHECK(result.privateBytes == 0);
      }
      left -= StateChunkCheck::leadBytes;
   }
   FUZZ_CHECK(left <= size && left <= INT_MAX);
   FUZZ_CHECK(result.stateBytes == left);
   return 0;
}
