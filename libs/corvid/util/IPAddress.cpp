/*
 * Converts network addresses between a 128-bit value with an interface index, their texts, a
 * little-endian byte form and the system's socket structures. An IPv4 address read from text sits
 * in the low 32 bits with the high word 0; it takes the ::ffff: mapped form on its way into a
 * socket structure while the process-wide mapping switch is on. Text with a port is split first,
 * then its host part goes to the plain address parser or, if the caller allows it, to name lookup.
 * Flatten and Unflatten must agree on their byte offsets.
 */
#include "corvid/util/IPAddress.h"

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cstdio>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/DottedQuad.h"
#include "corvid/util/HostNameResolution.h"
#include "corvid/util/StringUtilities.h"

namespace corvid
{

namespace
{

std::atomic<bool> _automaticIPv4AddressMapping{true};
IPAddress _localHostIPOverride; // read without a lock: set once at start-up

// This is fe80::1; the constructor takes the low word first.
constexpr IPAddress linkLocalLoopbackIP(1, 0xFE80000000000000ULL);

// The bits of an address as an IPv6 socket address would carry them, ignoring mapping.
void StoreBigEndian128(const IPAddress& ip, uint8* out16)
{
   StoreBigEndian<uint64>(out16, ip.GetHighBits());
   StoreBigEndian<uint64>(out16 + 8, ip.GetLowBits());
}

} // namespace

bool IPAddress::IsMulticast() const
{
   if ((_highBits >> 56) == 0xFF) return true;
   if ((_highBits == 0) && (((_lowBits >> 32) & 0xFFFF) == 0xFFFF))
      return IPAddress(_lowBits & ~(static_cast<uint64>(0xFFFF) << 32), 0).IsMulticast();
   return (_lowBits >= 0xE0000000) && (_lowBits <= 0xEFFFFFFF); // 224.0.0.0 to 239.255.255.255
}

bool IPAddress::IsIPv6LocalMulticast(uint8 scope) const
{
   if (IsIPv4()) return false;
   // The scope is the low half of the second byte and the high half holds flags, so ff02::1 and
   // ff12::1 both have scope 2.
   return IsMulticast() && ((_highBits >> 56) == 0xFF) && (((_highBits >> 48) & 0x0F) == scope);
}

bool IPAddress::IsStandardLoopbackDeviceAddress() const
{
   return EqualsIgnoreInterfaceIndex(localhostIP_IPv6) || EqualsIgnoreInterfaceIndex(localhostIP_IPv4) ||
          EqualsIgnoreInterfaceIndex(linkLocalLoopbackIP);
}

bool IPAddress::IsSelfAssigned() const
{
   if (IsIPv4()) return ((_lowBits >> 16) & 0xFFFF) == 0xA9FE; // 169.254.x.x
   return (_highBits >> 48) == 0xFE80;
}

uint32 IPAddress::CalculateChecksum() const
{
   return CalculateHashCode(&_lowBits, sizeof(_lowBits)) + CalculateHashCode(&_highBits, sizeof(_highBits)) +
          _interfaceIndex;
}

void IPAddress::AddHashParts(HashParts& parts) const
{
   parts.BytesOf(_interfaceIndex).BytesOf(_lowBits).BytesOf(_highBits);
}

String IPAddress::ToString(bool preferIPv4Style) const
{
   return Inet_NtoA(*this, preferIPv4Style);
}

status_t IPAddress::SetFromString(const String& text)
{
   const char* s = text.Cstr();
   const char* at = strchr(s, '@');
   if (at == nullptr) return Inet6_AtoN(s, INVALID_INTERFACE_INDEX, *this);

   // "fe80::1@3" is split into the address and interface index 3. After an IPv4 address the number
   // is dropped, because Inet6_AtoN gives that kind no index.
   const String addressPart = text.Substring(0, static_cast<uint32>(at - s));
   return Inet6_AtoN(addressPart.Cstr(), static_cast<uint32>(Atoll(at + 1)), *this);
}

void IPAddress::Flatten(uint8* buffer) const
{
   // Writes 20 bytes: low word, high word, interface index. The explicit byte order lets hosts of
   // either endianness read each other's data.
   StoreLittleEndian<uint64>(buffer, _lowBits);
   StoreLittleEndian<uint64>(buffer + 8, _highBits);
   StoreLittleEndian<uint32>(buffer + 16, _interfaceIndex);
}

status_t IPAddress::Unflatten(const uint8* buffer, uint32 size)
{
   if (size < FlattenedSize()) return B_BAD_DATA;
   _lowBits = LoadLittleEndian<uint64>(buffer);
   _highBits = LoadLittleEndian<uint64>(buffer + 8);
   _interfaceIndex = LoadLittleEndian<uint32>(buffer + 16);
   return B_NO_ERROR;
}

// buffer must hold IP_ADDRESS_STRING_LENGTH bytes. The dotted form needs at most 16 with its
// terminator and leaves out an interface index; the IPv6 form appends it, as in "fe80::1@3".
void Inet_NtoA(const IPAddress& address, char* buffer, bool preferIPv4Style)
{
   if (preferIPv4Style && address.IsIPv4())
   {
      const uint32 v = static_cast<uint32>(address.GetLowBits());
      snprintf(buffer, 16, "%i.%i.%i.%i", (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      return;
   }

   uint8 bytes[16];
   StoreBigEndian128(address, bytes);
   if (inet_ntop(AF_INET6, bytes, buffer, IP_ADDRESS_STRING_LENGTH) == nullptr)
   {
      buffer[0] = '\0';
      return;
   }
   if (address.HasInterfaceIndex())
   {
      const size_t len = strlen(buffer);
      snprintf(buffer + len, IP_ADDRESS_STRING_LENGTH - len, "@%u", address.GetInterfaceIndex());
   }
}

String Inet_NtoA(const IPAddress& address, bool preferIPv4Style)
{
   char buf[IP_ADDRESS_STRING_LENGTH];
   Inet_NtoA(address, buf, preferIPv4Style);
   return String(buf);
}

IPAddress Inet_AtoN(const char* text)
{
   IPAddress ret;
   return ret.SetFromString(String(text)).IsOK() ? ret : invalidIP;
}

// Tries the IPv6 form first, then a dotted quad. When both fail, result is left as it was.
status_t Inet6_AtoN(const char* text, uint32 interfaceIndex, IPAddress& result)
{
   uint8 bytes[16];
   if (inet_pton(AF_INET6, text, bytes) == 1)
   {
      result.SetBits(LoadBigEndian<uint64>(bytes + 8), LoadBigEndian<uint64>(bytes));
      if (interfaceIndex != 0) result.SetInterfaceIndex(interfaceIndex);
      return B_NO_ERROR;
   }

   if (!IsValidDottedQuad(text)) return B_BAD_ARGUMENT;

   uint32 v = 0;
   int group = 0;
   for (const char* p = text; *p && (group < 4); p++)
   {
      if ((p == text) || (p[-1] == '.')) v |= (LeadingDecimal(p) & 0xFF) << (24 - 8 * group++);
   }
   if (group < 4) return B_BAD_ARGUMENT; // the text ended before its fourth group began

   result = IPAddress(v, 0, INVALID_INTERFACE_INDEX);
   return B_NO_ERROR;
}

status_t IPAddressAndPort::SetFromString(const String& text, uint16 defaultPort, bool allowDNSLookups)
{
   const char* s = text.Cstr();
   String host;
   const char* portText = nullptr; // the port's digits, when the text gives a port

   const char* closeBracket = (s[0] == '[') ? strchr(s, ']') : nullptr;
   if (closeBracket)
   {
      host = text.Substring(1, static_cast<uint32>(closeBracket - s));
      const char* colon = strchr(closeBracket, ':');
      if (colon && isdigit(static_cast<uchar>(colon[1]))) portText = colon + 1;
   }
   else if (text.GetNumInstancesOf(':') == 1)
   {
      // One colon can mean "host:80". A text with more of them and no brackets, such as "fe80::1",
      // is taken whole as the host, since its last group could not be told from a port.
      const char* colon = strchr(s, ':');
      if (isdigit(static_cast<uchar>(colon[1])))
      {
         host = text.Substring(0, static_cast<uint32>(colon - s));
         portText = colon + 1;
      }
      else
         host = text;
   }
   else
      host = text;

   _port = defaultPort;
   if (portText)
   {
      const uint32 port = LeadingDecimal(portText);
      if (port > 65535)
      {
         _ip = invalidIP; // refuse rather than wrap to some other port
         return B_BAD_ARGUMENT;
      }
      _port = static_cast<uint16>(port);
   }

   // Done after the port check, so a port out of range costs no lookup. When this fails, _port
   // stays set while _ip is invalid.
   _ip = allowDNSLookups ? GetHostByName(host.Cstr(), false, true) : Inet_AtoN(host.Cstr());
   return _ip.IsValid() ? B_NO_ERROR : B_BAD_ARGUMENT;
}

String IPAddressAndPort::ToString(bool includePort, bool preferIPv4Style) const
{
   char ipText[IP_ADDRESS_STRING_LENGTH];
   Inet_NtoA(_ip, ipText, preferIPv4Style);
   // Port 0 counts as no port and is left out even when includePort is set.
   if ((!includePort) || (_port == 0)) return String(ipText);

   // Brackets keep the port's colon apart from those of an IPv6 address, in the form that
   // SetFromString reads back.
   char buf[128];
   if (preferIPv4Style && _ip.IsIPv4())
      snprintf(buf, sizeof(buf), "%s:%u", ipText, _port);
   else
      snprintf(buf, sizeof(buf), "[%s]:%u", ipText, _port);
   return String(buf);
}

void IPAddressAndPort::Flatten(uint8* buffer) const
{
   _ip.Flatten(buffer);
   StoreLittleEndian<uint16>(buffer + IPAddress::FlattenedSize(), _port);
}

status_t IPAddressAndPort::Unflatten(const uint8* buffer, uint32 size)
{
   if (size < FlattenedSize()) return B_BAD_DATA;
   (void)_ip.Unflatten(buffer, size);
   _port = LoadLittleEndian<uint16>(buffer + IPAddress::FlattenedSize());
   return B_NO_ERROR;
}

status_t IPAddressAndPort::CopyFromImplementation(const Flattenable& source)
{
   // The flattened size is what is compared, not the type; the bytes are then read in this class's
   // own layout.
   if (source.FlattenedSize() != FlattenedSize()) return B_TYPE_MISMATCH;
   uint8 buf[FlattenedSize()];
   source.Flatten(buf);
   return Unflatten(buf, sizeof(buf));
}

void SetAutomaticIPv4AddressMappingEnabled(bool enabled)
{
   _automaticIPv4AddressMapping = enabled;
}
bool GetAutomaticIPv4AddressMappingEnabled()
{
   return _automaticIPv4AddressMapping;
}

void SetLocalHostIPOverride(const IPAddress& ip)
{
   _localHostIPOverride = ip;
}
IPAddress GetLocalHostIPOverride()
{
   return _localHostIPOverride;
}

void IPAddressToSocketAddress(const IPAddress& ip, uint16 port, struct sockaddr_in6& out)
{
   memset(&out, 0, sizeof(out));
   out.sin6_family = AF_INET6;
   if (GetAutomaticIPv4AddressMappingEnabled() && ip.IsIPv4())
   {
      const IPAddress mapped((ip.GetLowBits() & 0xFFFFFFFF) | (static_cast<uint64>(0xFFFF) << 32), 0);
      StoreBigEndian128(mapped, out.sin6_addr.s6_addr);
   }
   else
      StoreBigEndian128(ip, out.sin6_addr.s6_addr);
   out.sin6_scope_id = ip.HasInterfaceIndex() ? ip.GetInterfaceIndex() : 0;
   out.sin6_port = htons(port);
}

bool SocketAddressToIPAddress(const struct sockaddr* in, IPAddress* optRetIP, uint16* optRetPort)
{
   IPAddress ip;
   uint16 port;
   if (in->sa_family == AF_INET)
   {
      struct sockaddr_in sin;
      // Copied rather than cast, so the caller's pointer needs no particular alignment; it must
      // point to a complete structure of its family.
      memcpy(&sin, in, sizeof(sin));
      ip = IPAddress(ntohl(sin.sin_addr.s_addr), 0);
      port = ntohs(sin.sin_port);
   }
   else if (in->sa_family == AF_INET6)
   {
      struct sockaddr_in6 sin6;
      memcpy(&sin6, in, sizeof(sin6));
      const uint8* b = sin6.sin6_addr.s6_addr;
      ip = IPAddress(LoadBigEndian<uint64>(b + 8), LoadBigEndian<uint64>(b),
                     (sin6.sin6_scope_id != 0) ? sin6.sin6_scope_id : INVALID_INTERFACE_INDEX);
      // Undoes the mapping, so 0x0000FFFFC0A80105 becomes 0xC0A80105, the same bits that
      // Inet6_AtoN gives for the dotted text.
      if (GetAutomaticIPv4AddressMappingEnabled() && ip.IsIPv4()) ip.SetLowBits(ip.GetLowBits() & 0xFFFFFFFF);
      port = ntohs(sin6.sin6_port);
   }
   else
   {
      // For other address families the port is zeroed but *optRetIP keeps its old value, so
      // callers must check the result.
      if (optRetPort) *optRetPort = 0;
      return false;
   }

   if (optRetIP) *optRetIP = ip;
   if (optRetPort) *optRetPort = port;
   return true;
}

} // namespace corvid
