// Reads arbitrary bytes as the flat form of a trajectory playback time base, followed by moments and options
// that drive every time computation. Whatever reads writes back to the same bytes (flags cut to four bits),
// offsets stay within their bounds, and interning gives an object of an equal value.
#include <vector>

#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"

using namespace corvid;
using namespace qorvcommon;

static std::vector<uint8> Flat(const TrajectoryPlaybackTimeBase& t)
{
   std::vector<uint8> b(t.FlattenedSize());
   t.Flatten(b.data());
   return b;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const uint32 n = static_cast<uint32>(size);
   TrajectoryPlaybackTimeBase t;
   const std::vector<uint8> reset = Flat(t);
   if (t.Unflatten(data, n).IsError())
   {
      FUZZ_CHECK(n < TrajectoryPlaybackTimeBase::FLAT_SIZE);
      FUZZ_CHECK(Flat(t) == reset);
      return 0;
   }

   std::vector<uint8> expected(data, data + TrajectoryPlaybackTimeBase::FLAT_SIZE);
   expected[40] &= 0x0F;
   expected[41] = expected[42] = expected[43] = 0;
   const std::vector<uint8> flat = Flat(t);
   FUZZ_CHECK(flat == expected);
   TrajectoryPlaybackTimeBase again;
   FUZZ_CHECK(again.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   FUZZ_CHECK(Flat(again) == flat);
   FUZZ_CHECK(again.CalculateChecksum() == t.CalculateChecksum());
   (void)t.ToString();

   // Moments, a length and options from the bytes after the flat form (zero where the input ends).
   uint8 extra[34] = {0};
   if (n > TrajectoryPlaybackTimeBase::FLAT_SIZE)
   {
      const uint32 more = n - TrajectoryPlaybackTimeBase::FLAT_SIZE;
      memcpy(extra, data + TrajectoryPlaybackTimeBase::FLAT_SIZE, (more < sizeof(extra)) ? more : sizeof(extra));
   }
   const int64 now = LoadLittleEndian<int64>(extra);
   const uint64 length = LoadLittleEndian<uint64>(extra + 8);
   const float32 reps = LoadLittleEndian<float32>(extra + 16);
   const int64 later = LoadLittleEndian<int64>(extra + 20);
   TPTBStartFlags flags;
   flags.SetWord(0, extra[28]);

   const int64 offset = t.GetNanosecondOffsetAtTimeAux(now);
   if (t.IsMoving() && (t.GetDuration() > 0)) FUZZ_CHECK((offset >= 0) && (offset < t.GetDuration()));
   const int64 within = t.GetNanosecondOffsetAtTime(now, length);
   // A result below 0 is wrapped into 1..length; a reverse playback counts from the end.
   if ((length != 0) && (length <= static_cast<uint64>(INT64_MAX)) && (offset >= 0))
      FUZZ_CHECK((within >= 0) &&
                 ((t.GetRate() < 0.0f) ? (static_cast<uint64>(within) <= length) : (within == offset)));
   if ((length != 0) && (length <= static_cast<uint64>(INT64_MAX)) && (!(t.GetRate() < 0.0f)) && (offset < 0))
      FUZZ_CHECK((within >= 1) && (static_cast<uint64>(within) <= length));
   (void)t.GetIntroFadeNanosRemaining(static_cast<uint64>(now));
   (void)t.GetIntroWaitNanosRemaining(static_cast<uint64>(later));
   (void)t.ApplyLinearIntroFade(Point(1.0f, 2.0f), static_cast<uint64>(now));
   (void)TrajectoryPlaybackTimeBase::GetInfiniteDurationForTrajectoryLength(length);

   TrajectoryPlaybackTimeBase started = t;
   started.Start(now, reps, length, flags);
   const int64 after = started.GetNanosecondOffsetAtTimeAux(later);
   if (started.IsMoving() && (started.GetDuration() > 0)) FUZZ_CHECK((after >= 0) && (after < started.GetDuration()));
   (void)started.ToString();

   const ConstRef<TrajectoryPlaybackTimeBase> shared = GetTrajectoryPlaybackTimeBaseFromPool(t);
   FUZZ_CHECK(shared.IsValid());
   // An equal value may differ in the sign of a zero; a value with a NaN is never shared, so it is a copy.
   FUZZ_CHECK((*shared == t) || (Flat(*shared) == flat));
   return 0;
}
