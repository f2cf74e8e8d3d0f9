// The sending half of TesseraSingleChannelSubscriber: setters with their gates and the snapshot-recall buffer.
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "tessera/TesseraChannelAddresses.h"
#include "tessera/TesseraSingleChannelSubscriber.h"
#include "util/PluginLog.h"

using namespace qorvcommon;
namespace Addr = TesseraChannelAddresses;

namespace
{

ControlPointValue makeFloat(float v)
{
   ControlPointValue value;
   value.SetValueFloat(v);
   return value;
}

ControlPointValue makeInt32(int v)
{
   ControlPointValue value;
   value.SetValueInt32(v);
   return value;
}

} // namespace

void TesseraSingleChannelSubscriber::sendControlPointValue(const ControlPointAddress& address,
                                                           const ControlPointValue& value,
                                                           IControlPointValueSubscriber* originator)
{
   // The gateway's answer is not looked at: the dummy gateway refuses, a gateway whose link is down keeps the
   // value for its other local subscribers.
   (void)GetMixerGateway()->SetControlPointValues(SingleAddressSet(address), SingleValueSet(value), originator,
                                                  MixerFlags());
}

// Needs a followed channel with at least one of the two ids known; 0 is a valid id and -1 means
// unknown. A position set while xyTouch is held is dropped, not queued, so nothing is sent for it
// once the touch ends.
void TesseraSingleChannelSubscriber::setTesseraPosition(float x, float y)
{
   if (!hasChannel() || (tesseraAId < 0 && tesseraBId < 0) || xyTouch.isActive()) return;
   ControlPointValue value;
   value.SetValuePoint(corvid::Point(x, y));
   sendControlPointValue(Addr::position(channelIndex), value, this);
}

// Stricter than the position: both ids must be known. With A at 4 and B at -1 nothing is sent
// here, while setTesseraPosition would still send.
void TesseraSingleChannelSubscriber::setTesseraCrossfade(float crossfade)
{
   if (!hasChannel() || tesseraAId < 0 || tesseraBId < 0 || crossfadeTouch.isActive()) return;
   sendControlPointValue(Addr::crossfade(channelIndex), makeFloat(crossfade), this);
}

// The value goes out unscaled, but ControlPointValueUpdated multiplies what it receives by 100:
// 0.25 on the wire is reported as 25.
void TesseraSingleChannelSubscriber::setTesseraSpread(float spread)
{
   if (!hasChannel() || spreadTouch.isActive()) return;
   sendControlPointValue(Addr::spread(channelIndex), makeFloat(spread), this);
}

void TesseraSingleChannelSubscriber::setTesseraRate(float rate)
{
   if (!hasChannel() || rateTouch.isActive()) return;
   sendControlPointValue(Addr::rate(channelIndex), makeFloat(rate), this);
}

void TesseraSingleChannelSubscriber::setTesseraTrajectoryStatus(TrajectoryStatus status)
{
   // Stored ahead of the channel check, so the status is remembered even when nothing is sent.
   trajectoryStatus = status;
   if (!hasChannel()) return;
   sendControlPointValue(Addr::trajectoryStatus(channelIndex), makeInt32(status.getIntegerValue()), this);
}

// The level belongs to the system, so no followed channel is needed.
void TesseraSingleChannelSubscriber::setTesseraSystemLevel(float level)
{
   sendControlPointValue(Addr::systemLevel(), makeFloat(level), this);
}

void TesseraSingleChannelSubscriber::setTesseraMixCueId(int cueId)
{
   sendOrBufferControlPointValueUpdate(Addr::cueListPlayerActiveCue(Addr::mixCueListPlayer), makeInt32(cueId), this);
}

void TesseraSingleChannelSubscriber::setTesseraChannelCueId(int cueId)
{
   sendOrBufferControlPointValueUpdate(Addr::cueListPlayerActiveCue(Addr::channelCueListPlayer), makeInt32(cueId),
                                       this);
}

void TesseraSingleChannelSubscriber::setTesseraSystemCueId(int cueId)
{
   sendOrBufferControlPointValueUpdate(Addr::cueListPlayerActiveCue(Addr::systemCueListPlayer), makeInt32(cueId), this);
}

// A recall takes one of three ways: sent at once while connected, dropped if this gateway's link
// has not been up yet, or held for sendBufferedUpdates if the link was up before and is down now.
void TesseraSingleChannelSubscriber::sendOrBufferControlPointValueUpdate(const ControlPointAddress& address,
                                                                         const ControlPointValue& value,
                                                                         IControlPointValueSubscriber* originator)
{
   if (GetMixerGateway()->IsConnected())
   {
      // The link may be seen here before MixerGatewayConnectionStateChanged reports it. Noting it
      // now makes a recall during a later drop be buffered instead of discarded.
      noteLinkUp();
      sendControlPointValue(address, value, originator);
      return;
   }
   if (liveLink.load() == 0)
   {
      // Once per host change of a snapshot parameter: an automation lane of them would be a line for each point.
      TESSERIX_LOG_RATED_INFO(logRate, "Snapshot recall of cue {} for {} not sent: not connected to a system yet",
                              value.GetValueInt32(), name.toStdString());
      return;
   }

   const std::int64_t now = monotonicMillis();
   // One entry is kept per address and originator, so the latest recall wins: cue 3 and then cue 7
   // for the same player leave only 7, with its lifetime counted from the second call.
   for (BufferedControlPointUpdate& entry : bufferedUpdates)
   {
      if (entry.address == address && entry.originator == originator)
      {
         entry.value = value;
         entry.timeMillis = now;
         return;
      }
   }
   bufferedUpdates.push_back({now, address, value, originator});
}

void TesseraSingleChannelSubscriber::sendBufferedUpdates()
{
   // Emptying the member before sending means a recall buffered during the loop lands in a fresh
   // list and cannot disturb the iteration. Entries too old to send are gone as well.
   const std::vector<BufferedControlPointUpdate> pending = std::exchange(bufferedUpdates, {});
   for (const BufferedControlPointUpdate& entry : pending)
   {
      // The age is taken anew for each entry, and one exactly at the limit is still sent.
      if (monotonicMillis() - entry.timeMillis <= bufferedUpdateLifetimeMillis)
         sendControlPointValue(entry.address, entry.value, entry.originator);
   }
}
