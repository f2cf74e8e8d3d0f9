/*
 * Turns an archive into a normalizer in two steps: its type code selects a class to construct,
 * then that object reads the archive through SetFromArchive. Core codes are resolved by a switch,
 * others by asking the creators in turn until one returns an object. A class that holds other
 * normalizers can call RebuildNestedNormalizer while reading, which re-enters the factory on the
 * same thread, so a per-thread counter limits the recursion. The two registered creators sit in
 * atomic slots that can be swapped while other threads look them up.
 */
#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"

#include <atomic>

#include "corvid/util/ProcessWide.h"
#include "qorvcommon/norm/ComparisonControlPointValueNormalizer.h"
#include "qorvcommon/norm/ConstantControlPointValueNormalizer.h"
#include "qorvcommon/norm/CoreNormalizers.h"
#include "qorvcommon/norm/EqualityControlPointValueNormalizer.h"
#include "qorvcommon/norm/ExponentialFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/InverseControlPointValueNormalizer.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/LogarithmicFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/MapControlPointValueNormalizer.h"
#include "qorvcommon/norm/MultiStageControlPointValueNormalizer.h"
#include "qorvcommon/norm/PointControlPointValueNormalizer.h"
#include "qorvcommon/norm/StringControlPointValueNormalizer.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Constant initialization sets both slots to null before any dynamic initializer runs, so a
// creator registered during static initialization is not overwritten afterwards.
std::atomic<NormalizerCreatorFunction> _displayCreator{nullptr};
std::atomic<NormalizerCreatorFunction> _valueParseCreator{nullptr};

/** Nesting level of the archive being rebuilt on this thread. */
thread_local uint32 _rebuildDepth = 0;

// When memory runs out the failure is logged and the returned reference is null.
template <typename T>
ControlPointValueNormalizerRef NewDefaultNormalizer()
{
   T* n = newnothrow T();
   if (n == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ControlPointValueNormalizerRef(n);
}

/** The core classes, made with their default constructors. */
ControlPointValueNormalizerRef CreateCoreNormalizer(uint32 typeCode, bool& retKnown)
{
   // Tells the two null results apart: a known code with a null reference means memory ran out,
   // while an unknown code sends the caller on to the creators.
   retKnown = true;
   switch (typeCode)
   {
   case LINEAR_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<LinearFloatControlPointValueNormalizer>();
   case EXPONENTIAL_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<ExponentialFloatControlPointValueNormalizer>();
   case LOGARITHMIC_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<LogarithmicFloatControlPointValueNormalizer>();
   case STRING_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<StringControlPointValueNormalizer>();
   case MAP_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<MapControlPointValueNormalizer>();
   case CONSTANT_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<ConstantControlPointValueNormalizer>();
   case MULTI_STAGE_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<MultiStageControlPointValueNormalizer>();
   case EQUALITY_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<EqualityControlPointValueNormalizer>();
   case COMPARISON_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<ComparisonControlPointValueNormalizer>();
   case INVERSE_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<InverseControlPointValueNormalizer>();
   case POINT_NORMALIZER_TYPE_CODE:
      return NewDefaultNormalizer<PointControlPointValueNormalizer>();
   default:
      retKnown = false;
      return ControlPointValueNormalizerRef();
   }
}

/** Counts one level of nesting for the life of the guard. */
class RebuildDepthGuard
{
public:
   RebuildDepthGuard() { _rebuildDepth++; }
   // Runs on every way out of the factory, so a failed rebuild does not leave the thread's count
   // raised.
   ~RebuildDepthGuard() { _rebuildDepth--; }
   // A copy would lower the count a second time without having raised it.
   RebuildDepthGuard(const RebuildDepthGuard&) = delete;
   RebuildDepthGuard& operator=(const RebuildDepthGuard&) = delete;
};

} // namespace

ConstRef<IControlPointValueNormalizer>
ControlPointValueNormalizerFactory::GetControlPointValueNormalizer(const Message& archive) const
{
   // The outermost archive sees a depth of 0, so 64 levels are rebuilt and the 65th gets null. How
   // that null affects the levels above depends on the class that asked for it.
   if (_rebuildDepth >= MAX_NORMALIZER_NESTING_DEPTH)
   {
      LogTime(LOG_LEVEL_DEBUG, "GetControlPointValueNormalizer():  Normalizers nested too deeply (maxDepth=%u)\n",
              MAX_NORMALIZER_NESTING_DEPTH);
      return ConstControlPointValueNormalizerRef();
   }
   // Has to stay alive until SetFromArchive returns, because nested archives are rebuilt inside
   // that call.
   const RebuildDepthGuard depth;

   const uint32 typeCode = archive.what;
   bool known = false;
   ControlPointValueNormalizerRef n = CreateCoreNormalizer(typeCode, known);
   // A core class that could not be allocated skips this block and returns null below, without the
   // unknown-code message.
   if (!known)
   {
      // The first creator to return an object wins, so a code known to several belongs to the
      // earliest one asked.
      n = __createNormalizerObj(typeCode);
      if (n() == nullptr) n = __createDisplayNormalizerObj(typeCode);
      if (n() == nullptr) n = __createValueParseNormalizerObj(typeCode);
      if (n() == nullptr)
      {
         LogTime(LOG_LEVEL_ERRORS, "GetControlPointValueNormalizer():  Unknown type code %u\n", typeCode);
         return ConstControlPointValueNormalizerRef();
      }
   }
   // A normalizer that refuses its archive is dropped here, so callers do not receive a partly
   // filled one.
   if ((n() == nullptr) || (n()->SetFromArchive(archive).IsError())) return ConstControlPointValueNormalizerRef();
   return n;
}

const ControlPointValueNormalizerFactory* GetDefaultValueNormalizerFactory()
{
   // Constructed on the first call, which the language makes safe against simultaneous first
   // calls; later calls return the same address.
   static const ProcessWide<ControlPointValueNormalizerFactory> _defaultFactory;
   return &_defaultFactory.Get();
}

ConstControlPointValueNormalizerRef RebuildNestedNormalizer(const Message& archive, const char* fieldName, uint32 index)
{
   // Holds a reference to the nested message for as long as the rebuild reads from it.
   MessageRef nested;
   if ((archive.FindMessage(fieldName, index, nested).IsError()) || (nested() == nullptr))
      return ConstControlPointValueNormalizerRef();
   return GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(*nested());
}

ControlPointValueNormalizerRef __createDisplayNormalizerObj(uint32 typeCode)
{
   // One load serves both the test and the call, so a creator removed by another thread in between
   // cannot turn this into a call through null.
   const NormalizerCreatorFunction creator = _displayCreator.load();
   return creator ? creator(typeCode) : ControlPointValueNormalizerRef();
}

ControlPointValueNormalizerRef __createValueParseNormalizerObj(uint32 typeCode)
{
   const NormalizerCreatorFunction creator = _valueParseCreator.load();
   return creator ? creator(typeCode) : ControlPointValueNormalizerRef();
}

NormalizerCreatorFunction SetDisplayNormalizerCreator(NormalizerCreatorFunction creator)
{
   // The exchange is a single atomic step, so the caller gets exactly the creator it replaced and
   // can register it again later.
   return _displayCreator.exchange(creator);
}

NormalizerCreatorFunction SetValueParseNormalizerCreator(NormalizerCreatorFunction creator)
{
   return _valueParseCreator.exchange(creator);
}

} // namespace qorvcommon
