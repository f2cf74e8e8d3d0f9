// AutoSelectState: the auto-select mappings that mixer-parameter and deck subcues carry: for a prefix of category
// tokens (Input, Input Mute ...), the channel indices whose Select control points the subcue selects on recall.
// With their archived fields ("a_n", "v"), text form, checksum and recall message.
#ifndef QORVCOMMON_CUES_AUTOSELECTSTATE_H
#define QORVCOMMON_CUES_AUTOSELECTSTATE_H

#include "corvid/message/Message.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/sets/IndexRangeSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"

namespace qorvcommon
{

/** What-code of the message that recalls auto-selects on a system. */
inline constexpr corvid::uint32 RECALL_AUTO_SELECTS_MESSAGE_CODE = 0x716E7443; // 'qntC'

/** The Select category token that the mappings name. */
inline constexpr corvid::int16 AUTO_SELECT_TOKEN_SELECT = static_cast<corvid::int16>(0x8027);

class AutoSelectState
{
public:
   /** Prefix address to the indices selected under it; a set without ranges is every index (the wildcard). */
   using AutoSelectTable = corvid::Hashtable<ControlPointAddress, corvid::Ref<IndexRangeSet>>;

   AutoSelectState() = default;
   AutoSelectState(const AutoSelectState& rhs) = default;
   /** Copies the table; the index sets are shared. */
   AutoSelectState& operator=(const AutoSelectState& rhs);
   virtual ~AutoSelectState() { _autoSelects.Clear(); }

   const AutoSelectTable& GetAutoSelects() const { return _autoSelects; }
   AutoSelectTable& GetAutoSelects() { return _autoSelects; }

   /** Replaces the table with the archived mappings; a bad "a_n" leaves it empty, an address without its "v"
    *  string is dropped. Always B_NO_ERROR. */
   corvid::status_t SetFromArchive(const corvid::Message& archive);

   /** Adds "a_n" (the keys in ascending order) and one "v" index text per key (the wildcard as ""); nothing for an
    *  empty table. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const;

   /** A 'qntC' message holding the mappings (deflated when asked, within CUE_ARCHIVE_LIMITS), or an empty message
    *  of what-code 0 for an empty table; null when memory runs out, and when the deflated message would be beyond
    *  what a reader of cue archives reads back (logged). */
   corvid::MessageRef GenerateRecallAutoSelectsMessage(bool compress) const;

   /** "Input 1-4,7; Output 2": the mappings in table order, wildcard ones left out. */
   corvid::String SaveAutoSelectsToString() const;

   /** Replaces the table with the mappings of such a text; pieces that name no prefix or no index are skipped. */
   void SetAutoSelectsFromString(const corvid::String& text);

   /** Key checksums plus range words, independent of order. */
   corvid::uint32 CalculateChecksum() const;

private:
   AutoSelectTable _autoSelects;
};

/** The Select control points the mappings name: one [prefix, Select, indices] block per mapping, in table order;
 *  null when memory runs out. */
corvid::Ref<MultiAddressSet>
GetAddressSetFromSingleMappings(const corvid::Hashtable<ControlPointAddress, IndexRangeSet>& mappings);
corvid::Ref<MultiAddressSet>
GetAddressSetFromSingleMappings(const corvid::Hashtable<ControlPointAddress, corvid::Ref<IndexRangeSet>>& mappings);

} // namespace qorvcommon

#endif
