// The state of a channel's trajectory playback: 0 stopped, 1 paused, 2 playing; anything else is unknown.
#pragma once

// Wraps the playback state as an integer compared by value; the constructor stores any number
// unchanged, so isValid() tells a known state from the rest.
class TrajectoryStatus
{
public:
   constexpr explicit TrajectoryStatus(int v = -1) : value(v) {}

   static constexpr TrajectoryStatus stopped() { return TrajectoryStatus(0); }
   static constexpr TrajectoryStatus paused() { return TrajectoryStatus(1); }
   static constexpr TrajectoryStatus playing() { return TrajectoryStatus(2); }

   constexpr bool isStopped() const { return value == 0; }
   constexpr bool isPaused() const { return value == 1; }
   constexpr bool isPlaying() const { return value == 2; }
   // The cast turns a negative value into a huge unsigned one (-1 becomes the maximum), so one
   // comparison rejects both ends.
   constexpr bool isValid() const { return static_cast<unsigned>(value) < 3u; }
   constexpr int getIntegerValue() const { return value; }

   constexpr bool operator==(const TrajectoryStatus&) const = default;

private:
   int value;
};
