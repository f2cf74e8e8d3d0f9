// What the channel subscribers need of the system client: its listener list (a new listener is brought up to date
// at once: it gets coreConnectionModuleCreated when a connection module exists) and the touch counters of the
// five touchable controls.
#pragma once

#include <juce_core/juce_core.h>

#include "tessera/ITesseraClientSubscriber.h"
#include "tessera/TrajectoryStatus.h"
#include "util/Subscription.h"

class ITesseraClient
{
public:
   using TrajectoryStatus = ::TrajectoryStatus;

   virtual ~ITesseraClient() = default;

   /** Appends the listener unless present, then replays the current module, the known systems and (when no network
    *  interface can carry discovery) that to it. */
   virtual void addListener(ITesseraClientSubscriber* listener) = 0;
   virtual void removeListener(ITesseraClientSubscriber* listener) = 0;

   /** Replaces the connection with one to the named system; a request for the current system's name is ignored. */
   virtual void connectWithSystemName(juce::StringRef systemName) = 0;
   /** Replaces the connection with one to the given address; false (and nothing changed) when the text is no
    *  address. */
   virtual bool connectWithIpAddress(juce::StringRef addressText) = 0;
   /** True when a connection module exists and both its gateways are connected. */
   virtual bool isConnected() const = 0;

   /** Each counts one touch of the channel's control and returns the handle that gives it back. */
   virtual Subscription touchChannelXY(int channel) = 0;
   virtual Subscription touchChannelCrossfade(int channel) = 0;
   virtual Subscription touchChannelSpread(int channel) = 0;
   virtual Subscription touchChannelRate(int channel) = 0;
   virtual Subscription touchMixLevel() = 0;

   /** Parses the decimal number after the last '/' of the path (strtol rules: leading white space and a sign
    *  allowed, trailing characters ignored). False for a null path, no '/', nothing after it, no digit or a
    *  number outside the int range. */
   static bool getIntValueFromPath(const char* path, int& value);
};
