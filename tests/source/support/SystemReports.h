// Plays the system's side of a recording control-point gateway: a value reported for an address reaches every
// subscriber that subscribed on the gateway and has not left it, as the real gateway would call it back.
#pragma once

#include "source/support/FakeConnectionModule.h"

/** Calls ControlPointValueUpdated on each subscriber still registered with the gateway; returns how many. */
int reportFromSystem(const AddressRecordingMixerGateway& gateway, const qorvcommon::ControlPointAddress& address,
                     const qorvcommon::ControlPointValue& value);
