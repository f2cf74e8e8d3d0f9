// The saved-state chunk check: never reads outside the bytes, and what it accepts is exactly one whole tree:
// the accepted prefix alone is accepted with the same length, and one byte less is refused.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "plugin/StateChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   // Exact-size copies, so that AddressSanitizer sees any read past the end.
   const std::vector<std::uint8_t> bytes(data, data + size);
   const std::size_t length = StateChunk::measureTree(bytes.data(), bytes.size());
   FUZZ_CHECK(length <= size);
   FUZZ_CHECK(StateChunk::measureTree(bytes.data(), bytes.size()) == length);
   if (length == 0) return 0;

   const std::vector<std::uint8_t> tree(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
   FUZZ_CHECK(StateChunk::measureTree(tree.data(), tree.size()) == length);
   const std::vector<std::uint8_t> shorter(tree.begin(), tree.end() - 1);
   FUZZ_CHECK(StateChunk::measureTree(shorter.data(), shorter.size()) == 0);
   return 0;
}
