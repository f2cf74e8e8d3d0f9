/*
 * Settles once, in the constructor, whether a numbered feature is on. The default state is
 * inverted when the local core release has reached the threshold, and inverted again when a debug
 * flag with the feature's marker name is enabled.
 */
#include "qorvcommon/settings/ConditionalFeature.h"

#include <cstdio>

#include "qorvcommon/settings/CoreSettings.h"
#include "qorvcommon/settings/ReleaseVersion.h"

namespace qorvcommon
{

namespace
{
// The position is the namespace index, so reordering the words changes the marker names.
const char* const _namespaceNames[NUM_CONDITIONAL_FEATURE_NAMESPACES] = {"fogbugz",  "ticket",  "tracker",
                                                                         "casebook", "backlog", "ledger"};
}

const char* GetConditionalFeatureNamespaceName(uint32 namespaceIndex)
{
   return (namespaceIndex < NUM_CONDITIONAL_FEATURE_NAMESPACES) ? _namespaceNames[namespaceIndex] : nullptr;
}

String GetConditionalFeatureMarkerName(uint32 namespaceIndex, uint32 featureNumber, bool defaultState)
{
   const char* word = GetConditionalFeatureNamespaceName(namespaceIndex);
   if (word == nullptr) return String();
   // Index 1, number 42 and default off give "enable_ticket_42".
   return String("%1_%2_%3").Arg(defaultState ? "disable" : "enable").Arg(word).Arg(featureNumber);
}

ConditionalFeature::ConditionalFeature(uint32 namespaceIndex, uint32 featureNumber, bool defaultState,
                                       uint64 versionThreshold)
    : _enabled(defaultState)
{
   // The threshold itself counts as reached.
   if (GetLocalCoreReleaseVersion() >= versionThreshold) _enabled = !_enabled;

   // The marker name is built as a String: no fixed-size buffer to overrun or cut short.
   const String marker = GetConditionalFeatureMarkerName(namespaceIndex, featureNumber, defaultState);
   // An index out of range gives an empty marker, which leaves the version test's result standing.
   if (marker.IsEmpty() || !IsDebugFlagEnabled(marker.Cstr())) return;

   // Printed before the flip, so a feature that is on reads "Disabling".
   printf("Note:  %s %s #%u\n", _enabled ? "Disabling" : "Enabling", GetConditionalFeatureNamespaceName(namespaceIndex),
          featureNumber);
   fflush(stdout);
   _enabled = !_enabled;
}

} // namespace qorvcommon
