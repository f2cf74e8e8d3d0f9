// MixerParameterAddressesEntry: one entry of a mixer-parameter snapshot: an indexed block set of addresses and the
// value target applied to each of them, with its archive ("ae_t" enabled, "ae_d" disabled), texts, checksum, the
// database item its value names, and the renumbering of one kind of index.
#ifndef QORVCOMMON_CUES_MIXERPARAMETERADDRESSESENTRY_H
#define QORVCOMMON_CUES_MIXERPARAMETERADDRESSESENTRY_H

#include "qorvcommon/cues/MixerParameterValueTarget.h"
#include "qorvcommon/cues/SubcueData.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

namespace qorvcommon
{

/** Archive fields of an entry's value target: the enabled and the disabled form. */
inline constexpr const char* MIXER_ENTRY_FIELD_TARGET = "ae_t";
inline constexpr const char* MIXER_ENTRY_FIELD_DISABLED_TARGET = "ae_d";

class MixerParameterAddressesEntry : public corvid::RefCountable
{
public:
   MixerParameterAddressesEntry() = default;
   MixerParameterAddressesEntry(const IndexedBlockAddressSet& set, const MixerParameterValueTarget& target)
       : _set(set), _target(target)
   {
   }

   const IndexedBlockAddressSet& GetAddressSet() const { return _set; }
   IndexedBlockAddressSet& GetAddressSet() { return _set; }
   const MixerParameterValueTarget& GetValueTarget() const { return _target; }
   MixerParameterValueTarget& GetValueTarget() { return _target; }

   /** The set's archive (what code 'csi5', "cpas"), then the target as "ae_t" or "ae_d": the word
    *  operation << 24 | wait, the fade time and the flat value. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const;

   /** Reads the set (a message of another kind leaves it as it was) and the target (reset first; a missing or short
    *  target field leaves the reset target). Always B_NO_ERROR. */
   corvid::status_t SetFromArchive(const corvid::Message& archive);

   /** The set's checksum plus the target's. */
   corvid::uint32 CalculateChecksum() const;

   /** The set in display order with as many slots as its control point has tokens. */
   corvid::String GetSuggestedTitle() const;
   /** "<title> -> <target text>". */
   corvid::String ToString() const;
   void PrintToStream() const;
   /** The text command that would do what the entry does ("set ... = value waitTime=1.00s"). */
   corvid::String ToTextCommand(corvid::uint32 variant) const;

   /** Adds the id that a set-to-id entry (a cue, cue list, subcue, tessera or trajectory ID control point) names.
    *  B_OUT_OF_MEMORY when it cannot be added. */
   corvid::status_t GetReferences(SubcueReferences& table) const;

   /** Renumbers the index slot whose kind is indexType through remap (old index to new). B_DATA_NOT_FOUND when the
    *  set matches no subcue pattern or nothing changed. */
   corvid::status_t ChangeAddressIndicesOfType(const ControlPointAddress& indexType,
                                               const corvid::Hashtable<corvid::int16, corvid::int16>& remap);

private:
   IndexedBlockAddressSet _set;
   MixerParameterValueTarget _target;
};

using MixerParameterAddressesEntryRef = corvid::Ref<MixerParameterAddressesEntry>;

/** The number of tokens of the address's control point (0 when it is none). */
corvid::uint32 GetNumTokensForAddress(const ControlPointAddress& address);

/** The address-info flag word of the address's control point. */
corvid::uint32 GetFlagsForAddress(const ControlPointAddress& address);

} // namespace qorvcommon

#endif
