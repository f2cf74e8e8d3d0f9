/*
 * Turns a client key into text for logs, into a flat byte form, and into a key string and back.
 * ToKeyString goes through Flatten and a nybble encoding; SetFromKeyString undoes both, ending in
 * Unflatten. FlattenedSize and Flatten must agree on the layout, because the buffer is sized by
 * the first and the second does not check for room.
 */
#include "qorvcommon/osc/OSCClientKey.h"

#include <cstring>

#include "corvid/util/ByteBuffer.h"
#include "corvid/util/NybbleEncoding.h"
#include "corvid/util/SysLog.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char* KindSuffix(uint8 kind)
{
   switch (kind)
   {
   case OSC_CLIENT_KIND_MAPPING:
      return " (mapped)";
   case OSC_CLIENT_KIND_UDP_OSC:
      return " (UDP/OSC)";
   case OSC_CLIENT_KIND_UDP_ASCII:
      return " (UDP/TXT)";
   case OSC_CLIENT_KIND_UDP_INTERNAL:
      return " (UDP/INT)";
   default:
      return " ???";
   }
}

const char* KindDescription(uint8 kind)
{
   switch (kind)
   {
   case OSC_CLIENT_KIND_MAPPING:
      return "OSC Mapping at %1";
   case OSC_CLIENT_KIND_UDP_OSC:
      return "UDP OSC Client at %1";
   case OSC_CLIENT_KIND_UDP_ASCII:
      return "UDP ASCII Client at %1";
   case OSC_CLIENT_KIND_UDP_INTERNAL:
      return "UDP Internal Client at %1";
   default:
      return "Unknown OSC Client at %1";
   }
}
} // namespace

String OSCClientKey::ToString() const
{
   String ret = AddressText();
   if (category.HasChars())
   {
      ret += " cat=(";
      ret += category;
      ret += ") ";
   }
   ret += KindSuffix(kind);
   return ret;
}

String OSCClientKey::GetDescription() const
{
   return String(KindDescription(kind)).Arg(AddressText());
}

uint32 OSCClientKey::FlattenedSize() const
{
   // One byte of kind and two NULs besides the texts: 14 characters of address and 3 of category
   // make 20.
   return 1 + AddressText().Length() + 1 + category.Length() + 1;
}

void OSCClientKey::Flatten(uint8* out) const
{
   const String addressText = AddressText();
   *out++ = kind;
   memcpy(out, addressText.Cstr(), addressText.Length() + 1);
   out += addressText.Length() + 1;
   memcpy(out, category.Cstr(), category.Length() + 1);
}

status_t OSCClientKey::Unflatten(const uint8* bytes, uint32 numBytes)
{
   if ((bytes == nullptr) || (numBytes == 0)) return B_BAD_DATA;
   kind = bytes[0];

   const char* text = reinterpret_cast<const char*>(bytes + 1);
   String addressText;
   if (addressText.SetCstr(text, numBytes - 1).IsError()) return B_BAD_DATA;
   (void)address.SetFromString(addressText, 0, false);

   // Without a NUL after the address its text fills all numBytes - 1 bytes, so categoryStart is
   // numBytes + 1 and the key is refused. By then kind has already been replaced. The 64-bit sum
   // cannot wrap.
   const uint64 categoryStart = 1 + static_cast<uint64>(addressText.Length()) + 1;
   if (categoryStart > numBytes) return B_BAD_DATA;
   return category.SetCstr(reinterpret_cast<const char*>(bytes + categoryStart),
                           numBytes - static_cast<uint32>(categoryStart));
}

String OSCClientKey::ToKeyString() const
{
   const uint32 flatSize = FlattenedSize();
   // Keeps Flatten within the array below: the largest size let through is 511.
   if (flatSize >= OSC_CLIENT_KEY_STRING_MAX_FLAT_SIZE)
   {
      LogTime(LOG_LEVEL_CRITICAL, "OSCClientKey::ToKeyString(): [%s] flattened size is to large!\n", ToString().Cstr());
      return String();
   }
   uint8 flat[OSC_CLIENT_KEY_STRING_MAX_FLAT_SIZE];
   Flatten(flat);
   String ret;
   return NybbleizeData(flat, flatSize, ret).IsOK() ? ret : String();
}

void OSCClientKey::SetFromKeyString(const String& text)
{
   ByteBuffer bytes;
   // Text that cannot be decoded leaves the key untouched, as Unflatten is not reached; bytes that
   // fail in Unflatten may already have replaced kind and address.
   if ((DenybbleizeData(text, bytes).IsError()) || (Unflatten(bytes.GetBuffer(), bytes.GetNumBytes()).IsError()))
      LogTime(LOG_LEVEL_ERRORS, "OSCClientKey::SetFromKeyString():  Unable to parse key string [%s]\n", text.Cstr());
}

} // namespace qorvcommon
