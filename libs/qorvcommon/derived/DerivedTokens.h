// The address words the derived records read and build addresses from (tok::), and a test for one in an address.
#ifndef QORVCOMMON_DERIVED_DERIVEDTOKENS_H
#define QORVCOMMON_DERIVED_DERIVEDTOKENS_H

#include "corvid/support/CorvidSupport.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"

namespace qorvcommon
{

/** True when the token stands at any position of the address. */
inline bool HasToken(const ControlPointAddress& a, corvid::int16 token)
{
   for (corvid::uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
      if (a.GetToken(i) == token) return true;
   return false;
}

} // namespace qorvcommon

#endif
