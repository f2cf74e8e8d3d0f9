// A process-wide boolean switch decided once, when it is built: a default state, flipped from a release version
// on, and flipped once more by a marker ("enable_..." or "disable_...") in the settings folder.
#ifndef QORVCOMMON_SETTINGS_CONDITIONALFEATURE_H
#define QORVCOMMON_SETTINGS_CONDITIONALFEATURE_H

#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

/** Number of rows of the namespace-word table. */
inline constexpr uint32 NUM_CONDITIONAL_FEATURE_NAMESPACES = 6;

/** The word of a namespace index ("fogbugz" for 0), or null for an index out of range. */
const char* GetConditionalFeatureNamespaceName(uint32 namespaceIndex);

/** The marker name of a feature: "disable" (default on) or "enable" (default off), "_", the namespace word, "_",
 *  the feature number. An unknown namespace index gives the empty string. */
String GetConditionalFeatureMarkerName(uint32 namespaceIndex, uint32 featureNumber, bool defaultState);

class ConditionalFeature
{
public:
   /** Decides the state: defaultState, inverted when the local release is at or above versionThreshold, inverted
    *  again (with a "Note:" line on standard output) when the marker exists. */
   ConditionalFeature(uint32 namespaceIndex, uint32 featureNumber, bool defaultState, uint64 versionThreshold);

   bool IsEnabled() const { return _enabled; }

private:
   bool _enabled;
};

} // namespace qorvcommon

#endif
