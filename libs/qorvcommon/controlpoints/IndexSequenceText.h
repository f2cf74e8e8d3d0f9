// Index sequences (ordered lists of zero-based 16-bit indices) as compact one-based text such as "1-3,5" or "8-6".
#ifndef QORVCOMMON_CONTROLPOINTS_INDEXSEQUENCETEXT_H
#define QORVCOMMON_CONTROLPOINTS_INDEXSEQUENCETEXT_H

#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

class IControlPointValueNormalizer;

/** The list as text: offset added to each value, runs of adjacent values (up or down) as "a-b", the rest
 *  separated by ','. Negative values never join a run. The normalizer, when given, prints each index. */
corvid::String GetIndexSequenceAsString(const corvid::Queue<corvid::int16>& indices, corvid::int16 offset,
                                        const IControlPointValueNormalizer* normalizer);

/** Reads such text (or bracketed colon syntax) back. Every item gives at least one value; a value below -1 (after
 *  the offset is taken away) reads as -1. At most 1048576 values are read. */
corvid::Queue<corvid::int16> ParseIndexSequenceFromString(const corvid::String& text, corvid::int16 offset,
                                                          const IControlPointValueNormalizer* normalizer);

/** -1, 0 or 1: item by item, then the longer list is the greater. */
int CompareIndexSequences(const corvid::Queue<corvid::int16>& a, const corvid::Queue<corvid::int16>& b);

/** "[1:4 7]" becomes "1-4,7": ':' to '-', ' ' to ',', brackets removed. */
corvid::String ConvertAnyMatlabIndexSyntaxToCoreIndexSyntax(const corvid::String& text);

} // namespace qorvcommon

#endif
