// The controls of the followed channel: channel choice, map names, X/Y pad, crossfade, spread, trajectory transport
// and rate. It follows the channel as its own subscriber, converts between widget and system values, turns drags
// into touches, and follows the channel stored in the plug-in state.
#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/ChannelSelectorView.h"
#include "gui/CrossfadeSliderView.h"
#include "gui/PannerView.h"
#include "gui/RateSliderView.h"
#include "gui/SpreadSliderView.h"
#include "gui/TesseraSelectionView.h"
#include "gui/TrajectoryTransportView.h"
#include "plugin/PluginParametersBase.h"
#include "tessera/TesseraSingleChannelSubscriber.h"
#include "util/Subscription.h"

class ControlPaneView : public juce::Component,
                        public TesseraSingleChannelSubscriber,
                        public PluginParametersBase::Listener
{
public:
   ControlPaneView(ITesseraClient& client, PluginParametersBase& parameters);
   ~ControlPaneView() override;

   /** The pad's border: the colour of the map the crossfade leans to while a map is known, else the plain one. */
   void updatePannerViewBorderColourForCrossfadeValue();
   /** Enables the crossfade with both maps known, else parks it on the end of the known one. */
   void updateCrossfadeBasedOnCurrentSelectedTesseras();

   // From the subscriber base.
   void tesseraPositionUpdated(const juce::Point<float>& position) override;
   void tesseraNameUpdated(bool isTesseraA, const juce::String& name) override;
   void tesseraIdUpdated(int tesseraAId, int tesseraBId) override;
   void tesseraCrossfadeUpdated(float crossfade) override;
   void tesseraSpreadUpdated(float spreadPercent) override;
   void tesseraRateUpdated(float rate) override;
   void tesseraTrajectoryNameUpdated(const juce::String& name) override;
   void tesseraTrajectoryIdUpdated(int trajectoryId) override;
   void tesseraTrajectoryStatusUpdated(const TrajectoryStatus& status) override;
   /** The puck at the centre, spread and rate at 0: as the pane shows a channel that has reported nothing. */
   void tesseraChannelValuesUnknown() override;

   // From the plug-in state.
   void pluginStateUpdatedSelectedChannelIndex(int index) override;

   PannerView& getPannerView() { return mPannerView; }
   ChannelSelectorView& getChannelSelectorView() { return mChannelSelectorView; }
   TesseraSelectionView& getTesseraSelectionView() { return mTesseraSelectionView; }
   CrossfadeSliderView& getCrossfadeSliderView() { return mCrossfadeSliderView; }
   SpreadSliderView& getSpreadSliderView() { return mSpreadSliderView; }
   TrajectoryTransportView& getTrajectoryTransportView() { return mTrajectoryTransportView; }
   RateSliderView& getRateSliderView() { return mRateSliderView; }

   void paint(juce::Graphics& g) override;
   void resized() override;

private:
   using TouchCall = std::function<Subscription(ITesseraClient&, int)>;

   /** Holds a touch of the subject while the widget is dragged and gives it back when the drag ends. */
   std::function<void(bool)> makeTouchHandler(Subscription& handle, TouchCall call);

   ITesseraClient& mClient;
   PluginParametersBase& mParameters;
   Subscription mParametersSubscription;
   PannerView mPannerView;
   ChannelSelectorView mChannelSelectorView;
   TesseraSelectionView mTesseraSelectionView;
   CrossfadeSliderView mCrossfadeSliderView;
   SpreadSliderView mSpreadSliderView;
   TrajectoryTransportView mTrajectoryTransportView;
   RateSliderView mRateSliderView;
   Subscription mXYTouch;
   Subscription mCrossfadeTouch;
   Subscription mSpreadTouch;
   Subscription mRateTouch;
   // The followed channel's crossfade as last reported or set by the user: a parked slider keeps it aside and
   // shows it once both maps are known, whichever report came first.
   std::optional<double> mCrossfade;
};
