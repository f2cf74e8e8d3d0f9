// Network addresses: a 128-bit IPv6 address with an interface index (IPv4 carried inside it), and an
// address with a port, with their text and flat forms and the conversions to and from socket addresses.
#ifndef CORVID_UTIL_IPADDRESS_H
#define CORVID_UTIL_IPADDRESS_H

#include <netinet/in.h>
#include <sys/socket.h>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/Flattenable.h"
#include "corvid/util/HashParts.h"
#include "corvid/util/String.h"

namespace corvid
{

/** The interface index meaning "none". */
inline constexpr uint32 INVALID_INTERFACE_INDEX = 0xFFFFFFFF;

/** Room that Inet_NtoA() needs for any address text. */
inline constexpr uint32 IP_ADDRESS_STRING_LENGTH = 64;

/** One IPv6 address (two 64-bit halves, most significant half "high") plus the interface index (scope)
 *  to use it with. IPv4 a.b.c.d is held plain (a.b.c.d in the low 32 bits) or mapped (::ffff:a.b.c.d). */
class IPAddress
{
public:
   /** The invalid address: all zero, no interface index. */
   constexpr IPAddress() : _lowBits(0), _highBits(0), _interfaceIndex(INVALID_INTERFACE_INDEX) {}

   constexpr explicit IPAddress(uint64 lowBits, uint64 highBits = 0, uint32 interfaceIndex = INVALID_INTERFACE_INDEX)
       : _lowBits(lowBits), _highBits(highBits), _interfaceIndex(interfaceIndex)
   {
   }

   constexpr uint64 GetLowBits() const { return _lowBits; }
   constexpr uint64 GetHighBits() const { return _highBits; }
   constexpr uint32 GetInterfaceIndex() const { return _interfaceIndex; }
   constexpr bool HasInterfaceIndex() const { return _interfaceIndex != INVALID_INTERFACE_INDEX; }

   void SetLowBits(uint64 bits) { _lowBits = bits; }
   void SetHighBits(uint64 bits) { _highBits = bits; }
   void SetInterfaceIndex(uint32 index) { _interfaceIndex = index; }
   void SetBits(uint64 lowBits, uint64 highBits)
   {
      _lowBits = lowBits;
      _highBits = highBits;
   }

   /** This address with another interface index. */
   constexpr IPAddress WithInterfaceIndex(uint32 index) const { return IPAddress(_lowBits, _highBits, index); }
   constexpr IPAddress WithoutInterfaceIndex() const { return WithInterfaceIndex(INVALID_INTERFACE_INDEX); }

   constexpr bool operator==(const IPAddress& rhs) const
   {
      return (_lowBits == rhs._lowBits) && (_highBits == rhs._highBits) && (_interfaceIndex == rhs._interfaceIndex);
   }
   constexpr bool operator!=(const IPAddress& rhs) const { return !(*this == rhs); }

   /** Orders by high half, then low half, then interface index (for sorting). */
   constexpr bool operator<(const IPAddress& rhs) const
   {
      if (_highBits != rhs._highBits) return _highBits < rhs._highBits;
      if (_lowBits != rhs._lowBits) return _lowBits < rhs._lowBits;
      return _interfaceIndex < rhs._interfaceIndex;
   }

   constexpr bool EqualsIgnoreInterfaceIndex(const IPAddress& rhs) const
   {
      return (_lowBits == rhs._lowBits) && (_highBits == rhs._highBits);
   }

   /** False only for the all-zero address (the interface index is not looked at). */
   constexpr bool IsValid() const { return (_lowBits != 0) || (_highBits != 0); }

   /** True for plain (::a.b.c.d) and mapped (::ffff:a.b.c.d) IPv4 addresses; false for :: and ::1. */
   constexpr bool IsIPv4() const
   {
      if ((_highBits != 0) || ((_lowBits == 0) || (_lowBits == 1))) return false;
      const uint64 mid = _lowBits >> 32;
      return (mid == 0) || (mid == 0xFFFF);
   }

   /** ff00::/8, or IPv4 224.0.0.0 to 239.255.255.255 in plain or mapped form. */
   bool IsMulticast() const;

   /** An IPv6 multicast address whose scope nibble equals scope (ff12:: has scope 2). */
   bool IsIPv6LocalMulticast(uint8 scope) const;

   /** ::1, plain 127.0.0.1 or fe80::1, whatever the interface index. */
   bool IsStandardLoopbackDeviceAddress() const;

   /** IPv4 169.254.x.x, or IPv6 fe80::/16. */
   bool IsSelfAssigned() const;

   /** A checksum of the three fields. */
   uint32 CalculateChecksum() const;

   /** The hash used when the address keys a table: the hashes of the interface index, the low half and the high
    *  half (their bytes as they lie in memory), summed. */
   uint32 HashCode() const { return HashParts::PlainHashOf(*this); }
   void AddHashParts(HashParts& parts) const;

   /** Inet_NtoA() as a String. */
   String ToString(bool preferIPv4Style = true) const;

   /** Parses "address" or "address@interfaceIndex" (IPv6 text or dotted IPv4); B_BAD_ARGUMENT leaves this
    *  address unchanged. */
   status_t SetFromString(const String& text);

   static constexpr uint32 FlattenedSize() { return 20; }

   /** Writes the 20-byte flat form: low half, high half, interface index (little-endian). */
   void Flatten(uint8* buffer) const;

