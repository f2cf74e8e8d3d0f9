/*
 * Hands out preconfigured linear normalizers for time values. The fixed ranges live in
 * function-local statics built on the first call; the delay getters turn a category token into a
 * pair of them and then pick its normal or fine member. Wait and fade times take their range and
 * step from the caller, so those instances are made on demand and kept in a table under a lock.
 * The delay, trim and wait/fade getters report failure as a null reference, which callers have to
 * check for.
 */
#include "qorvcommon/norm/TimeNormalizers.h"

#include <mutex>

#include "corvid/util/Hashtable.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/SharedNormalizerSupport.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

using Linear = LinearFloatControlPointValueNormalizer;

struct DelayPair
{
   Linear normal;
   Linear fine;
};

// Both members share the range and the category; only the step differs, 1000000 ns (1 ms) against
// 100000 ns (0.1 ms).
DelayPair MakeDelayPair(int32 category, int64 minimum, int64 maximum)
{
   const Linear n(MakeInt64Value(minimum), MakeInt64Value(maximum));
   return DelayPair{WithSettings(n, {.category = category, .step = MakeInt64Value(1000000)}),
                    WithSettings(n, {.category = category, .step = MakeInt64Value(100000)})};
}

const DelayPair& InputDelays()
{
   // The static is built once, on the first call, even if several threads arrive together, so
   // later calls return a reference to the same pair. The range is 0 .. 500 ms.
   static const ProcessWide<DelayPair> _pair(MakeDelayPair(79, 0, 500000000));
   return _pair.Get();
}

const DelayPair& OutputDelays()
{
   static const ProcessWide<DelayPair> _pair(MakeDelayPair(24, 0, 2000000000));
   return _pair.Get();
}

const DelayPair& MatrixDelays()
{
   static const ProcessWide<DelayPair> _pair(MakeDelayPair(78, 0, 500000000));
   return _pair.Get();
}

const DelayPair& InputDelayTrims()
{
   // Trims are signed: the range mirrors that of InputDelays around zero, -500 .. 500 ms.
   static const ProcessWide<DelayPair> _pair(MakeDelayPair(87, -500000000, 500000000));
   return _pair.Get();
}

const DelayPair& OutputDelayTrims()
{
   static const ProcessWide<DelayPair> _pair(MakeDelayPair(88, -2000000000, 2000000000));
   return _pair.Get();
}

const DelayPair& MatrixDelayTrims()
{
   static const ProcessWide<DelayPair> _pair(MakeDelayPair(114, -500000000, 500000000));
   return _pair.Get();
}

/** The pair of the token, or null after logging it as unsupported. */
const DelayPair* ChooseDelayPair(int16 token, const DelayPair& (*matrix)(), const DelayPair& (*output)(),
                                 const DelayPair& (*input)(), const char* getterName)
{
   // Only the getter that matches is called, so a pair is not built before its category is first
   // asked for.
   if (token == tok::MatrixRow) return &matrix();
   if (token == tok::Output) return &output();
   if (token == tok::Input) return &input();
   LogTime(LOG_LEVEL_ERRORS, "%s:  Unsupported category [%s]\n", getterName,
           ControlPointAddress(token).ToString(true, ControlPointAddress::_defaultTranslator).Cstr());
   return nullptr;
}

ConstControlPointValueNormalizerRef Choose(const DelayPair* pair, bool fine)
{
   // An unsupported token has already been logged by ChooseDelayPair, so its null just becomes a
   // null reference here.
   if (pair == nullptr) return ConstControlPointValueNormalizerRef();
   return SharedNormalizerRef(fine ? pair->fine : pair->normal);
}

/** The wait/fade cache: one instance per (maximum, step), never emptied; conversions may run on any thread, so
 *  lookups and insertions hold the lock. */
struct WaitFadeCache
{
   std::mutex lock;
   Hashtable<uint64, ConstControlPointValueNormalizerRef> table;
};

} // namespace

