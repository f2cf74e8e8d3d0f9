#include "tessera/TesseraSingleChannelSubscriber.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "util/PluginLog.h"
#include "util/StepGate.h"

#include "qorvcommon/sets/SingleAddressSet.h"
#include "tessera/TesseraChannelAddresses.h"

using namespace qorvcommon;
namespace Addr = TesseraChannelAddresses;
using TesseraTouch::Subject;

namespace
{

std::int64_t steadyMillis()
{
   return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
       .count();
}

void logIfFailed(corvid::status_t status, const char* callText)
{
   if (status.IsError()) TESSERIX_LOG_ERROR("{} returned error: {}", callText, status());
}

bool startsWith(const char* text, const char* prefix)
{
   return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The folders of the database whose records' names the channel shows (a path is in one when it begins with its
// name, "default/trajectories/7" too), and the field of a record's name.
constexpr const char* mapsFolder = "default/maps";
constexpr const char* trajectoriesFolder = "default/traj";
constexpr const char* recordNameField = "o_name";

} // namespace

TesseraSingleChannelSubscriber::TesseraSingleChannelSubscriber(ITesseraClient& c, juce::StringRef n)
    : client(c), name(n), monotonicMillis(steadyMillis),
      logRate([this] { return static_cast<std::uint64_t>(std::max<std::int64_t>(monotonicMillis(), 0)) * 1000u; })
{
   client.addListener(this); // a connection already made subscribes it (under the lock, below)
}

TesseraSingleChannelSubscriber::~TesseraSingleChannelSubscriber()
{
   const StepGate::Hold noStep = StepGate::holdSteps();
   client.removeListener(this);
   bufferedUpdates.clear();
   mixLevelTouch.reset();
   rateTouch.reset();
   spreadTouch.reset();
   crossfadeTouch.reset();
   xyTouch.reset();
   SetAutomationGateway(nullptr);
   SetMixerGateway(nullptr, false);
}

void TesseraSingleChannelSubscriber::setMonotonicClock(std::function<std::int64_t()> clock)
{
   monotonicMillis = clock ? std::move(clock) : steadyMillis;
}

bool TesseraSingleChannelSubscriber::isTesseraActive(TesseraAB which) const
{
   return (which == A ? tesseraAId : tesseraBId) >= 0;
}

// ---- subscriptions ----

void TesseraSingleChannelSubscriber::subscribeToChannel(int channel)
{
   const StepGate::Hold noStep = StepGate::holdSteps();
   const int previous = channelIndex;
   // Only channels whose touch flags have their own scratch indices are followed; anything else would wrap in the
   // 16-bit index token or alias another control's touch flag.
   if (channel < -1 || channel >= numChannels)
   {
      TESSERIX_LOG_ERROR("Index out-of-bounds ({})", channel);
      channelIndex = -1;
   }
   else
      channelIndex = static_cast<std::int16_t>(channel);
   const bool changed = channelIndex != previous;
   // What was shown of the channel followed so far is not this channel's: until this one reports its values they are
   // unknown.
   const bool forget = changed && channelValuesReported;
   if (channelIndex < 0)
      resetToNoChannelSelectedState(forget);
   else if (forget)
      forgetChannelValues();
   // A host change made for the channel followed so far, and not yet acted on, is not this channel's either.
   if (changed && liveLink.load() != 0) numberNewLiveLink();
   // Touches held for the channel followed so far would block this channel's sends, and their flags are no longer
   // watched, so no release would ever come for them.
   if (changed) releaseChannelTouches();

   IControlPointValueUpdateGateway* gateway = GetMixerGatewayPointer();
   if (gateway == nullptr) return;

   if (hasMixerSubscriptions)
      logIfFailed(gateway->RemoveAllMixerSubscriptions(this), "mixerGateway->RemoveAllMixerSubscriptions(this)");
   hasMixerSubscriptions = true;

   constexpr const char* rowCall = "mixerGateway->AddMixerSubscription(qorvcommon::SingleAddressSet(addr), this)";
   constexpr const char* touchCall =
       "mixerGateway->AddMixerSubscription(qorvcommon::SingleAddressSet(addrBegin), this)";

   addMixerSubscription(*gateway, Addr::cueListPlayerActiveCue(Addr::mixCueListPlayer), rowCall);
   addMixerSubscription(*gateway, Addr::cueListPlayerActiveCue(Addr::channelCueListPlayer), rowCall);
   addMixerSubscription(*gateway, Addr::cueListPlayerActiveCue(Addr::systemCueListPlayer), rowCall);
   addMixerSubscription(*gateway, Addr::systemLevel(), rowCall);

   if (hasChannel())
   {
      const int ch = channelIndex;
      for (const ControlPointAddress& address :
           {Addr::position(ch), Addr::tesseraIdA(ch), Addr::tesseraIdB(ch), Addr::crossfade(ch), Addr::spread(ch),
            Addr::rate(ch), Addr::trajectoryId(ch), Addr::trajectoryStatus(ch)})
         addMixerSubscription(*gateway, address, rowCall);
      for (Subject subject : {Subject::XY, Subject::CROSSFADE, Subject::SPREAD, Subject::RATE})
         addMixerSubscription(*gateway, Addr::touchFlag(subject, ch), touchCall);
   }
   // The mix level's touch is the system's, like its level: watched whatever channel is followed, so that a touch
   // held across a change of channel (or with none) is still released.
   addMixerSubscription(*gateway, Addr::touchFlag(Subject::MIXLEVEL, 0), touchCall);
}

void TesseraSingleChannelSubscriber::addMixerSubscription(IControlPointValueUpdateGateway& gateway,
                                                          const ControlPointAddress& address, const char* callText)
{
   logIfFailed(gateway.AddMixerSubscription(SingleAddressSet(address), this), callText);
}

void TesseraSingleChannelSubscriber::reportMapsAndTrajectoryUnknown()
{
   tesseraAId = -1;
   tesseraBId = -1;
   tesseraIdUpdated(tesseraAId, tesseraBId);
   tesseraNameUpdated(true, {});
   tesseraNameUpdated(false, {});

   trajectoryId = -1;
   tesseraTrajectoryIdUpdated(trajectoryId);
   tesseraTrajectoryNameUpdated({});

   trajectoryStatus = TrajectoryStatus(-1);
   tesseraTrajectoryStatusUpdated(trajectoryStatus);
}

void TesseraSingleChannelSubscriber::forgetChannelValues()
{
   reportMapsAndTrajectoryUnknown();
   channelValuesReported = false;
   tesseraChannelValuesUnknown();
}

void TesseraSingleChannelSubscriber::resetToNoChannelSelectedState(bool valuesUnknown)
{
   reportMapsAndTrajectoryUnknown();
   if (valuesUnknown)
   {
      channelValuesReported = false;
      tesseraChannelValuesUnknown();
   }

   tesseraSpreadUpdated(0.0f);
   tesseraRateUpdated(0.0f);

   releaseChannelTouches();
}

void TesseraSingleChannelSubscriber::releaseChannelTouches()
{
   xyTouch.reset();
   crossfadeTouch.reset();
   spreadTouch.reset();
   rateTouch.reset();
}

void TesseraSingleChannelSubscriber::coreConnectionModuleCreated(ITesseraConnectionModule& module)
{
   const StepGate::Hold noStep = StepGate::holdSteps();
   SetAutomationGateway(module.GetAutomationGateway());

   IControlPointValueUpdateGateway* mixerGateway = module.GetMixerGateway();
   if (mixerGateway != GetMixerGatewayPointer())
   {
      // Recalls made for another connection (or for none) must not reach this one, and what the other one reported
      // (the channel's values, its records' names) is not this one's.
      bufferedUpdates.clear();
      hasMixerSubscriptions = false;
      liveLink.store(0);
      SetMixerGateway(mixerGateway, false);
      mapNames.clear();
      trajectoryNames.clear();
      if (channelValuesReported) forgetChannelValues();
   }
   if (mixerGateway != nullptr && mixerGateway->IsConnected()) noteLinkUp();

   if (hasChannel()) subscribeToChannel(channelIndex);

   IAutomationUpdateGateway* automationGateway = GetAutomationGateway();
   logIfFailed(automationGateway->AddAutomationSubscription("default/maps/*", {}, this, false),
               "automationGateway->AddAutomationSubscription(\"default/maps/*\", nullptr, this, false)");
   logIfFailed(automationGateway->AddAutomationSubscription("default/traj/*", {}, this, false),
               "automationGateway->AddAutomationSubscription(\"default/traj/*\", nullptr, this, false)");
}

// ---- decoding ----

void TesseraSingleChannelSubscriber::ControlPointValueUpdated(const ControlPointAddress& address,
                                                              const ControlPointValue& value)
{
   const ValueType type = value.GetValueType();
   const auto int32OrUnknown = [&] { return type == VALUE_TYPE_INT32 ? value.GetValueInt32() : -1; };

   if (address.CategoryMatches(Addr::position(0)))
   {
      channelValuesReported = true;
      if (type == VALUE_TYPE_POINT)
      {
         const corvid::Point& p = value.GetValuePoint();
         tesseraPositionUpdated(juce::Point<float>(p.x(), p.y()));
      }
   }
   else if (address.CategoryMatches(Addr::tesseraIdA(0)))
   {
      channelValuesReported = true;
      tesseraAId = int32OrUnknown();
      tesseraIdUpdated(tesseraAId, tesseraBId);
      tesseraNameUpdated(true, followedName(mapNames, mapsFolder, tesseraAId));
   }
   else if (address.CategoryMatches(Addr::tesseraIdB(0)))
   {
      channelValuesReported = true;
      tesseraBId = int32OrUnknown();
      tesseraIdUpdated(tesseraAId, tesseraBId);
      tesseraNameUpdated(false, followedName(mapNames, mapsFolder, tesseraBId));
   }
   else if (address.CategoryMatches(Addr::crossfade(0)))
   {
      channelValuesReported = true;
      if (type == VALUE_TYPE_FLOAT) tesseraCrossfadeUpdated(value.GetValueFloat());
   }
   else if (address.CategoryMatches(Addr::spread(0)))
   {
      channelValuesReported = true;
      if (type == VALUE_TYPE_FLOAT) tesseraSpreadUpdated(value.GetValueFloat() * 100.0f);
   }
   else if (address.CategoryMatches(Addr::rate(0)))
   {
      channelValuesReported = true;
      if (type == VALUE_TYPE_FLOAT) tesseraRateUpdated(value.GetValueFloat());
   }
   else if (address.CategoryMatches(Addr::trajectoryId(0)))
   {
      channelValuesReported = true;
      trajectoryId = int32OrUnknown();
      tesseraTrajectoryIdUpdated(trajectoryId);
      tesseraTrajectoryNameUpdated(followedName(trajectoryNames, trajectoriesFolder, trajectoryId));
   }
   else if (address.CategoryMatches(Addr::trajectoryStatus(0)))
   {
      channelValuesReported = true;
      if (type == VALUE_TYPE_INT32)
      {
         trajectoryStatus = TrajectoryStatus(value.GetValueInt32());
         tesseraTrajectoryStatusUpdated(trajectoryStatus);
      }
   }
   else if (address.CategoryMatches(Addr::touchFlag(Subject::XY, 0)))
   {
      // An empty value means the link dropped: whoever held the touch can no longer release it.
      if (type == VALUE_TYPE_BOOL)
         touchFlagUpdated(address, value.GetValueBool());
      else if (type == VALUE_TYPE_UNSET)
         touchFlagUpdated(address, false);
   }
   else if (address.CategoryMatches(Addr::cueListPlayerActiveCue(0)))
   {
      if (type != VALUE_TYPE_INT32) return;
      const int player = address.GetNthIndexValue(0, 0);
      const int cueId = value.GetValueInt32();
      if (player == Addr::systemCueListPlayer)
         tesseraSystemSnapshotUpdated(cueId);
      else if (player == Addr::channelCueListPlayer)
         tesseraChannelSnapshotUpdated(cueId);
      else if (player == Addr::mixCueListPlayer)
         tesseraMixSnapshotUpdated(cueId);
      else
         TESSERIX_LOG_RATED_WARN(logRate, "Unknown cuelistplayer id ({})", player);
   }
   else if (address.CategoryMatches(Addr::systemLevel()))
   {
      if (type == VALUE_TYPE_FLOAT) tesseraSystemLevelUpdated(value.GetValueFloat());
   }
}

juce::String TesseraSingleChannelSubscriber::followedName(const HeldNames& names, const char* folder, int id)
{
   if (id < 0) return {};
   if (const juce::String* held = names.find(id)) return *held;
   // Not held: never sent yet, or left out while the bound was reached. Asked for again, its record comes back as an
   // entry like any other and is held, followed as it is. A link that is down sends every record once it is up.
   IAutomationUpdateGateway* gateway = GetAutomationGateway();
   if (gateway->IsConnected())
   {
      const corvid::status_t status = gateway->RequestAutomationNodeValues(
          corvid::String(folder) + "/" + corvid::String(std::to_string(id).c_str()), {});
      if (status.IsError())
         TESSERIX_LOG_RATED_ERROR(logRate, "{} returned error: {}",
                                  "automationGateway->RequestAutomationNodeValues(path, nullptr)", status());
   }
   return {};
}

void TesseraSingleChannelSubscriber::AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& entry)
{
   const char* text = path.Cstr();
   if (path.Length() < 12) return;
   const bool isMap = startsWith(text, mapsFolder);
   const bool isTrajectory = startsWith(text, trajectoriesFolder);
   if (!isMap && !isTrajectory) return;

   int id = -1;
   if (!ITesseraClient::getIntValueFromPath(text, id))
   {
      TESSERIX_LOG_RATED_ERROR(logRate, "Failed to parse tessera ID from path");
      return;
   }
   if (id < 0)
   {
      TESSERIX_LOG_RATED_ERROR(logRate, "Invalid tessera ID from path");
      return;
   }
   if (entry() == nullptr) return; // a removed record: its name stays

   // Only the record's name is kept (its comment, authors and the rest are not shown), cut to what can be shown.
   const char* recordName = "";
   if (entry()->FindString(recordNameField, 0, recordName).IsError()) recordName = "";
   HeldNames& names = isMap ? mapNames : trajectoryNames;
   const bool held =
       isMap ? names.put(id, recordName, {tesseraAId, tesseraBId}) : names.put(id, recordName, {trajectoryId});
   if (!held)
   {
      if (names.getNumLeftOut() == 1)
         TESSERIX_LOG_INFO("{} keeps the names of {} {} at most: the name of another is asked of the system when "
                           "the channel follows it",
                           name.toStdString(), HeldNames::maxNames, isMap ? "maps" : "trajectories");
      return;
   }
   const juce::String& shown = *names.find(id);

   if (isMap)
   {
      if (id == tesseraAId)
         tesseraNameUpdated(true, shown);
      else if (id == tesseraBId)
         tesseraNameUpdated(false, shown);
   }
   else if (id == trajectoryId)
   {
      tesseraTrajectoryNameUpdated(shown);
   }
}

