// ReelbankGainEnvelopeList: the gain envelopes of a multitrack deck track, in order, with their joint text form.
#ifndef QORVCOMMON_CUES_REELBANKGAINENVELOPELIST_H
#define QORVCOMMON_CUES_REELBANKGAINENVELOPELIST_H

#include "corvid/util/Queue.h"
#include "qorvcommon/cues/ReelbankGainEnvelope.h"

namespace qorvcommon
{

class ReelbankGainEnvelopeList : public corvid::RefCountable
{
public:
   ReelbankGainEnvelopeList() = default;
   ~ReelbankGainEnvelopeList() override = default;

   /** The envelopes in order. A slot is null only where memory ran out while the list was built. */
   const corvid::Queue<ReelbankGainEnvelopeRef>& GetEnvelopes() const { return _envelopes; }
   corvid::Queue<ReelbankGainEnvelopeRef>& GetEnvelopes() { return _envelopes; }

   /** The sum of the envelopes' checksums; 0 for an empty list. */
   corvid::uint32 CalculateChecksum() const;

   /** The envelopes' texts joined by ", ", or "0.0dB" when there is none. */
   corvid::String ToString(corvid::int32 timeFormat) const;

   /** A new list of copies of the envelopes (a null slot stays null); null (reported) when memory runs out. */
   corvid::Ref<ReelbankGainEnvelopeList> Clone() const;

   /** Replaces the envelopes with those of the text: one per bracketed group or per unbracketed item. Unless
    *  defaultType is 1, a list whose first envelope is the default one (or that is empty) gets defaultType as its
    *  first envelope's type. B_OUT_OF_MEMORY only; what was parsed stays. */
   corvid::status_t FromString(const corvid::String& text, corvid::int32 timeFormat, corvid::uint8 defaultType);

   /** One table per slot, each the slot's envelope in absolute track time (an empty table for a null slot). */
   corvid::status_t SaveToAbsolutePointsTables(corvid::Queue<corvid::Hashtable<corvid::int64, float>>& tables,
                                               const ReelbankDeckEntry& entry, corvid::int64 lengthHint) const;

   /** As many slots as tables, each envelope rebuilt from its table (new slots get default envelopes). */
   corvid::status_t SetFromAbsolutePointsTables(const corvid::Queue<corvid::Hashtable<corvid::int64, float>>& tables,
                                                const ReelbankDeckEntry& entry, corvid::int64 lengthHint);

private:
   corvid::Queue<ReelbankGainEnvelopeRef> _envelopes;
};

using ReelbankGainEnvelopeListRef = corvid::Ref<ReelbankGainEnvelopeList>;
using ConstReelbankGainEnvelopeListRef = corvid::ConstRef<ReelbankGainEnvelopeList>;

} // namespace qorvcommon

#endif
