// A processor system's network location: an IP address and the 32-bit port key that selects its port banks.
//
// Port key bits 24-31: bank of the per-system UDP ports; bits 16-23: bank of the two TCP link ports; bits 8-15:
// unused; bits 0-7: when non-zero, both banks count as 255. Each bank step moves the derived ports by 100.
#ifndef QORVCOMMON_UTIL_IPADDRESSANDPORTKEY_H
#define QORVCOMMON_UTIL_IPADDRESSANDPORTKEY_H

#include "corvid/util/HashParts.h"
#include "corvid/util/IPAddress.h"

namespace qorvcommon
{

using namespace corvid;

class IPAddressAndPortKey
{
public:
   /** The invalid address with port key 0. */
   IPAddressAndPortKey() : _portKey(0) {}

   IPAddressAndPortKey(const IPAddress& ip, uint32 portKey) : _ip(ip), _portKey(portKey) {}

   /** Parses text as SetFromString() does. */
   IPAddressAndPortKey(const String& text, uint32 defaultPortKey, bool allowDNSLookups) : _portKey(0)
   {
      SetFromString(text, defaultPortKey, allowDNSLookups);
   }

   /** Reads "[address]:key", "[address]", "address:key" (one colon only) or a bare address; host names are looked
    *  up only with allowDNSLookups. Both fields are always set: text that does not resolve gives the invalid
    *  address, a missing key the default. A typed key above 0xFFFFFFFF is refused: the result is then the
    *  invalid address with the default key. */
   void SetFromString(const String& text, uint32 defaultPortKey, bool allowDNSLookups);

   /** The address text (IPv6 style); with includePortKey and a non-zero key, "[address]:key". */
   String ToString(bool includePortKey = true) const;

   const IPAddress& GetIPAddress() const { return _ip; }
   uint32 GetPortKey() const { return _portKey; }
   void SetIPAddress(const IPAddress& ip) { _ip = ip; }
   void SetPortKey(uint32 portKey) { _portKey = portKey; }

   bool operator==(const IPAddressAndPortKey& rhs) const { return (_ip == rhs._ip) && (_portKey == rhs._portKey); }
   bool operator!=(const IPAddressAndPortKey& rhs) const { return !(*this == rhs); }

   /** Sum of the hashes of the interface index, the low half and the high half (little-endian bytes), plus the
    *  port key. */
   uint32 HashCode() const { return HashParts::PlainHashOf(*this); }
   void AddHashParts(HashParts& parts) const;

private:
   IPAddress _ip;
   uint32 _portKey;
};

} // namespace qorvcommon

#endif
