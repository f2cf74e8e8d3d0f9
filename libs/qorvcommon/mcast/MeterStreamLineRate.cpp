/*
 * Limits how often lines about silent or revived meter streams are written, and counts those held
 * back. GetMeterStreamLineRate() finds or makes a sender's rate in a process-wide table under one
 * lock; each rate then guards its budget and counter with its own lock, so receivers on different
 * threads can share it.
 */
#include "qorvcommon/mcast/MeterStreamLineRate.h"

#include "corvid/util/Hashtable.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/SysLog.h"

namespace qorvcommon
{

MeterStreamLineRate::~MeterStreamLineRate()
{
   if (_leftOut > 0)
      LogTime(
          LOG_LEVEL_INFO,
          "UDPPacketReceiver:  %llu lines about meter streams going silent or alive left out and not yet reported\n",
          static_cast<unsigned long long>(_leftOut));
}

bool MeterStreamLineRate::TakeLine(uint64 now, uint64& retLeftOut)
{
   const MutexGuard mg(_lock);
   if (!_budget.TakeLine(now, PEER_LOG_BURST, PEER_LOG_LINES_PER_SECOND))
   {
      _leftOut++;
      return false;
   }
   // Handed over and reset under the same lock as the budget check, so two threads cannot both
   // report the same left-out lines.
   retLeftOut = _leftOut;
   _leftOut = 0;
   return true;
}

uint64 MeterStreamLineRate::GetNumLeftOut() const
{
   const MutexGuard mg(_lock);
   return _leftOut;
}

namespace
{

Mutex& GetRatesLock()
{
   static Mutex lock;
   return lock;
}

Hashtable<IPAddress, Ref<MeterStreamLineRate>>& GetRates()
{
   static Hashtable<IPAddress, Ref<MeterStreamLineRate>> rates;
   return rates;
}

} // namespace

Ref<MeterStreamLineRate> GetMeterStreamLineRate(const IPAddress& sender)
{
   Ref<MeterStreamLineRate> ret;
   Ref<MeterStreamLineRate> dropped; // released after the lock: its destructor may write a line
   {
      const MutexGuard mg(GetRatesLock());
      Hashtable<IPAddress, Ref<MeterStreamLineRate>>& rates = GetRates();
      ret = rates.GetWithDefault(sender);
      if (ret()) return ret;
      ret.SetRef(newnothrow MeterStreamLineRate);
      if (ret() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return ret;
      }
      if (rates.GetNumItems() >= MAX_METER_STREAM_LINE_SENDERS)
      {
         // A rate no receiver holds makes room, the one first kept first; when all are held, the new sender's rate
         // is its own.
         for (auto it = rates.GetIterator(); it.HasCurrent(); it++)
         {
            // The table itself holds one reference, so a count above 1 means a user elsewhere. At
            // exactly 1 nobody can gain a reference meanwhile, because new ones are handed out
            // under this lock.
            if (it.CurrentValue()()->GetRefCount() > 1) continue;
            dropped = it.CurrentValue();
            (void)rates.Remove(it.CurrentKey());
            break;
         }
      }
      // With 64 senders all held this is skipped, and the caller still gets a working rate, but
      // the next call for that sender makes another.
      if (rates.GetNumItems() < MAX_METER_STREAM_LINE_SENDERS) (void)rates.Put(sender, ret);
   }
   return ret;
}

} // namespace qorvcommon
