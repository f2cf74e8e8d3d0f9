// Per-value helpers shared by message fields and value arrays: checksum terms, text lines and flat-form words.
#ifndef CORVID_MESSAGE_MESSAGEITEMHELPERS_H
#define CORVID_MESSAGE_MESSAGEITEMHELPERS_H

#include <bit>

#include "corvid/message/MessageTypeCodes.h"
#include "corvid/support/ByteOrder.h"
#include "corvid/support/Point.h"
#include "corvid/support/Rect.h"
#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/String.h"

namespace corvid
{
namespace corvid_message_imp
{

// ---- checksum terms of single values (all arithmetic wraps modulo 2^32) ----

/** Float term: the hash of its little-endian bit pattern, with both zeros taken as +0. */
inline uint32 FloatChecksum(float f)
{
   const uint32 bits = (f == 0.0f) ? 0u : HostToLittleEndian(std::bit_cast<uint32>(f));
   return CalculateHashCode(&bits, sizeof(bits), 0);
}

/** Double term: as FloatChecksum over the eight bytes. */
inline uint32 DoubleChecksum(double d)
{
   const uint64 bits = (d == 0.0) ? 0u : HostToLittleEndian(std::bit_cast<uint64>(d));
   return CalculateHashCode(&bits, sizeof(bits), 0);
}

inline uint32 Int64Checksum(int64 v)
{
   const int64 le = HostToLittleEndian(v);
   return CalculateHashCode(&le, sizeof(le), 0);
}

inline uint32 PointChecksum(const Point& p)
{
   return FloatChecksum(p.x()) + 3 * FloatChecksum(p.y());
}

inline uint32 RectChecksum(const Rect& r)
{
   return FloatChecksum(r.left()) + 3 * FloatChecksum(r.top()) + 5 * FloatChecksum(r.right()) +
          7 * FloatChecksum(r.bottom());
}

inline uint32 StringChecksum(const String& s)
{
   return CalculateHashCode(s.Cstr(), s.Length(), 0);
}

// ---- IEEE comparison of points and rects ----

inline bool PointsEqual(const Point& a, const Point& b)
{
   return (a.x() == b.x()) && (a.y() == b.y());
}

inline bool RectsEqual(const Rect& a, const Rect& b)
{
   return (a.left() == b.left()) && (a.top() == b.top()) && (a.right() == b.right()) && (a.bottom() == b.bottom());
}

inline bool StringsEqual(const String& a, const String& b)
{
   return (&a == &b) || ((a.Length() == b.Length()) && (memcmp(a.Cstr(), b.Cstr(), a.Length()) == 0));
}

// ---- flat-form words ----

inline uint8* WriteWord(uint8* p, uint32 v)
{
   StoreLittleEndian<uint32>(p, v);
   return p + sizeof(uint32);
}

inline uint32 ReadWord(const uint8* p)
{
   return LoadLittleEndian<uint32>(p);
}

inline uint8* WritePoint(uint8* p, const Point& pt)
{
   StoreLittleEndian<float>(p, pt.x());
   StoreLittleEndian<float>(p + 4, pt.y());
   return p + 8;
}

inline Point ReadPoint(const uint8* p)
{
   return Point(LoadLittleEndian<float>(p), LoadLittleEndian<float>(p + 4));
}

inline uint8* WriteRect(uint8* p, const Rect& r)
{
   StoreLittleEndian<float>(p, r.left());
   StoreLittleEndian<float>(p + 4, r.top());
   StoreLittleEndian<float>(p + 8, r.right());
   StoreLittleEndian<float>(p + 12, r.bottom());
   return p + 16;
}

inline Rect ReadRect(const uint8* p)
{
   return Rect(LoadLittleEndian<float>(p), LoadLittleEndian<float>(p + 4), LoadLittleEndian<float>(p + 8),
               LoadLittleEndian<float>(p + 12));
}

/** Writes one value of a fixed-size code, given in memory form, as its flat bytes; nothing for 'PNTR'. */
uint8* WriteFixedItem(uint32 tc, const void* item, uint8* p);

/** One string as an item of a 'CSTR' payload: its length + 1, then its text and NUL. */
inline uint8* WriteStringItem(uint8* p, const String& s)
{
   const uint32 n = s.Length() + 1;
   p = WriteWord(p, n);
   memcpy(p, s.Cstr(), n);
   return p + n;
}

// ---- text form ----

/** Appends printf-formatted text to a String. */
void AppendFormat(String& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/** Appends the given number of spaces. */
void AppendIndent(String& s, int32 numSpaces);

/** The four characters of a code, most significant first, unprintable bytes shown as '?'. */
void TypeCodeToText(uint32 code, char out[5]);

/** Appends one value line: the indent, "    <index>. ", the item text and a line feed. */
void AddSingleItemToString(int32 indent, uint32 index, const char* itemText, String& s);

/** Appends the value line of a field's single value: indent, "    0. ", the item text, line feed. */
void AddSingleItemToString(int32 indentLevel, const char* itemText, String& s);

/** The item text of a point or a rect, as value lines show it. */
void AppendPointText(String& s, const Point& p);
void AppendRectText(String& s, const Rect& r);

} // namespace corvid_message_imp
} // namespace corvid

#endif
