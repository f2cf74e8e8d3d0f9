/*
 * Keeps two full-size pages on top of each other and shows one of them, chosen by selectedPage in
 * the window context. Events from the client and the gateways only set that value; the
 * subscription made in the constructor turns it into visibility. A new module, a lost system and a
 * gateway's change of state can each switch the page.
 */
#include "gui/RootView.h"

#include "gui/Constants.h"
#include "tessera/ConnectionModuleNames.h"

RootView::RootView(PluginParametersBase& parameters, ITesseraClient& tesseraClient)
    : client(tesseraClient), discoveryView(tesseraClient, windowContext),
      singleChannelView(parameters, tesseraClient, windowContext)
{
   setSize(Constants::gui().editorWidth, Constants::gui().editorHeight);
   setLookAndFeel(&lookAndFeel);
   addAndMakeVisible(discoveryView);
   addChildComponent(singleChannelView);

   // Registering can replay an existing module at once, so it comes after both views have been
   // built and added.
   client.addListener(this);
   if (client.isConnected()) windowContext.selectedPage.set(WindowContext::SINGLE_CHANNEL);

   pageSubscription = windowContext.selectedPage.subscribe(
       [this](WindowContext::SelectedPage page)
       {
          discoveryView.setVisible(page == WindowContext::DISCOVERY);
          singleChannelView.setVisible(page == WindowContext::SINGLE_CHANNEL);
       });
}

RootView::~RootView()
{
   // The look and feel is a member, so the component must let go of it before it is destroyed.
   setLookAndFeel(nullptr);
   client.removeListener(this);
   // The subscription's callback captures this and touches both views, so it is dropped while they
   // still exist.
   pageSubscription = {};
}

void RootView::paint(juce::Graphics& g)
{
   g.fillAll(Constants::gui().colours.paneBackground);
}

void RootView::resized()
{
   discoveryView.setBounds(getLocalBounds());
   singleChannelView.setBounds(getLocalBounds());
}

juce::String RootView::displayNameOf(ITesseraConnectionModule& module)
{
   return ConnectionModuleNames::displayNameOf(module);
}

void RootView::coreConnectionModuleCreated(ITesseraConnectionModule& module)
{
   // The gateways and the name are set before the page, so the single-channel page comes up with
   // its module's data in place.
   SetAutomationGateway(module.GetAutomationGateway());
   SetMixerGateway(module.GetMixerGateway(), false);
   windowContext.systemName.set(displayNameOf(module));
   windowContext.selectedPage.set(WindowContext::SINGLE_CHANNEL);
}

void RootView::lostSystemChanged(const LostSystem& lost)
{
   // Only a loss changes the page; the notice that nothing is lost any more leaves it alone.
   if (lost.isLost()) windowContext.selectedPage.set(WindowContext::DISCOVERY);
}

void RootView::AutomationGatewayConnectionStateChanged()
{
   showViewForConnectionState();
}

void RootView::MixerGatewayConnectionStateChanged()
{
   showViewForConnectionState();
}

// Both gateways must be connected for the single-channel page. If either drops, discovery shows,
// and when they return one after the other the page changes back only with the second.
void RootView::showViewForConnectionState()
{
   // The subscriber interfaces answer with the dummy gateways, never connected, when they follow none.
   const bool connected = GetAutomationGateway()->IsConnected() && GetMixerGateway()->IsConnected();
   windowContext.selectedPage.set(connected ? WindowContext::SINGLE_CHANNEL : WindowContext::DISCOVERY);
}
