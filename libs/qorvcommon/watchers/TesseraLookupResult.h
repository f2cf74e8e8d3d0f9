// The cached answers of a Tessera map's position lookups: one matrix row's gains, and the triangle set under a
// position.
#ifndef QORVCOMMON_WATCHERS_TESSERALOOKUPRESULT_H
#define QORVCOMMON_WATCHERS_TESSERALOOKUPRESULT_H

#include "corvid/support/Point.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** One matrix row computed for a position and a spread: the triangle set found there and the linear gain of
 *  every output the row feeds, Aux outputs apart from the others. */
class LookupResult
{
public:
   LookupResult() = default;
   LookupResult(const corvid::Point& pos, corvid::float32 spr, const corvid::float32 w[3], corvid::int32 trisetId);
   LookupResult(const LookupResult& rhs) = default;
   LookupResult(LookupResult&& rhs) noexcept { *this = std::move(rhs); }
   ~LookupResult() = default;

   /** Copies the plain fields and both tables' entries in their order. */
   LookupResult& operator=(const LookupResult& rhs) = default;
   /** Copies the plain fields and exchanges the tables' contents. */
   LookupResult& operator=(LookupResult&& rhs) noexcept;

   /** Empties both gain tables. */
   void ClearResults()
   {
      auxGains.Clear();
      outputGains.Clear();
   }

   /** Turns every summed power of the table into its linear gain: sqrt(max(0, v)); a NaN stays NaN. */
   static void CookValuesAux(corvid::Hashtable<corvid::int16, corvid::float32>& table);

   corvid::Point position;
   corvid::float32 spread = 0.0f;
   corvid::float32 weights[3] = {-1.0f, -1.0f, -1.0f}; // per mille, vertices A, B, C; -1 without a triset
   corvid::int32 trisetID = -1;
   corvid::Hashtable<corvid::int16, corvid::float32> auxGains;    // output index -> gain, Aux outputs
   corvid::Hashtable<corvid::int16, corvid::float32> outputGains; // output index -> gain, every other category
};

/** The triangle set found under a position. */
class TrisetNameLookupResult
{
public:
   corvid::Point position;
   corvid::String trisetName;
   corvid::int32 trisetID = -1;
   corvid::float32 weights[3] = {-1.0f, -1.0f, -1.0f};
};

} // namespace qorvcommon

#endif
