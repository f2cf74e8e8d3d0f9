// Builders of OSC test packets: messages from raw pieces (so that malformed ones can be made too) and from the
// library's writer.
#ifndef QORVCOMMON_TESTS_OSC_OSCTESTPACKETS_H
#define QORVCOMMON_TESTS_OSC_OSCTESTPACKETS_H

#include <ostream>
#include <string>
#include <vector>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/String.h"
#include "qorvcommon/osc/OSCPacketWriter.h"

namespace corvid
{
/** Lets failed expectations show strings as text. */
inline void PrintTo(const String& s, std::ostream* os)
{
   *os << '"' << s.Cstr() << '"';
}
} // namespace corvid

namespace osc_test
{

using Bytes = std::vector<corvid::uint8>;

/** The text with its NUL, padded with zero bytes to a multiple of 4. */
inline Bytes Padded(const std::string& text)
{
   Bytes b(text.begin(), text.end());
   do b.push_back(0);
   while (b.size() % 4 != 0);
   return b;
}

inline Bytes BigEndian32(corvid::uint32 v)
{
   Bytes b(4);
   corvid::StoreBigEndian<corvid::uint32>(b.data(), v);
   return b;
}

inline Bytes BigEndian64(corvid::uint64 v)
{
   Bytes b(8);
   corvid::StoreBigEndian<corvid::uint64>(b.data(), v);
   return b;
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
   Bytes ret;
   for (const Bytes& p : parts) ret.insert(ret.end(), p.begin(), p.end());
   return ret;
}

/** A message: padded address, padded type tags, then the argument bytes as given. */
inline Bytes OSCMessage(const std::string& address, const std::string& types, const Bytes& args = Bytes())
{
   return Join({Padded(address), Padded(types), args});
}

/** A counted item ('b', 'C', 'M', 'V'): the count, the bytes, zero padding. */
inline Bytes Counted(const Bytes& bytes)
{
   Bytes b = Join({BigEndian32(static_cast<corvid::uint32>(bytes.size())), bytes});
   while (b.size() % 4 != 0) b.push_back(0);
   return b;
}

/** A bundle with the time tag and the elements, each behind its size word. */
inline Bytes Bundle(corvid::uint64 timeTag, const std::vector<Bytes>& elements)
{
   Bytes b = Join({Padded("#bundle"), BigEndian64(timeTag)});
   for (const Bytes& e : elements)
   {
      const Bytes size = BigEndian32(static_cast<corvid::uint32>(e.size()));
      b.insert(b.end(), size.begin(), size.end());
      b.insert(b.end(), e.begin(), e.end());
   }
   return b;
}

/** The message '/a' ',i' with the value. */
inline Bytes IntMessage(const std::string& address, corvid::int32 value)
{
   return OSCMessage(address, ",i", BigEndian32(static_cast<corvid::uint32>(value)));
}

} // namespace osc_test

#endif