ConstControlPointValueNormalizerRef GetDelayNormalizerForCategory(int16 categoryToken, bool fine)
{
   return Choose(
       ChooseDelayPair(categoryToken, MatrixDelays, OutputDelays, InputDelays, "GetDelayNormalizerForCategory"), fine);
}

ConstControlPointValueNormalizerRef GetDelayTrimNormalizerForCategory(int16 categoryToken, bool fine)
{
   return Choose(ChooseDelayPair(categoryToken, MatrixDelayTrims, OutputDelayTrims, InputDelayTrims,
                                 "GetDelayTrimNormalizerForCategory"),
                 fine);
}

ConstControlPointValueNormalizerRef GetWaitFadeNormalizer(uint32 step, int32 maximum)
{
   static ProcessWide<WaitFadeCache> _cache;
   // The maximum fills the upper 32 bits and the step the lower ones, so different pairs cannot
   // collide: maximum 5000 with step 10 gives 0x000013880000000A. The maximum goes in as passed,
   // so -1 and 999990 get separate entries although their ranges are equal.
   const uint64 key = (static_cast<uint64>(static_cast<uint32>(maximum)) << 32) | step;

   // The lock is held from the lookup to the insertion; otherwise two threads could both miss and
   // make two instances for one pair.
   const std::lock_guard<std::mutex> guard(_cache->lock);
   if (const ConstControlPointValueNormalizerRef* found = _cache->table.Get(key)) return *found;

   Linear* n = newnothrow Linear(MakeInt32Value(0), MakeInt32Value((maximum < 0) ? 999990 : maximum));
   if (n == nullptr) return ConstControlPointValueNormalizerRef();
   // The settings are applied before the instance goes into the table, since from then on it is
   // shared and reached only through const references.
   n->SetDataTypeKey(17);
   n->SetStepValueRaw(MakeInt32Value(static_cast<int32>(step)));
   const ConstControlPointValueNormalizerRef ref(n);
   // A failed insertion gives null rather than an uncached instance, which keeps the rule of one
   // instance per pair.
   if (_cache->table.Put(key, ref).IsError()) return ConstControlPointValueNormalizerRef();
   return ref;
}

ConstControlPointValueNormalizerRef GetPRAXERDelayNormalizer()
{
   // The range ends at 682.65625 ms, the same limit as PRAXERDelayDisplayNormalizer::MAXIMUM_NS;
   // the two have to change together. The center is set to the maximum.
   static const ProcessWide<Linear> _n(
       WithSettings(Linear(MakeInt64Value(0), MakeInt64Value(682656250)),
                    {.category = 22, .step = MakeInt64Value(1000000), .center = MakeInt64Value(682656250)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPRAXReverbTimeNormalizer()
{
   // 0.2 .. 10 s in steps of 1 ms; the upper limit does not fit 32 bits.
   static const ProcessWide<Linear> _n(WithSettings(Linear(MakeInt64Value(200000000), MakeInt64Value(10000000000LL)),
                                                    {.category = 19, .step = MakeInt64Value(1000000)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetDynamicsTimeNormalizer()
{
   static const ProcessWide<Linear> _n(WithSettings(Linear(MakeInt64Value(200000), MakeInt64Value(5000000000LL)),
                                                    {.category = 35, .step = MakeInt64Value(100000)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetDynamicsHoldTimeNormalizer()
{
   // Same top and step as the dynamics times above, but this range starts at 0 instead of 0.2 ms.
   static const ProcessWide<Linear> _n(WithSettings(Linear(MakeInt64Value(0), MakeInt64Value(5000000000LL)),
                                                    {.category = 44, .step = MakeInt64Value(100000)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetAVBPresentationTimeNormalizer()
{
   static const ProcessWide<Linear> _n(
       WithSettings(Linear(MakeInt64Value(250000), MakeInt64Value(2000000)),
                    {.category = 115, .step = MakeInt64Value(100000), .center = MakeInt64Value(2000000)}));
   return SharedNormalizerRef(_n.Get());
}

} // namespace qorvcommon
