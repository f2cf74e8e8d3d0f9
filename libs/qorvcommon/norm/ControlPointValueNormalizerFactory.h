// Rebuilds a normalizer from its archive. The factory makes the core classes itself and asks three creators for
// every other type code: the category catalogue's, then the display catalogue's and the value-parse catalogue's,
// which those catalogues register when they are linked in (until then they know no code).
#ifndef QORVCOMMON_NORM_CONTROLPOINTVALUENORMALIZERFACTORY_H
#define QORVCOMMON_NORM_CONTROLPOINTVALUENORMALIZERFACTORY_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

using ControlPointValueNormalizerRef = corvid::Ref<IControlPointValueNormalizer>;

/** A new normalizer of the class that owns the type code, ready for SetFromArchive, or null when the code is not
 *  the creator's. */
typedef ControlPointValueNormalizerRef (*NormalizerCreatorFunction)(corvid::uint32 typeCode);

class ControlPointValueNormalizerFactory
{
public:
   /** The normalizer the archive describes (its what-code is the type code); null when no class owns the code (with
    *  a log line), when memory runs out, when the class refuses the archive, or when archives are nested more than
    *  MAX_NORMALIZER_NESTING_DEPTH deep. */
   corvid::ConstRef<IControlPointValueNormalizer> GetControlPointValueNormalizer(const corvid::Message& archive) const;
};

/** How deep normalizers held by normalizers may be nested in one archive. */
inline constexpr corvid::uint32 MAX_NORMALIZER_NESTING_DEPTH = 64;

/** The process-wide factory. */
const ControlPointValueNormalizerFactory* GetDefaultValueNormalizerFactory();

/** The normalizer archived in item index of the field, rebuilt by the default factory; null when there is no such
 *  nested message or it cannot be rebuilt. */
ConstControlPointValueNormalizerRef RebuildNestedNormalizer(const corvid::Message& archive, const char* fieldName,
                                                            corvid::uint32 index);

/** The display catalogue's and the value-parse catalogue's creators: null until one is registered. */
ControlPointValueNormalizerRef __createDisplayNormalizerObj(corvid::uint32 typeCode);
ControlPointValueNormalizerRef __createValueParseNormalizerObj(corvid::uint32 typeCode);

/** Register the creators (null removes one); each returns the creator registered before. */
NormalizerCreatorFunction SetDisplayNormalizerCreator(NormalizerCreatorFunction creator);
NormalizerCreatorFunction SetValueParseNormalizerCreator(NormalizerCreatorFunction creator);

} // namespace qorvcommon

#endif
