/*
 * Turns clock times into offsets along a trajectory, and blends in an optional intro fade from
 * another point. _idx has two meanings: the offset itself while stopped, and while moving the
 * clock time at which offset 0 was or would have been played. Start converts from one to the
 * other, and GetNanosecondOffsetAtTimeAux converts back, applying rate, position wait and
 * duration. The intro methods work from their own start and end times, with the level in _odB
 * choosing which kind of intro applies.
 */
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "corvid/support/ByteOrder.h"
#include "qorvcommon/util/FormattedText.h"

namespace qorvcommon
{

using namespace corvid;

// Marks an intro point that was not set; ApplyLinearIntroFade then returns its input unchanged.
static const Point INVALID_TESSERA_POSITION(FLT_MAX, FLT_MAX);

// Times come from the network and may lie anywhere in 64 bits: differences are held at the 64-bit limits instead
// of overflowing, and a double that does not fit (or is not a number) is held at the nearest limit (0 for NaN).
static int64 SaturatedSub(int64 a, int64 b)
{
   int64 r;
   // Subtraction can only overflow upwards when b is negative, so the sign of b alone picks the
   // limit.
   if (__builtin_sub_overflow(a, b, &r)) return (b < 0) ? INT64_MAX : INT64_MIN;
   return r;
}

static int64 SaturatedAdd(int64 a, int64 b)
{
   int64 r;
   if (__builtin_add_overflow(a, b, &r)) return (b < 0) ? INT64_MIN : INT64_MAX;
   return r;
}

static int64 TruncateToInt64(double d)
{
   if (std::isnan(d)) return 0;
   // As a double this constant rounds up to 2^63, which int64 cannot hold, so equality has to be
   // caught as well; casting an out-of-range double is undefined.
   if (d >= 9223372036854775807.0) return INT64_MAX;
   if (d <= -9223372036854775808.0) return INT64_MIN;
   return static_cast<int64>(d);
}

void TrajectoryPlaybackTimeBase::Reset()
{
   _idx = INT64_MAX;
   _dur = INT64_MAX;
   _cTime = INT64_MAX;
   _rate = 1.0f;
   _absRate = 1.0f;
   _pt = Point(0.0f, 0.0f);
   _tid = -1;
   _flags = 0;
   _odB = -1000.0f;
   // INT64_MAX as the end time is what HasIntroInterval takes for "no intro".
   _introStartTime = INT64_MAX;
   _introEndTime = INT64_MAX;
   _introPoint = INVALID_TESSERA_POSITION;
   _posWaitEndTime = 0;
}

void TrajectoryPlaybackTimeBase::SetRate(float32 rate)
{
   // Both fields must change together, since the offset arithmetic uses _absRate and only the
   // direction comes from _rate.
   _rate = rate;
   _absRate = (rate < 0.0f) ? -rate : rate;
}

int64 TrajectoryPlaybackTimeBase::GetNanosecondOffsetAtTimeAux(int64 now) const
{
   if (!IsMoving()) return _idx;
   // Until _posWaitEndTime the later of the two times stays fixed, so the offset stands still.
   // With _idx=1000, now=1600 and rate 2, the elapsed 600 becomes offset 1200.
   int64 e = SaturatedSub((now > _posWaitEndTime) ? now : _posWaitEndTime, _idx);
   if (_absRate != 1.0f) e = TruncateToInt64(static_cast<double>(_absRate) * static_cast<double>(e));
   if (e < 0) return 0;
   // A finished playback rests on the last nanosecond inside its duration: a duration of 1000
   // gives 999, which still belongs to the final pass.
   if (e >= _dur) return SaturatedSub(_dur, 1);
   return e;
}

int64 TrajectoryPlaybackTimeBase::GetNanosecondOffsetAtTime(int64 now, uint64 trajectoryLength) const
{
   const int64 c = GetNanosecondOffsetAtTimeAux(now);
   // Backward playback counts down from the end: length 1000 and progress 300 give 700. Forward
   // offsets are not reduced to one pass, so they may exceed the length.
   int64 o = (_rate < 0.0f) ? SaturatedSub(static_cast<int64>(trajectoryLength), c) : c;
   if ((trajectoryLength != 0) && (o < 0))
   {
      // Lifts a negative offset by whole passes: progress 2300 over length 1000 gives -1300, so 2
      // passes are added and 700 results. Negating as unsigned is defined even for INT64_MIN.
      const uint64 magnitude = 0 - static_cast<uint64>(o);
      const uint64 passes = magnitude / trajectoryLength + 1;
      o = static_cast<int64>(static_cast<uint64>(o) + trajectoryLength * passes);
   }
   return o;
}

void TrajectoryPlaybackTimeBase::SetDurationFromRepCount(float32 repetitions, int64 trajectoryLength)
{
   // INT64_MAX stands for endless. One repetition is copied exactly, because a double cannot hold
   // every length above 2^53.
   if ((std::isnan(repetitions)) || (repetitions < 0.0f))
      _dur = INT64_MAX;
   else if (repetitions == 1.0f)
      _dur = trajectoryLength;
   else
      _dur = TruncateToInt64(static_cast<double>(repetitions) * static_cast<double>(trajectoryLength));
}

uint64 TrajectoryPlaybackTimeBase::GetInfiniteDurationForTrajectoryLength(uint64 trajectoryLength)
{
   const uint64 k = 0x7FFFFFFFFFFull;
   // The largest whole number of passes within k, so an endless playback would end on a pass
   // boundary. A length of 1000 gives 8796093022000; a length above k gives 0.
   return (trajectoryLength == 0) ? k : (k - (k % trajectoryLength));
}

void TrajectoryPlaybackTimeBase::Start(int64 now, float32 repetitions, uint64 trajectoryLength,
                                       const TPTBStartFlags& startFlags)
{
   // Taken before _idx and the moving flag change, as it depends on both.
   const int64 cur = GetNanosecondOffsetAtTimeAux(now);
   int64 s = IsMoving() ? 0 : _idx; // a running playback restarts, a stopped one resumes
   // Reset leaves _idx and _dur both at INT64_MAX, so a stopped playback in that state counts as
   // finished too.
   if (startFlags.IsBitSet(TPTB_START_FLAG_REWIND_IF_FINISHED) && (s >= _dur)) s = 0;

   // A zero rate cannot be divided by below. It starts nothing: a running playback is stopped with
   // cur as its stored offset, and the duration is kept.
   if (_absRate == 0.0f)
   {
      if (IsMoving())
      {
         _idx = cur;
         SetMoving(false);
      }
      return;
   }

   SetMoving(true);
   // Offsets run at the playback rate, clock time does not: resuming at offset 600 with rate 2
   // sets _idx to now - 300, from which the offset comes out as 600 again.
   const int64 w = (_absRate == 1.0f) ? s : TruncateToInt64(static_cast<double>(s) / static_cast<double>(_absRate));
   _idx = SaturatedSub(now, w);
   // A resume partway keeps the duration it had, unless the caller asks for a new one.
   if ((w != 0) && (!startFlags.IsBitSet(TPTB_START_FLAG_RESET_DURATION))) return;

   SetDurationFromRepCount(repetitions, static_cast<int64>(trajectoryLength));
   if (startFlags.IsBitSet(TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION) && (cur > _dur) && (trajectoryLength != 0) &&
       (cur != INT64_MAX) && (_dur != INT64_MAX) && (cur >= 0) && (trajectoryLength <= static_cast<uint64>(INT64_MAX)))
   {
      // Only a length beyond 63 bits (read from the network) could make cur or the duration negative here.
      const int64 passStart = cur - (cur % static_cast<int64>(trajectoryLength));
      // Stopped at 2300 with length 1000 and one repetition, the pass began at 2000, so the
      // duration becomes 3000 and the current pass plays out. The maximum below keeps a fraction
      // of a repetition from ending before cur.
      const int64 extended = SaturatedAdd(passStart, _dur);
      _dur = (cur > extended) ? cur : extended;
   }
}

void TrajectoryPlaybackTimeBase::SetExplicitPoint(const Point& p)
{
   // An explicit point replaces a pending intro, so a fade to it has to be set up after this call.
   _introStartTime = INT64_MAX;
   _introEndTime = INT64_MAX;
   _introPoint = p;
   _posWaitEndTime = 0;
   _pt = p;
   _flags |= FLAG_EXPLICIT_POINT;
}

status_t TrajectoryPlaybackTimeBase::GetExplicitPoint(Point& retPoint) const
{
   if (!HasExplicitPoint()) return B_DATA_NOT_FOUND;
   retPoint = _pt;
   return B_NO_ERROR;
}

void TrajectoryPlaybackTimeBase::SetLinearIntroFadeParameters(const Point& introPoint, uint64 introStartTime,
                                                              uint64 introEndTime, uint64 posWaitEndTime)
{
   // The unsigned times are kept as signed bit patterns; the intro methods cast them back before
   // comparing.
   _introStartTime = static_cast<int64>(introStartTime);
   _introEndTime = static_cast<int64>(introEndTime);
   _introPoint = introPoint;
   _posWaitEndTime = static_cast<int64>(posWaitEndTime);
}

bool TrajectoryPlaybackTimeBase::HasIntroInterval() const
{
   return (_introEndTime != INT64_MAX) && (static_cast<uint64>(_introEndTime) >= static_cast<uint64>(_introStartTime));
}

uint64 TrajectoryPlaybackTimeBase::GetIntroFadeNanosRemaining(uint64 now) const
{
   // The negated comparison also sends a NaN level to 0.
   if ((!(_odB <= -1000.0f)) || (!HasIntroInterval())) return 0;
   const uint64 start = static_cast<uint64>(_introStartTime), end = static_cast<uint64>(_introEndTime);
   if (now <= start) return end - start;
   if (now <= end) return end - now;
   return 0;
}

uint64 TrajectoryPlaybackTimeBase::GetIntroWaitNanosRemaining(uint64 now) const
{
   if ((!(_odB <= -1000.0f)) || (!HasIntroInterval())) return 0;
   if ((_odB <= -1100.0f) || HasExplicitPoint())
   {
      const uint64 start = static_cast<uint64>(_introStartTime);
      return (now <= start) ? (start - now) : 0;
   }
   // A linear fade without explicit point waits for the playback's own start.
   const uint64 untilStart = static_cast<uint64>(_idx) - now;
   // Read as signed, the wrapped difference tells past from future: _idx=500 gives 300 at now=200,
   // and at now=700 it is -200, hence 0.
   return (static_cast<int64>(untilStart) >= 0) ? untilStart : 0;
}

Point TrajectoryPlaybackTimeBase::ApplyLinearIntroFade(const Point& p, uint64 now) const
{
   // Only levels above -1100 and up to -1000 fade linearly; NaN fails both tests.
   if ((!(_odB > -1100.0f)) || (!(_odB <= -1000.0f)) || (!HasIntroInterval()) ||
       (_introPoint == INVALID_TESSERA_POSITION))
      return p;

   const uint64 start = static_cast<uint64>(_introStartTime), end = static_cast<uint64>(_introEndTime);
   if (now <= start) return _introPoint;
   // Together with the test above this also covers start == end, so the division below never has a
   // zero divisor.
   if (now >= end) return p;

   // A quarter of the way, at now=150 between 100 and 300, p=(8,0) and intro point (0,4) give
   // (2,3).
   const double f = static_cast<double>(now - start) / static_cast<double>(end - start);
   const float32 ff = static_cast<float32>(f), rest = static_cast<float32>(1.0 - f);
   return Point((p.x() * ff) + (_introPoint.x() * rest), (p.y() * ff) + (_introPoint.y() * rest));
}

bool TrajectoryPlaybackTimeBase::operator==(const TrajectoryPlaybackTimeBase& rhs) const
{
   // _absRate is left out because it follows from _rate. AddHashParts must cover no field that is
   // missing here, or equal objects could hash differently.
   return (_idx == rhs._idx) && (_dur == rhs._dur) && (_cTime == rhs._cTime) && (_rate == rhs._rate) &&
          (_pt == rhs._pt) && (_tid == rhs._tid) && (_flags == rhs._flags) && (_odB == rhs._odB) &&
          (_introStartTime == rhs._introStartTime) && (_introEndTime == rhs._introEndTime) &&
          (_introPoint == rhs._introPoint) && (_posWaitEndTime == rhs._posWaitEndTime);
}

// Floats go in as == sees them: 0.0 and -0.0 compare equal, so both hash as four zero bytes.
void TrajectoryPlaybackTimeBase::AddHashParts(HashParts& parts) const
{
   parts.BytesOf(_idx).BytesOf(_dur).BytesOf(_cTime).BytesOf(_rate).BytesOf(_pt.x()).BytesOf(_pt.y(), 3);
   parts.Number(static_cast<uint32>(_tid)).Number(_flags).BytesOf(_odB).BytesOf(_introStartTime);
   parts.BytesOf(_introEndTime).BytesOf(_introPoint.x()).BytesOf(_introPoint.y(), 3).BytesOf(_posWaitEndTime);
}

String TrajectoryPlaybackTimeBase::ToString() const
{
   String pointText;
   if (!HasExplicitPoint())
      pointText = "(none)";
   else if (_introEndTime == INT64_MAX)
      pointText = FormattedText("(%f,%f)", static_cast<double>(_pt.x()), static_cast<double>(_pt.y()));
   else
      pointText = FormattedText(
          "((%f,%f)@%lli -> (%f,%f)@%lli) (posWaitEndTime=%lli)", static_cast<double>(_introPoint.x()),
          static_cast<double>(_introPoint.y()), static_cast<long long>(_introStartTime), static_cast<double>(_pt.x()),
          static_cast<double>(_pt.y()), static_cast<long long>(_introEndTime), static_cast<long long>(_posWaitEndTime));

   return FormattedText("TPTB:  tid=%i isMoving=%i isHeld=%i isOnTrajectory=%i idx=%lli dur=%llu cTime=%llu rate=%f "
                        "pt=%s odB=%f",
                        _tid, IsMoving() ? 1 : 0, IsHeld() ? 1 : 0, IsOnTrajectory() ? 1 : 0,
                        static_cast<long long>(_idx), static_cast<unsigned long long>(_dur),
                        static_cast<unsigned long long>(_cTime), static_cast<double>(_rate), pointText.Cstr(),
                        static_cast<double>(_odB));
}

void TrajectoryPlaybackTimeBase::PrintToStream() const
{
   printf("%s\n", ToString().Cstr());
}

void TrajectoryPlaybackTimeBase::Flatten(uint8* b) const
{
   // The offsets are the stored format, 80 bytes in all, and must match Unflatten. _absRate is not
   // written.
   StoreLittleEndian(b + 0, _idx);
   StoreLittleEndian(b + 8, _dur);
   StoreLittleEndian(b + 16, _cTime);
   StoreLittleEndian(b + 24, _rate);
   _pt.Flatten(b + 28);
   StoreLittleEndian(b + 36, _tid);
   StoreLittleEndian(b + 40, _flags);
   StoreLittleEndian(b + 44, _odB);
   StoreLittleEndian(b + 48, _introStartTime);
   StoreLittleEndian(b + 56, _introEndTime);
   _introPoint.Flatten(b + 64);
   StoreLittleEndian(b + 72, _posWaitEndTime);
}

status_t TrajectoryPlaybackTimeBase::Unflatten(const uint8* b, uint32 size)
{
   // Checked before the first assignment, so a short buffer leaves the object unchanged.
   if ((b == nullptr) || (size < FLAT_SIZE)) return B_BAD_DATA;
   _idx = LoadLittleEndian<int64>(b + 0);
   _dur = LoadLittleEndian<int64>(b + 8);
   _cTime = LoadLittleEndian<int64>(b + 16);
   // Goes through SetRate to rebuild _absRate, which the buffer does not carry.
   SetRate(LoadLittleEndian<float32>(b + 24));
   (void)_pt.Unflatten(b + 28, 8);
   _tid = LoadLittleEndian<int32>(b + 36);
   // Bits outside ALL_FLAGS are dropped, so they cannot affect comparison or hashing.
   _flags = LoadLittleEndian<uint32>(b + 40) & ALL_FLAGS;
   _odB = LoadLittleEndian<float32>(b + 44);
   _introStartTime = LoadLittleEndian<int64>(b + 48);
   _introEndTime = LoadLittleEndian<int64>(b + 56);
   (void)_introPoint.Unflatten(b + 64, 8);
   _posWaitEndTime = LoadLittleEndian<int64>(b + 72);
   return B_NO_ERROR;
}

status_t TrajectoryPlaybackTimeBase::CopyFromImplementation(const Flattenable& source)
{
   // The same type is copied directly, _absRate included; other sources are left to the base
   // class.
   if (const TrajectoryPlaybackTimeBase* t = dynamic_cast<const TrajectoryPlaybackTimeBase*>(&source))
   {
      *this = *t;
      return B_NO_ERROR;
   }
   return Flattenable::CopyFromImplementation(source);
}

} // namespace qorvcommon
