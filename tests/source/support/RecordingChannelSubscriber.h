// A single-channel subscriber for tests that writes every typed callback as one line of text.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tessera/TesseraSingleChannelSubscriber.h"

// The overrides all write through add() into one list, so lines of different kinds keep the order
// of their callbacks, and a repeated callback leaves a repeated line. hasEvent() finds an exact,
// whole line at any place; it tells nothing of order or number, for which a test reads the list
// itself.
class RecordingChannelSubscriber : public TesseraSingleChannelSubscriber
{
public:
   using TesseraSingleChannelSubscriber::TesseraSingleChannelSubscriber;

   void tesseraPositionUpdated(const juce::Point<float>& p) override;
   void tesseraNameUpdated(bool isA, const juce::String& name) override;
   void tesseraIdUpdated(int a, int b) override;
   void tesseraCrossfadeUpdated(float v) override;
   void tesseraSpreadUpdated(float v) override;
   void tesseraRateUpdated(float v) override;
   void tesseraTrajectoryNameUpdated(const juce::String& name) override;
   void tesseraTrajectoryIdUpdated(int id) override;
   void tesseraTrajectoryStatusUpdated(const TrajectoryStatus& status) override;
   void tesseraMixSnapshotUpdated(int id) override;
   void tesseraChannelSnapshotUpdated(int id) override;
   void tesseraSystemSnapshotUpdated(int id) override;
   void tesseraSystemLevelUpdated(float v) override;
   void tesseraChannelValuesUnknown() override;

   /** Whether the line was recorded at any time. */
   bool hasEvent(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

   // Has no lock, so callbacks and reads belong on one thread or need ordering by the test.
   std::vector<std::string> events;

private:
   void add(const std::string& line) { events.push_back(line); }
};
