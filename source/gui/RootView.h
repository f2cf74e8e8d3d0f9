// The editor's one child: owns the discovery and single-channel pages and shows one of them, following the
// client's connection modules, the connection states of the current module's two gateways and whether the connected
// system is lost.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/CustomLookAndFeel.h"
#include "gui/DiscoveryView.h"
#include "gui/SingleChannelView.h"
#include "gui/WindowContext.h"
#include "plugin/PluginParametersBase.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"
#include "tessera/ITesseraClient.h"
#include "tessera/ITesseraClientSubscriber.h"
#include "util/Subscription.h"

class RootView : public juce::Component,
                 public ITesseraClientSubscriber,
                 public qorvcommon::IControlPointValueSubscriber,
                 public qorvcommon::IAutomationSubscriber
{
public:
   RootView(PluginParametersBase& parameters, ITesseraClient& client);
   ~RootView() override;

   void paint(juce::Graphics& g) override;
   void resized() override;

   /** Follows the new module's gateways, names its system and shows the single-channel page. */
   void coreConnectionModuleCreated(ITesseraConnectionModule& module) override;
   /** A lost system shows the discovery page, which says so: also in an editor opened while it is lost. */
   void lostSystemChanged(const LostSystem& lost) override;
   void AutomationGatewayConnectionStateChanged() override;
   void MixerGatewayConnectionStateChanged() override;

   /** The single-channel page when both gateways are connected, the discovery page otherwise. */
   void showViewForConnectionState();

   /** The name shown for a module's system: its name, else its address text, else "n/a". */
   static juce::String displayNameOf(ITesseraConnectionModule& module);

   WindowContext windowContext;

private:
   ITesseraClient& client;
   CustomLookAndFeel lookAndFeel;

public:
   DiscoveryView discoveryView;
   SingleChannelView singleChannelView;

private:
   Subscription pageSubscription;
};
