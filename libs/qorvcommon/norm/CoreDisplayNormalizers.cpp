#include "qorvcommon/norm/CoreDisplayNormalizers.h"

#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/SharedNormalizerSupport.h"
#include "qorvcommon/norm/TimeCodeDisplayNormalizers.h"
#include "qorvcommon/util/LinkAnchor.h"
#include "qorvcommon/util/TimeCode.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

template <typename T>
ControlPointValueNormalizerRef MakeNew(const T& prototype)
{
   T* n = newnothrow T(prototype);
   return ControlPointValueNormalizerRef(n); // null when memory ran out
}

/** A format of the time-code functions: 0 .. 8, any other is 0. */
uint32 TimeCodeFormat(int format)
{
   return ((format >= 0) && (format < NUM_SMPTE_FORMATS)) ? static_cast<uint32>(format) : 0;
}

} // namespace

ConstControlPointValueNormalizerRef GetMTCDisplayNormalizer(bool showValue, bool showRate)
{
   static const MTCDisplayNormalizer _n[2][2] = {
       {MTCDisplayNormalizer(false, false), MTCDisplayNormalizer(false, true)},
       {MTCDisplayNormalizer(true, false), MTCDisplayNormalizer(true, true)}};
   return SharedNormalizerRef(_n[showValue ? 1 : 0][showRate ? 1 : 0]);
}

ConstControlPointValueNormalizerRef GetMTCCountDisplayNormalizer()
{
   static const MTCCountDisplayNormalizer _n;
   return SharedNormalizerRef(_n);
}

ConstControlPointValueNormalizerRef GetNanosecondSMPTEDisplayNormalizer(uint32 format)
{
   static const NanosecondSMPTEDisplayNormalizer _n[NUM_SMPTE_FORMATS] = {
       NanosecondSMPTEDisplayNormalizer(0), NanosecondSMPTEDisplayNormalizer(1), NanosecondSMPTEDisplayNormalizer(2),
       NanosecondSMPTEDisplayNormalizer(3), NanosecondSMPTEDisplayNormalizer(4), NanosecondSMPTEDisplayNormalizer(5),
       NanosecondSMPTEDisplayNormalizer(6), NanosecondSMPTEDisplayNormalizer(7), NanosecondSMPTEDisplayNormalizer(8)};
   return SharedNormalizerRef(_n[(format < NUM_SMPTE_FORMATS) ? format : 0]);
}

String NanosecondSMPTEToString(int64 nanoseconds, int format)
{
   return GetNanosecondSMPTEDisplayNormalizer(TimeCodeFormat(format))()
       ->NormalizeValue(MakeInt64Value(nanoseconds), NormFlags())
       .GetValueString();
}

int64 StringToNanosecondSMPTE(const String& text, int format)
{
   return GetNanosecondSMPTEDisplayNormalizer(TimeCodeFormat(format))()
       ->DenormalizeValue(MakeStringValue(text), NormFlags())
       .GetValueInt64(0);
}

ControlPointValueNormalizerRef CreateDisplayNormalizerObj(uint32 typeCode)
{
   switch (typeCode)
   {
   case MTC_DISPLAY_TYPE_CODE:
      return MakeNew(MTCDisplayNormalizer(true, true));
   case NANOSECOND_SMPTE_DISPLAY_TYPE_CODE:
      return MakeNew(NanosecondSMPTEDisplayNormalizer(NanosecondSMPTEDisplayNormalizer::DEFAULT_FORMAT));
   default:
      return ControlPointValueNormalizerRef();
   }
}

namespace
{

/** Installs the creator with the factory when the library is loaded. */
const bool _creatorInstalled = (SetDisplayNormalizerCreator(&CreateDisplayNormalizerObj), true);

} // namespace

// Every program that links the library rebuilds archived display normalizers through this catalogue.
QORVCOMMON_LINK_ANCHOR(CoreDisplayNormalizers)

} // namespace qorvcommon
