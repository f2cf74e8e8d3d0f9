#include "vst3/StateChunkCheck.h"

#include <cstring>

namespace StateChunkCheck
{

namespace
{

Result refused(std::size_t at, const char* why)
{
   Result result;
   result.at = at;
   result.problem = why;
   return result;
}

} // namespace

static_assert(maxChunkBytes == 131103, "the refusal below names the bound");

Result check(const std::uint8_t* data, std::size_t size)
{
   if (data == nullptr) size = 0;
   if (size > maxChunkBytes)
      return refused(0, "larger than the 131103 bytes a state with JUCE's trailer may take, not read further");
   Result result;
   result.accepted = true;
   result.stateBytes = size;
   // JUCE compares the last bytes as UTF-8 text with the identifier, which only the identifier's own bytes equal: a
   // byte of 0x80 and up alone decodes to no letter, and a sequence of two or more leaves too few characters.
   const std::size_t fieldsBytes = sizeFieldBytes + identifierBytes;
   if (size < fieldsBytes || std::memcmp(data + size - identifierBytes, identifier, identifierBytes) != 0)
      return result;
   result.trailered = true;
   const std::size_t sizeField = size - fieldsBytes;
   std::uint64_t announced = 0;
   for (std::size_t i = 0; i < sizeFieldBytes; ++i)
      announced |= static_cast<std::uint64_t>(data[sizeField + i]) << (8 * i);
   // JUCE takes the tree, the size field and the identifier off the end, then the lead: all must be in the chunk.
   if (size < trailerBytes || announced > size - trailerBytes)
      return refused(sizeField, "JUCE's private data does not fit in the chunk");
   result.privateBytes = static_cast<std::size_t>(announced);
   result.privateBegin = sizeField - result.privateBytes;
   result.stateBytes = result.privateBegin - leadBytes;
   if (result.privateBytes > 0)
   {
      const ValueTreeStreamCheck::Result tree =
          ValueTreeStreamCheck::check(data + result.privateBegin, result.privateBytes);
      if (!tree.wellFormed) return refused(result.privateBegin + tree.length, tree.problem);
   }
   return result;
}

} // namespace StateChunkCheck
