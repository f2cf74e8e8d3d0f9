/*
 * Wakes the event loop when the receiver's next stream retry or the next poll is due, whichever
 * comes first.
 */
#include "qorvcommon/mcast/MeterStreamRetrySession.h"

namespace qorvcommon
{

uint64 MeterStreamRetrySession::GetPulseTime(const PulseArgs& args)
{
   uint64 ret = AbstractReflectSession::GetPulseTime(args);
   if (_receiver == nullptr) return ret;
   const uint64 retry = _receiver->GetNextStreamRetryTime();
   const uint64 poll = args.GetCallTime() + METER_STREAM_RETRY_POLL_INTERVAL;
   if (retry < ret) ret = retry;
   if (poll < ret) ret = poll;
   return ret;
}

void MeterStreamRetrySession::Pulse(const PulseArgs& args)
{
   AbstractReflectSession::Pulse(args);
   // Called at every pulse, including polls that come before a retry is due.
   if (_receiver) _receiver->RetryFailedStreams();
}

} // namespace qorvcommon
