/*
 * Copies a list of gain envelopes, sums its checksums and converts it to and from one table of
 * points per slot, with times counted from the track's start. The work on a single envelope is
 * left to that envelope; the code here pairs slot with table by index and deals with null slots.
 * Both table conversions first bring the target to the source's length, then fill it from the last
 * slot down, so a failure leaves the lower slots not yet converted.
 */
#include "qorvcommon/cues/ReelbankGainEnvelopeList.h"

#include "qorvcommon/cues/ReelbankDeckEntry.h"

using namespace corvid;

namespace qorvcommon
{

uint32 ReelbankGainEnvelopeList::CalculateChecksum() const
{
   uint32 sum = 0;
   // The addition wraps at 32 bits and ignores order, so the same envelopes in another order give
   // the same sum.
   for (const ReelbankGainEnvelopeRef& e : _envelopes)
      if (e()) sum += e()->CalculateChecksum();
   return sum;
}

Ref<ReelbankGainEnvelopeList> ReelbankGainEnvelopeList::Clone() const
{
   Ref<ReelbankGainEnvelopeList> copy(newnothrow ReelbankGainEnvelopeList);
   if (copy() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return copy;
   }
   if (copy()->_envelopes.EnsureSize(_envelopes.GetNumItems()).IsError()) return Ref<ReelbankGainEnvelopeList>();
   for (const ReelbankGainEnvelopeRef& e : _envelopes)
   {
      ReelbankGainEnvelopeRef c;
      if (e())
      {
         c = e()->Clone();
         // One failed copy drops the whole new list, so a caller never gets a partial one.
         if (c() == nullptr) return Ref<ReelbankGainEnvelopeList>();
      }
      if (copy()->_envelopes.AddTail(c).IsError()) return Ref<ReelbankGainEnvelopeList>();
   }
   return copy;
}

status_t ReelbankGainEnvelopeList::SaveToAbsolutePointsTables(Queue<Hashtable<int64, float>>& tables,
                                                              const ReelbankDeckEntry& entry, int64 lengthHint) const
{
   const uint32 n = _envelopes.GetNumItems();
   tables.TruncateToLength(n);
   while (tables.GetNumItems() < n)
      if (tables.AddTail(Hashtable<int64, float>()).IsError()) return B_OUT_OF_MEMORY;

   // j runs from n to 1 with j - 1 as the slot, because an unsigned index is never below 0.
   for (uint32 j = n; j > 0; j--)
   {
      const ReelbankGainEnvelopeRef& e = _envelopes[j - 1];
      if (e() == nullptr)
         tables[j - 1].Clear();
      else
      {
         const status_t ret = e()->SaveToAbsolutePointsTable(tables[j - 1], entry, lengthHint);
         if (ret.IsError()) return ret;
      }
   }
   return B_NO_ERROR;
}

status_t ReelbankGainEnvelopeList::SetFromAbsolutePointsTables(const Queue<Hashtable<int64, float>>& tables,
                                                               const ReelbankDeckEntry& entry, int64 lengthHint)
{
   const uint32 n = tables.GetNumItems();
   // Slots that remain keep their envelope objects, which are rewritten in place below, so whoever
   // shares such a reference sees the new points.
   _envelopes.TruncateToLength(n);
   while (_envelopes.GetNumItems() < n)
      if (_envelopes.AddTail(ReelbankGainEnvelopeRef()).IsError()) return B_OUT_OF_MEMORY;

   for (uint32 j = n; j > 0; j--)
   {
      ReelbankGainEnvelopeRef& e = _envelopes[j - 1];
      if (e() == nullptr)
      {
         e.SetRef(newnothrow ReelbankGainEnvelope);
         if (e() == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return B_OUT_OF_MEMORY;
         }
      }
      const status_t ret = e()->SetFromAbsolutePointsTable(tables[j - 1], entry, lengthHint);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
