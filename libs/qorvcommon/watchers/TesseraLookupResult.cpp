/*
 * Moves lookup results without copying their gain tables, and turns summed powers into gains in
 * place.
 */
#include "qorvcommon/watchers/TesseraLookupResult.h"

#include <cmath>

namespace qorvcommon
{

using namespace corvid;

LookupResult::LookupResult(const Point& pos, float32 spr, const float32 w[3], int32 trisetId)
    : position(pos), spread(spr), weights{w[0], w[1], w[2]}, trisetID(trisetId)
{
}

LookupResult& LookupResult::operator=(LookupResult&& rhs) noexcept
{
   if (this != &rhs)
   {
      position = rhs.position;
      spread = rhs.spread;
      for (uint32 i = 0; i < 3; i++) weights[i] = rhs.weights[i];
      trisetID = rhs.trisetID;
      // Swapping allocates nothing, which lets the move be noexcept.
      auxGains.SwapContents(rhs.auxGains);
      outputGains.SwapContents(rhs.outputGains);
   }
   return *this;
}

void LookupResult::CookValuesAux(Hashtable<int16, float32>& table)
{
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
   {
      float32& v = it.CurrentValue();
      // std::max(0, NaN) would yield 0, so NaN is skipped first. A power of 0.25 becomes gain 0.5.
      if (!std::isnan(v)) v = std::sqrt(std::max(0.0f, v));
   }
}

} // namespace qorvcommon
