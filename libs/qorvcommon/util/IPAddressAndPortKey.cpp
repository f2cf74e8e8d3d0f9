/*
 * Turns typed locations into an address plus port key and back. Parsing first decides which part
 * of the text is the address and where a key's digits start, then reads the key, and resolves the
 * address last. Both fields are assigned on each path, so nothing of an earlier value survives.
 */
#include "qorvcommon/util/IPAddressAndPortKey.h"

#include <cctype>
#include <cstdlib>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/HostNameResolution.h"

namespace qorvcommon
{

namespace
{

IPAddress Resolve(const String& piece, bool allowDNSLookups)
{
   return allowDNSLookups ? GetHostByName(piece.Cstr(), false, true) : Inet_AtoN(piece.Cstr());
}

bool IsDigitAt(const String& s, uint32 index)
{
   return (index < s.Length()) && isdigit(static_cast<unsigned char>(s[index]));
}

/** The decimal key that starts at text[index] (a digit); false when it does not fit in 32 bits. */
bool ReadPortKey(const String& text, uint32 index, uint32& retKey)
{
   // strtoull sets errno on overflow but does not clear it, so a stale ERANGE would refuse a good
   // key.
   errno = 0;
   const unsigned long long v = strtoull(text.Cstr() + index, nullptr, 10);
   if ((errno == ERANGE) || (v > 0xFFFFFFFFULL)) return false;
   retKey = static_cast<uint32>(v);
   return true;
}

} // namespace

void IPAddressAndPortKey::SetFromString(const String& text, uint32 defaultPortKey, bool allowDNSLookups)
{
   String addressText = text;
   uint32 key = defaultPortKey;
   int32 keyAt = -1; // index of the key's first digit, when the text carries one

   const int32 closeBracket = text.IndexOf(']');
   if (text.StartsWith('[') && (closeBracket >= 0))
   {
      // The end index is exclusive: for "[::1]:5" the bracket is at 4, the address is "::1" and
      // the key starts at 6.
      addressText = text.Substring(1, static_cast<uint32>(closeBracket));
      const int32 colon = text.IndexOf(':', static_cast<uint32>(closeBracket) + 1);
      if ((colon >= 0) && IsDigitAt(text, static_cast<uint32>(colon) + 1)) keyAt = colon + 1;
   }
   else if (text.GetNumInstancesOf(':') == 1)
   {
      const int32 colon = text.IndexOf(':');
      // Requiring a digit also keeps out signs, which strtoull would accept. Without one, the
      // whole text is resolved as an address.
      if (IsDigitAt(text, static_cast<uint32>(colon) + 1))
      {
         addressText = text.Substring(0, static_cast<uint32>(colon));
         keyAt = colon + 1;
      }
   }

   // Checked before resolving, so a refused key costs no host lookup.
   if ((keyAt >= 0) && !ReadPortKey(text, static_cast<uint32>(keyAt), key))
   {
      _ip = invalidIP;
      _portKey = defaultPortKey;
      return;
   }
   _ip = Resolve(addressText, allowDNSLookups);
   _portKey = key;
}

String IPAddressAndPortKey::ToString(bool includePortKey) const
{
   const String addressText = Inet_NtoA(_ip, false);
   // A zero key is not written, so reading the text back yields the reader's default key, which
   // must be 0 for a true round trip.
   if (includePortKey && (_portKey != 0)) return String("[%1]:%2").Arg(addressText).Arg(_portKey);
   return addressText;
}

void IPAddressAndPortKey::AddHashParts(HashParts& parts) const
{
   parts.LittleEndianBytesOf(_ip.GetInterfaceIndex()).LittleEndianBytesOf(_ip.GetLowBits());
   parts.LittleEndianBytesOf(_ip.GetHighBits()).Number(_portKey);
}

} // namespace qorvcommon