   /** Reads the 20-byte flat form; B_BAD_DATA when fewer bytes are offered. */
   status_t Unflatten(const uint8* buffer, uint32 size);

private:
   uint64 _lowBits;
   uint64 _highBits;
   uint32 _interfaceIndex;
};

/** The all-zero address: no address. */
inline constexpr IPAddress invalidIP(0, 0);
inline constexpr IPAddress localhostIP_IPv4(0x7F000001, 0);
inline constexpr IPAddress localhostIP_IPv6(1, 0);
inline constexpr IPAddress broadcastIP_IPv4(0xFFFFFFFF, 0);
inline constexpr IPAddress broadcastIP_IPv6(1, 0xFF02000000000000ULL);
inline constexpr IPAddress localhostIP = localhostIP_IPv6;
inline constexpr IPAddress broadcastIP = broadcastIP_IPv6;

/** An address with a TCP or UDP port (0 meaning none). Its 22-byte flat form travels in messages under the
 *  type code 'IPaP'. */
class IPAddressAndPort
{
public:
   constexpr IPAddressAndPort() : _port(0) {}
   constexpr IPAddressAndPort(const IPAddress& ip, uint16 port) : _ip(ip), _port(port) {}

   /** Parses text as SetFromString() does. */
   IPAddressAndPort(const String& text, uint16 defaultPort, bool allowDNSLookups)
   {
      (void)SetFromString(text, defaultPort, allowDNSLookups);
   }

   const IPAddress& GetIPAddress() const { return _ip; }
   uint16 GetPort() const { return _port; }
   void SetIPAddress(const IPAddress& ip) { _ip = ip; }
   void SetPort(uint16 port) { _port = port; }

   /** A usable destination: a valid address and a non-zero port. */
   bool IsValid() const { return _ip.IsValid() && (_port != 0); }

   bool operator==(const IPAddressAndPort& rhs) const { return (_ip == rhs._ip) && (_port == rhs._port); }
   bool operator!=(const IPAddressAndPort& rhs) const { return !(*this == rhs); }
   bool operator<(const IPAddressAndPort& rhs) const
   {
      return (_ip < rhs._ip) || ((_ip == rhs._ip) && (_port < rhs._port));
   }

   /** The address's hash plus the port. */
   uint32 HashCode() const { return HashParts::PlainHashOf(*this); }
   void AddHashParts(HashParts& parts) const { parts.Key(_ip).Number(_port); }

   /** Parses "host", "host:port", "[host]", "[host]:port" ("host" may carry "@interfaceIndex"; several colons
    *  without brackets are a bare IPv6 address). The host is looked up by name when allowDNSLookups is set.
    *  Always assigns both fields: an unparsable host gives the invalid address, a missing port defaultPort.
    *  A port outside 0 to 65535 is refused: the result is then the invalid address with defaultPort.
    *  Returns B_BAD_ARGUMENT when the host did not parse or the port was refused. */
   status_t SetFromString(const String& text, uint16 defaultPort, bool allowDNSLookups);

   /** "a.b.c.d:port" (IPv4 style), "[address]:port", or the address alone without a port. */
   String ToString(bool includePort = true, bool preferIPv4Style = true) const;

   // Fixed-size flattenable value.
   static constexpr bool IsFixedSize() { return true; }
   static constexpr uint32 TypeCode() { return 0x49506150; } // 'IPaP'
   static constexpr uint32 FlattenedSize() { return 22; }
   static constexpr bool AllowsTypeCode(uint32 tc) { return (tc == TypeCode()) || (tc == B_RAW_TYPE); }

   /** Writes the 22-byte flat form: the address's 20 bytes, then the port (little-endian). */
   void Flatten(uint8* buffer) const;

   /** Reads the 22-byte flat form; B_BAD_DATA (and nothing changed) when fewer bytes are offered. */
   status_t Unflatten(const uint8* buffer, uint32 size);

   /** Takes the value of a flattenable object whose flat form is this one's. */
   status_t CopyFromImplementation(const Flattenable& source);

private:
   IPAddress _ip;
   uint16 _port;
};

/** Writes the address's text into buffer (at least IP_ADDRESS_STRING_LENGTH bytes): "a.b.c.d" for IPv4 when
 *  preferIPv4Style is set, otherwise IPv6 text with "@index" when it has an interface index. */
void Inet_NtoA(const IPAddress& address, char* buffer, bool preferIPv4Style = true);
String Inet_NtoA(const IPAddress& address, bool preferIPv4Style = true);

/** The parsed address, or invalidIP when the text does not parse. */
IPAddress Inet_AtoN(const char* text);

/** Parses IPv6 text (interfaceIndex then replaces the scope unless it is 0) or dotted IPv4 text (plain form,
 *  no interface index). B_BAD_ARGUMENT leaves result untouched. */
status_t Inet6_AtoN(const char* text, uint32 interfaceIndex, IPAddress& result);

/** Process-wide: IPv4 destinations are sent to as IPv4-mapped addresses, IPv4-mapped peers are reported in
 *  plain form, and new sockets are dual-stack. On by default; set it before sockets are made. */
void SetAutomaticIPv4AddressMappingEnabled(bool enabled);
bool GetAutomaticIPv4AddressMappingEnabled();

/** Process-wide: the address that replaces loopback addresses when localhost is expanded (invalidIP: none). */
void SetLocalHostIPOverride(const IPAddress& ip);
IPAddress GetLocalHostIPOverride();

/** Fills an IPv6 socket address from ip (IPv4 mapped while automatic mapping is on) and port. */
void IPAddressToSocketAddress(const IPAddress& ip, uint16 port, struct sockaddr_in6& out);

/** Reads an AF_INET6 or AF_INET socket address (mapped IPv4 reported plain while automatic mapping is on).
 *  Any other family returns false: the address is left alone and the port set to 0. */
bool SocketAddressToIPAddress(const struct sockaddr* in, IPAddress* optRetIP, uint16* optRetPort);

} // namespace corvid

#endif
