// For an address pattern with two dependent index slots: which secondary values go with which primary values.
#ifndef QORVCOMMON_SETS_DOUBLEMAPPING_H
#define QORVCOMMON_SETS_DOUBLEMAPPING_H

#include "qorvcommon/sets/IndexRangeSet.h"

namespace qorvcommon
{

/** Each entry maps a set of primary values to the set of secondary values valid with every one of them. The table
 *  keeps the order in which entries were first put. */
class DoubleMapping : public corvid::RefCountable
{
public:
   using Table = corvid::Hashtable<IndexRangeSet, IndexRangeSet>;

   DoubleMapping() = default;
   ~DoubleMapping() override { _table.Clear(); }

   /** The owner fills the table by putting entries; the wildcard expansion walks it directly. */
   const Table& GetTable() const { return _table; }
   Table& GetTable() { return _table; }

   /** The secondary set of the first entry whose key holds the value; null when none does. Valid until the
    *  mapping changes. */
   const IndexRangeSet* GetValuesFor(corvid::int16 value) const;
   /** Appends that secondary set's values and sorts the whole queue; B_NO_ERROR (queue unchanged) without a hit. */
   corvid::status_t GetValuesFor(corvid::int16 value, corvid::Queue<corvid::int16>& values) const;
   /** Every primary value with a pointer to its entry's secondary set; a later entry's pointer wins. */
   corvid::status_t UnpackPrimaryValues(corvid::Hashtable<corvid::int16, void*>& values) const;

   /** Keeps only the given primary values; the mapping is unchanged on failure. */
   corvid::status_t Intersect(const IndexRangeSet& primaries);
   /** Keeps the pairs that both mappings allow, regrouped and ordered by their secondary sets. */
   corvid::status_t Intersect(const DoubleMapping& other);

   /** Tidies every key and value (keys that become equal collapse, the later value winning). */
   void MergeRedundantRanges();

   /** Sum of the words of every range of every key and value, wrapping. */
   corvid::uint32 CalculateChecksum() const;
   /** "(keys)->(values)" per entry, one-based, separated by " ". */
   corvid::String ToString(bool wildcardAsStar) const;
   void PrintToStream() const;

private:
   Table _table;
};

} // namespace qorvcommon

#endif
