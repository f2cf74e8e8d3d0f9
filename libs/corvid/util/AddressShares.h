// What each peer address holds of a bounded table, so that one address, whatever its ports, takes at most its share
// and cannot fill the table for the others. The owner takes a share for each entry it adds and gives it back when the
// entry goes; an address that holds nothing is not kept.
#ifndef CORVID_UTIL_ADDRESSSHARES_H
#define CORVID_UTIL_ADDRESSSHARES_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/IPAddress.h"

namespace corvid
{

class AddressShares
{
public:
   explicit AddressShares(uint32 perAddress) : _perAddress(perAddress) {}

   /** Counts one more entry of the address; false (nothing counted) when it holds its share already, or memory ran
    *  out. */
   bool Take(const IPAddress& address)
   {
      uint32* held = _held.GetOrPut(address, 0u);
      if (held == nullptr) return false;
      if (*held >= _perAddress) return false;
      (*held)++;
      return true;
   }

   /** One entry of the address is gone. */
   void Give(const IPAddress& address)
   {
      uint32* held = _held.Get(address);
      if ((held != nullptr) && (--(*held) == 0)) (void)_held.Remove(address);
   }

private:
   Hashtable<IPAddress, uint32> _held;
   uint32 _perAddress;
};

} // namespace corvid

#endif
