// The filter types of the output high-pass and low-pass filters as a map of int32 codes to their names. It is a plain
// map normalizer once built (its archive comes back as one).
#ifndef QORVCOMMON_NORM_HIGHLOWPASSMAPCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_HIGHLOWPASSMAPCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/norm/MapControlPointValueNormalizer.h"

namespace qorvcommon
{

class HighLowPassMapControlPointValueNormalizer : public MapControlPointValueNormalizer
{
public:
   /** Case-sensitive names; secondOrderChoices true (high-pass) adds 11 "2nd Order" and 12 "Elliptical", false
    *  (low-pass) 11 "Low Pass"; both have the Butterworth and Linkwitz-Reily slopes 1 .. 10. */
   explicit HighLowPassMapControlPointValueNormalizer(bool secondOrderChoices);

   DECLARE_STANDARD_CLONE_METHOD(HighLowPassMapControlPointValueNormalizer);
};

} // namespace qorvcommon

#endif
