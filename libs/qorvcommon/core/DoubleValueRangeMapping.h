// Primary index ranges mapped to messages that the geometry keeps, prints and compares without reading them.
#ifndef QORVCOMMON_CORE_DOUBLEVALUERANGEMAPPING_H
#define QORVCOMMON_CORE_DOUBLEVALUERANGEMAPPING_H

#include "corvid/message/Message.h"
#include "qorvcommon/core/AreRefValuedTablesDeeplyEqual.h"
#include "qorvcommon/sets/IndexRangeSet.h"

namespace qorvcommon
{

class DoubleValueRangeMapping : public corvid::RefCountable
{
public:
   using Table = corvid::Hashtable<IndexRangeSet, corvid::MessageRef>;

   DoubleValueRangeMapping() = default;
   ~DoubleValueRangeMapping() override { _table.Clear(); }

   const Table& GetTable() const { return _table; }
   Table& GetTable() { return _table; }

   /** Appends every value of the union of the keys; the queue is untouched when the union fails. */
   corvid::status_t UnpackRanges(corvid::Queue<corvid::int16>& values) const;
   /** Puts every value of every key with a pointer to that entry's message reference. */
   corvid::status_t UnpackRanges(corvid::Hashtable<corvid::int16, void*>& values) const;

   /** "DoubleValueRangeMapping: [" then "((ranges): message text)" per entry, then "]". */
   corvid::String ToString() const;
   /** Sum over the entries of the key's range words plus the message's checksum, wrapping. */
   corvid::uint32 CalculateChecksum() const;

   bool operator==(const DoubleValueRangeMapping& rhs) const
   {
      return AreRefValuedTablesDeeplyEqual(_table, rhs._table);
   }
   bool operator!=(const DoubleValueRangeMapping& rhs) const { return !(*this == rhs); }

private:
   Table _table;
};

} // namespace qorvcommon

#endif
