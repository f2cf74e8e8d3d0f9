/*
 * Turns each typed callback into a fixed word followed by its values and hands the line to add(),
 * which appends it to one list in the order of the calls. Lines are looked up as whole texts, so a
 * change of wording, spacing or quotes here breaks the tests that expect the old line.
 */
#include "source/support/RecordingChannelSubscriber.h"

namespace
{
std::string num(float v)
{
   // JUCE picks the digits, so an expected line needs its form of the number: 0.5 gives "0.5",
   // where std::to_string would give "0.500000".
   return juce::String(v).toStdString();
}
} // namespace

void RecordingChannelSubscriber::tesseraPositionUpdated(const juce::Point<float>& p)
{
   add("position " + num(p.x) + " " + num(p.y));
}
void RecordingChannelSubscriber::tesseraNameUpdated(bool isA, const juce::String& name)
{
   add(std::string(isA ? "nameA '" : "nameB '") + name.toStdString() + "'");
}
void RecordingChannelSubscriber::tesseraIdUpdated(int a, int b)
{
   add("ids " + std::to_string(a) + " " + std::to_string(b));
}
void RecordingChannelSubscriber::tesseraCrossfadeUpdated(float v)
{
   add("crossfade " + num(v));
}
void RecordingChannelSubscriber::tesseraSpreadUpdated(float v)
{
   add("spread " + num(v));
}
void RecordingChannelSubscriber::tesseraRateUpdated(float v)
{
   add("rate " + num(v));
}
void RecordingChannelSubscriber::tesseraTrajectoryNameUpdated(const juce::String& name)
{
   add("trajectoryName '" + name.toStdString() + "'");
}
void RecordingChannelSubscriber::tesseraTrajectoryIdUpdated(int id)
{
   add("trajectoryId " + std::to_string(id));
}
void RecordingChannelSubscriber::tesseraTrajectoryStatusUpdated(const TrajectoryStatus& status)
{
   // The status is written as its integer value, so expected lines hold a number and not a name.
   add("status " + std::to_string(status.getIntegerValue()));
}
void RecordingChannelSubscriber::tesseraMixSnapshotUpdated(int id)
{
   add("mixSnapshot " + std::to_string(id));
}
void RecordingChannelSubscriber::tesseraChannelSnapshotUpdated(int id)
{
   add("channelSnapshot " + std::to_string(id));
}
void RecordingChannelSubscriber::tesseraSystemSnapshotUpdated(int id)
{
   add("systemSnapshot " + std::to_string(id));
}
void RecordingChannelSubscriber::tesseraSystemLevelUpdated(float v)
{
   add("level " + num(v));
}
void RecordingChannelSubscriber::tesseraChannelValuesUnknown()
{
   add("values unknown");
}
