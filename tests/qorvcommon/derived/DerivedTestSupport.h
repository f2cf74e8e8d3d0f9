// Helpers for the derived records' tests: a connected hub over an upstream recorder with a scripted local clock,
// a subscriber that keeps every value it hears, a system clock driven through [System, LowLevel, TimeBase], and
// short ways to write addresses and values.
#ifndef TESTS_QORVCOMMON_DERIVED_DERIVEDTESTSUPPORT_H
#define TESTS_QORVCOMMON_DERIVED_DERIVEDTESTSUPPORT_H

#include <map>
#include <string>
#include <vector>

#include "../watchers/TrajectoryTestNodes.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "support/HubTestSupport.h"
#include "support/RecordingAutomationGateway.h"

namespace derived_test
{

using namespace hub_test;

inline ControlPointAddress Parse(const char* text)
{
   ControlPointAddress a;
   EXPECT_TRUE(a.FromString(text).IsOK()) << text;
   return a;
}

inline ControlPointValue I64(int64 v)
{
   return MakeInt64Value(v);
}

inline ControlPointValue Pt(float x, float y)
{
   ControlPointValue ret;
   ret.SetValuePoint(Point(x, y));
   return ret;
}

inline ControlPointValue Bool(bool b)
{
   return MakeBoolValue(b);
}

inline ControlPointValue Text(const char* s)
{
   return MakeStringValue(s);
}

/** A value list of (system time, value) items: a fade. */
inline ControlPointValue Fade(std::initializer_list<std::pair<int64, ControlPointValue>> items)
{
   Ref<ListValueSet> list(newnothrow ListValueSet);
   for (const auto& i : items)
   {
      ControlPointValue v = i.second;
      v.SetTimeStamp(i.first);
      (void)list()->GetValues().AddTail(v);
   }
   ControlPointValue ret;
   ret.SetValueVList(list);
   return ret;
}

/** A value holding the time base. */
inline ControlPointValue TB(const TrajectoryPlaybackTimeBase& tb)
{
   ControlPointValue ret;
   ret.SetValueTPTB(GetTrajectoryPlaybackTimeBaseFromPool(tb));
   return ret;
}

/** A playback along trajectory tid moving since system time start, for duration ns (INT64_MAX: unbounded). */
inline TrajectoryPlaybackTimeBase Playing(int64 start, int64 duration, int32 tid = 1)
{
   TrajectoryPlaybackTimeBase tb;
   tb.SetOnTrajectory(true);
   tb.SetMoving(true);
   tb.SetIdx(start);
   tb.SetDuration(duration);
   tb.SetChangeTime(start);
   tb.SetTrajectoryID(tid);
   return tb;
}

/** Keeps every value it hears, in order. */
class ValueLog : public IControlPointValueSubscriber
{
public:
   std::vector<std::pair<ControlPointAddress, ControlPointValue>> heard;

   void ControlPointValueUpdated(const ControlPointAddress& a, const ControlPointValue& v) override
   {
      heard.emplace_back(a, v);
   }
   /** The values heard for the address. */
   std::vector<ControlPointValue> For(const ControlPointAddress& a) const
   {
      std::vector<ControlPointValue> ret;
      for (const auto& h : heard)
         if (h.first == a) ret.push_back(h.second);
      return ret;
   }
   /** The last value heard for the address (unset when none). */
   ControlPointValue Last(const ControlPointAddress& a) const
   {
      const std::vector<ControlPointValue> v = For(a);
      return v.empty() ? ControlPointValue() : v.back();
   }
};

/** A connected hub; the test subscribes through a ValueLog and feeds values as the system would. */
class DerivedFixture : public ::testing::Test
{
protected:
   void SetUp() override
   {
      hub()->GatewayConnected();
      up()->calls.clear();
      log.SetMixerGateway(hub(), false);
   }
   void TearDown() override
   {
      log.SetMixerGateway(nullptr, false);
      hub()->GatewayShutdown();
   }

   void Subscribe(const ControlPointAddress& a)
   {
      ASSERT_TRUE(hub()->AddMixerSubscription(SingleAddressSet(a), &log).IsOK());
   }
   void Unsubscribe(const ControlPointAddress& a) { (void)hub()->RemoveMixerSubscription(SingleAddressSet(a), &log); }

   /** One received batch holding the pairs, as the network gateway delivers it. */
   void Receive(std::initializer_list<std::pair<ControlPointAddress, ControlPointValue>> pairs)
   {
      hub()->BeginGatewayMessageReceivedBatch();
      for (const auto& p : pairs) hub()->ControlPointsUpdated(SingleAddressSet(p.first), SingleValueSet(p.second));
      hub()->EndGatewayMessageReceivedBatch();
   }
   void Receive(const ControlPointAddress& a, const ControlPointValue& v) { Receive({{a, v}}); }

   /** A local set of one value, as a client makes it. */
   status_t Set(const ControlPointAddress& a, const ControlPointValue& v)
   {
      return hub()->SetControlPointValues(SingleAddressSet(a), SingleValueSet(v), &log, MixerFlags());
   }

   /** Moves the system clock to ns (a multiple of 1000): the local clock advances by as much and the system sends
    *  a raw clock reading, so [System, TimeBase] (once subscribed) publishes exactly ns. */
   void ClockTo(int64 ns)
   {
      hub()->now = localBase + static_cast<uint64>(ns / 1000);
      Receive(ControlPointAddress(tok::System, tok::LowLevel, tok::TimeBase), I64(ns));
   }

   /** The values the hub sent upstream with SetControlPointValues, per address. */
   std::vector<std::pair<ControlPointAddress, ControlPointValue>> SentSets() const
   {
      std::vector<std::pair<ControlPointAddress, ControlPointValue>> ret;
      for (const auto& c : up()->Named("SetControlPointValues"))
         for (size_t i = 0; (i < c.addresses.size()) && (i < c.values.size()); i++)
            ret.emplace_back(c.addresses[i], c.values[i]);
      return ret;
   }

   Ref<UpstreamRecorder> up{newnothrow UpstreamRecorder};
   Ref<qorvcommon_test::RecordingAutomationGateway> automation{newnothrow qorvcommon_test::RecordingAutomationGateway};
   Ref<TestHub> hub{newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(up), automation())};
   /** Gives the hub's shared watcher of trajectory id the nodes (ids 1, 2... in that order) and ends the batch, as
    *  the automation gateway would; the watcher must exist (a record holds it). */
   void LoadTrajectory(uint32 id, const std::vector<trajectory_test::NodeSetup>& nodes)
   {
      const Ref<SharedWatcher>* w = hub()->GetTrajectoryWatchers().Get(id);
      ASSERT_NE(w, nullptr) << "no record holds trajectory " << id;
      auto* watcher = dynamic_cast<RefCountableTrajectoryWatcher*>((*w)());
      ASSERT_NE(watcher, nullptr);
      trajectory_test::Load(*watcher, nodes);
      watcher->AutomationUpdateBatchEnding();
   }

   ValueLog log;
   uint64 localBase = 1000000000; // the hub's local clock at system time 0 (µs)
};

} // namespace derived_test

#endif
