// The conditional features and debug flags that discovery, connection and metering ask for. Each feature's
// static is kept by the code that uses it (built at load or at first use); this is where their settings live.
#ifndef QORVCOMMON_SETTINGS_COREFEATUREFLAGS_H
#define QORVCOMMON_SETTINGS_COREFEATUREFLAGS_H

#include "qorvcommon/settings/ConditionalFeature.h"

namespace qorvcommon
{

/** A threshold that no release reaches: the release version never flips such a feature. */
inline constexpr uint64 FEATURE_THRESHOLD_NEVER = 0xFFFFFFFFFFFFFFFFULL;

/** The constructor arguments of one conditional feature. */
struct ConditionalFeatureInfo
{
   uint32 namespaceIndex;
   uint32 featureNumber;
   bool defaultState;
   uint64 versionThreshold;

   /** The marker that flips the feature ("enable_fogbugz_N" or "disable_fogbugz_N"). */
   String GetMarkerName() const { return GetConditionalFeatureMarkerName(namespaceIndex, featureNumber, defaultState); }

   /** Builds the feature (meant for the one static that keeps it). */
   ConditionalFeature MakeFeature() const
   {
      return ConditionalFeature(namespaceIndex, featureNumber, defaultState, versionThreshold);
   }
};

/** Meter-stream location rule (off unless enabled). */
inline constexpr ConditionalFeatureInfo FEATURE_INFO_10390 = {0, 10390, false, FEATURE_THRESHOLD_NEVER};
/** Connection's metering sockets (on unless disabled). */
inline constexpr ConditionalFeatureInfo FEATURE_INFO_17405 = {0, 17405, true, FEATURE_THRESHOLD_NEVER};
/** Connect-by-name worker's destination handling (on unless disabled). */
inline constexpr ConditionalFeatureInfo FEATURE_INFO_10853 = {0, 10853, true, FEATURE_THRESHOLD_NEVER};
/** Replicated-database multicast address rule (on unless disabled). */
inline constexpr ConditionalFeatureInfo FEATURE_INFO_10389 = {0, 10389, true, FEATURE_THRESHOLD_NEVER};

// Debug flags (marker names in the settings folder). "Contents" flags are read with the form that returns text.
inline constexpr const char* DEBUG_FLAG_PRINT_METER_MULTICAST_ADDRESSES = "print_meter_multicast_addresses";
inline constexpr const char* DEBUG_FLAG_DEBUG_METERS = "debug_meters";
inline constexpr const char* DEBUG_FLAG_DISABLE_RECEIVE_METER_PACKETS_CADENCE =
    "disable_receive_meter_packets_cadence"; // contents
inline constexpr const char* DEBUG_FLAG_SIMULATE_FLAKY_UDP_CLOCK = "simulate_flaky_udp_clock";
inline constexpr const char* DEBUG_FLAG_DISABLE_FALLBACK_TO_TCP_FOR_WIFI = "disable_fallback_to_tcp_for_wifi";
inline constexpr const char* DEBUG_FLAG_DISABLE_SYSTEM_TIME_PULSE = "disable_system_time_pulse";
inline constexpr const char* DEBUG_FLAG_DISABLE_WIFI_CLOCK_PREROLL = "disable_wifi_clock_preroll";
inline constexpr const char* DEBUG_FLAG_CORE_DISABLE_RECEIVE_METER_PACKETS_CADENCE =
    "core_disable_receive_meter_packets_cadence"; // contents
inline constexpr const char* DEBUG_FLAG_DEBUG_DISCOVERY = "debug_discovery";
inline constexpr const char* DEBUG_FLAG_PRINT_REPDB_MULTICAST_ADDRESSES = "print_repdb_multicast_addresses";
inline constexpr const char* DEBUG_FLAG_IGNORE_INSTALLED_LAYER_2_NETWORK_DRIVER =
    "ignore_installed_layer_2_network_driver";

} // namespace qorvcommon

#endif
