// Shared pieces of the fuzz harnesses: the invariant check and flat-form helpers.
#ifndef CORVID_FUZZ_FUZZSUPPORT_H
#define CORVID_FUZZ_FUZZSUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "corvid/message/Message.h"
#include "corvid/support/ByteOrder.h"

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

} // namespace corvid_fuzz

#endif
