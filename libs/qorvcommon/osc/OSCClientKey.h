// Who an OSC packet came from or goes to: the client's address and port, an optional category text and the kind
// of client, with a one-line text, a description, a flat form and a key string made of letters.
#ifndef QORVCOMMON_OSC_OSCCLIENTKEY_H
#define QORVCOMMON_OSC_OSCCLIENTKEY_H

#include "corvid/util/HashParts.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Kinds of OSC clients. */
enum : corvid::uint8
{
   OSC_CLIENT_KIND_MAPPING = 0,
   OSC_CLIENT_KIND_UDP_OSC,
   OSC_CLIENT_KIND_UDP_ASCII,
   OSC_CLIENT_KIND_UDP_INTERNAL,
};

/** Flattened keys of this size or more have no key string. */
inline constexpr corvid::uint32 OSC_CLIENT_KEY_STRING_MAX_FLAT_SIZE = 512;

class OSCClientKey
{
public:
   OSCClientKey() = default;
   OSCClientKey(const corvid::IPAddressAndPort& addr, const corvid::String& cat, corvid::uint8 k)
       : address(addr), category(cat), kind(k)
   {
   }

   bool operator==(const OSCClientKey& rhs) const
   {
      return (address == rhs.address) && (category == rhs.category) && (kind == rhs.kind);
   }
   bool operator!=(const OSCClientKey& rhs) const { return !(*this == rhs); }

   /** For tables keyed by client (address, port, category and kind). */
   corvid::uint32 HashCode() const { return corvid::HashParts::PlainHashOf(*this); }
   /** The address's hash, 31 times the category's and the kind, summed. */
   void AddHashParts(corvid::HashParts& parts) const { parts.Key(address).Key(category, 31).Number(kind); }

   /** The address text with its port, " cat=(<category>) " when there is a category, and the kind's suffix. */
   corvid::String ToString() const;
   /** "UDP OSC Client at <address>" and the like. */
   corvid::String GetDescription() const;

   /** kind, the address text and its NUL, the category and its NUL. */
   corvid::uint32 FlattenedSize() const;
   /** Writes FlattenedSize() bytes. */
   void Flatten(corvid::uint8* out) const;
   /** B_BAD_DATA when the bytes hold no complete key (the kind is still taken from the first byte). */
   corvid::status_t Unflatten(const corvid::uint8* bytes, corvid::uint32 numBytes);

   /** The flat form as letters; empty (and logged) for a flat form of 512 bytes or more. */
   corvid::String ToKeyString() const;
   /** Reads a key string; an unreadable one is logged and leaves the key as far as it was read. */
   void SetFromKeyString(const corvid::String& text);

   corvid::IPAddressAndPort address; ///< the client's address and port
   corvid::String category;          ///< optional category text
   corvid::uint8 kind = OSC_CLIENT_KIND_MAPPING;

private:
   corvid::String AddressText() const { return address.ToString(true, true); }
};

} // namespace qorvcommon

#endif
