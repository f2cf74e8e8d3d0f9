/*
 * Builds a fixed two-way list of int32 filter codes and names in the constructor, through the base
 * class's PutMapping. The empty value is paired with the empty text, so an unset filter has an
 * entry too.
 */
#include "qorvcommon/norm/HighLowPassMapControlPointValueNormalizer.h"

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

HighLowPassMapControlPointValueNormalizer::HighLowPassMapControlPointValueNormalizer(bool secondOrderChoices)
{
   SetCaseSensitive(true);
   (void)PutMapping(ControlPointValue(), MakeStringValue(String()));
   if (secondOrderChoices)
   {
      (void)PutMapping(MakeInt32Value(11), MakeStringValue("2nd Order"));
      (void)PutMapping(MakeInt32Value(12), MakeStringValue("Elliptical"));
   }
   else
      (void)PutMapping(MakeInt32Value(11), MakeStringValue("Low Pass"));

   // A slope's code is its position here plus one, so position 8 gives code 9, "Linkwitz-Reily
   // 12dB/Oct". Inserting a name renumbers those after it, and an eleventh would land on code 11.
   static const char* const slopes[] = {"Butterworth 6dB/Oct",    "Butterworth 12dB/Oct", "Butterworth 18dB/Oct",
                                        "Butterworth 24dB/Oct",   "Butterworth 30dB/Oct", "Butterworth 36dB/Oct",
                                        "Butterworth 42dB/Oct",   "Butterworth 48dB/Oct", "Linkwitz-Reily 12dB/Oct",
                                        "Linkwitz-Reily 24dB/Oct"};
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(slopes); i++)
      (void)PutMapping(MakeInt32Value(static_cast<int32>(i + 1)), MakeStringValue(slopes[i]));
}

} // namespace qorvcommon