void TesseraSingleChannelSubscriber::MixerGatewayConnectionStateChanged()
{
   const bool connected = GetMixerGateway()->IsConnected();
   // A system that takes the link and drops it again makes these lines as often as the connection tries again.
   TESSERIX_LOG_RATED_INFO(logRate, "MixerGateway for {} {}", name.toStdString(),
                           connected ? "connected" : "disconnected");
   if (!connected) return;
   noteLinkUp();
   sendBufferedUpdates();
}

void TesseraSingleChannelSubscriber::noteLinkUp()
{
   if (liveLink.load() == 0) numberNewLiveLink();
}

void TesseraSingleChannelSubscriber::numberNewLiveLink()
{
   if (++liveLinks == 0) ++liveLinks; // 0 stands for none
   liveLink.store(liveLinks);
}

void TesseraSingleChannelSubscriber::AutomationGatewayConnectionStateChanged()
{
   TESSERIX_LOG_RATED_INFO(logRate, "AutomationGateway for {} {}", name.toStdString(),
                           GetAutomationGateway()->IsConnected() ? "connected" : "disconnected");
}

// ---- touches ----

void TesseraSingleChannelSubscriber::touchFlagUpdated(const ControlPointAddress& address, bool touched)
{
   const TesseraTouch::ScratchIndex scratch(address.GetNthIndexValue(0, 0));
   const Subject subject = scratch.getSubject();

   Subscription* handle = nullptr;
   switch (subject)
   {
   case Subject::XY:
      handle = &xyTouch;
      break;
   case Subject::CROSSFADE:
      handle = &crossfadeTouch;
      break;
   case Subject::SPREAD:
      handle = &spreadTouch;
      break;
   case Subject::RATE:
      handle = &rateTouch;
      break;
   case Subject::MIXLEVEL:
      handle = &mixLevelTouch;
      break;
   default:
      TESSERIX_LOG_RATED_WARN(logRate, "Invalid touch subject: {}", TesseraTouch::getSubjectName(subject));
      return;
   }

   if (!touched)
   {
      handle->reset();
      return;
   }

   // A channel's touch belongs to the followed channel; without one only the system-wide mix level is held.
   if (subject != Subject::MIXLEVEL && !hasChannel()) return;
   switch (subject)
   {
   case Subject::XY:
      *handle = client.touchChannelXY(channelIndex);
      break;
   case Subject::CROSSFADE:
      *handle = client.touchChannelCrossfade(channelIndex);
      break;
   case Subject::SPREAD:
      *handle = client.touchChannelSpread(channelIndex);
      break;
   case Subject::RATE:
      *handle = client.touchChannelRate(channelIndex);
      break;
   default:
      *handle = client.touchMixLevel();
      break;
   }
}
