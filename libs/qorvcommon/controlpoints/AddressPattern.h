// A compiled address pattern of the address-info catalogue: what each token position from 0 on may hold.
#ifndef QORVCOMMON_CONTROLPOINTS_ADDRESSPATTERN_H
#define QORVCOMMON_CONTROLPOINTS_ADDRESSPATTERN_H

#include "qorvcommon/controlpoints/ControlPointAddress.h"

namespace qorvcommon
{

/** The values one position accepts: any value, or a set of inclusive ranges, possibly negated. */
struct AddressPatternPosition
{
   static constexpr corvid::uint32 MAX_RANGES = 4;

   bool Matches(corvid::int16 token) const
   {
      if (any) return true;
      bool inside = false;
      for (corvid::uint32 i = 0; i < numRanges; i++)
         if ((token >= low[i]) && (token <= high[i])) inside = true;
      return inside != negate;
   }

   bool any = true;
   bool negate = false;
   corvid::uint8 numRanges = 0;
   corvid::int16 low[MAX_RANGES] = {};
   corvid::int16 high[MAX_RANGES] = {};
};

class AddressPattern
{
public:
   /** Compiles one pattern such as "Input Trough Frequency * not 0-3"; B_BAD_ARGUMENT for an unknown word, a bad
    *  number, too many positions or alternatives. */
   corvid::status_t SetFromText(const char* text);

   /** True when every position the pattern shows matches; later positions are not examined. */
   bool Matches(const ControlPointAddress& address) const
   {
      for (corvid::uint32 i = 0; i < _numPositions; i++)
         if (_positions[i].Matches(address.GetToken(i)) == false) return false;
      return true;
   }

   corvid::uint32 GetNumPositions() const { return _numPositions; }
   const AddressPatternPosition& GetPosition(corvid::uint32 i) const { return _positions[i]; }

private:
   AddressPatternPosition _positions[ControlPointAddress::NUM_TOKENS];
   corvid::uint32 _numPositions = 0;
};

/** The category token of a word of the address vocabulary (exact spelling); B_DATA_NOT_FOUND when none. */
corvid::status_t GetTokenForAddressWord(const char* word, corvid::uint32 wordLength, corvid::int16& retToken);

} // namespace qorvcommon

#endif
