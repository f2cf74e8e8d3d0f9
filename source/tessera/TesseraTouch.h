// The touchable controls of a channel and the scratch indices of the system's touch-flag control points.
#pragma once

#include <juce_core/juce_core.h>

namespace TesseraTouch
{

enum class Subject : int
{
   INVALID = 0,
   XY = 1,
   CROSSFADE = 2,
   SPREAD = 3,
   RATE = 4,
   MIXLEVEL = 5,
};

/** The subject's text for log lines; "n/a" for a value outside the enumeration. */
const char* getSubjectName(Subject subject);

/** A touch-flag scratch index split into subject, the subject's range and channel. The all-zero value means
 *  nothing was decoded. */
class ScratchIndex
{
public:
   ScratchIndex() = default;

   /** Decodes; a negative index or one above 160 gives the all-zero value. */
   explicit ScratchIndex(int scratchIndex);

   /** Encodes; a negative channel or an unknown subject gives the all-zero value. The channel is not limited
    *  to the width of the subject's range. */
   ScratchIndex(Subject subject, int channel);

   Subject getSubject() const { return static_cast<Subject>(subject); }
   int getChannelIndex() const { return channelIndex; }
   int getScratchIndex() const { return rangeBegin + channelIndex; }
   int getRangeBegin() const { return rangeBegin; }
   int getRangeEnd() const { return rangeEnd; }

   /** The scratch index of the subject's flag for the index, cut to 16 bits; 0 for a negative index or an
    *  unknown subject. */
   static int getScratchIndexForSubjectAndIndex(Subject subject, int index);

   juce::String toString() const;

private:
   int subject = 0;
   int rangeBegin = 0;
   int rangeEnd = 0;
   int channelIndex = 0;
};

} // namespace TesseraTouch
