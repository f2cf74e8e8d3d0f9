/*
 * Binds the channel selector, panner, sliders and transport to the one selected channel. User
 * changes go out through the setTessera calls, and the system's reports come back through the
 * Updated overrides, which move the controls. A channel choice is only written to the plug-in
 * parameters; pluginStateUpdatedSelectedChannelIndex() is where the pane selects and subscribes
 * it. mCrossfade carries the latest crossfade in percent between these paths, because the slider
 * may be parked when a report comes.
 */
#include "gui/ControlPaneView.h"

#include <cmath>

#include "gui/Constants.h"
#include "util/LogRate.h"

namespace
{
/** A value from the system that no control can show (not a number, or infinite) is logged and left out. */
bool isShowable(float value, const char* what, LogRate& rate)
{
   if (std::isfinite(value)) return true;
   TESSERIX_LOG_RATED_WARN(rate, "{} value {} cannot be shown", what, value);
   return false;
}
} // namespace

ControlPaneView::ControlPaneView(ITesseraClient& client, PluginParametersBase& parameters)
    : TesseraSingleChannelSubscriber(client, "Control Pane"), mClient(client), mParameters(parameters),
      mChannelSelectorView(client)
{
   mChannelSelectorView.onChannelSelected = [this](int index) { mParameters.setSelectedChannelIndex(index, nullptr); };

   // The panner works in ratios and the system in thousandths: a ratio of 0.25 is sent as 250, and
   // tesseraPositionUpdated() divides by 1000 again.
   mPannerView.onPositionChanged = [this](juce::Point<float> ratio)
   { setTesseraPosition(ratio.x * 1000.0f, ratio.y * 1000.0f); };
   mPannerView.onDragStateChanged =
       makeTouchHandler(mXYTouch, [](ITesseraClient& c, int channel) { return c.touchChannelXY(channel); });
   addAndMakeVisible(mPannerView);
   addAndMakeVisible(mChannelSelectorView);
   addAndMakeVisible(mTesseraSelectionView);

   mCrossfadeSliderView.onValueChanged = [this](float value)
   {
      // Kept in percent, so that a later setEnabled() is given the user's value and not an older
      // report; the system is sent the fraction, 25 as 0.25.
      mCrossfade = value;
      setTesseraCrossfade(value / 100.0f);
      updatePannerViewBorderColourForCrossfadeValue();
   };
   mCrossfadeSliderView.onDragStateChanged = makeTouchHandler(mCrossfadeTouch, [](ITesseraClient& c, int channel)
                                                              { return c.touchChannelCrossfade(channel); });
   addAndMakeVisible(mCrossfadeSliderView);

   mSpreadSliderView.onValueChanged = [this](float percent) { setTesseraSpread(percent / 100.0f); };
   mSpreadSliderView.onDragStateChanged =
       makeTouchHandler(mSpreadTouch, [](ITesseraClient& c, int channel) { return c.touchChannelSpread(channel); });
   addAndMakeVisible(mSpreadSliderView);

   // The button shows the requested state at once, before the system confirms it.
   mTrajectoryTransportView.onPlay = [this]
   {
      mTrajectoryTransportView.setPlayButtonState(true);
      setTesseraTrajectoryStatus(TrajectoryStatus::playing());
   };
   mTrajectoryTransportView.onPause = [this]
   {
      mTrajectoryTransportView.setPlayButtonState(false);
      setTesseraTrajectoryStatus(TrajectoryStatus::paused());
   };
   mTrajectoryTransportView.onStop = [this]
   {
      mTrajectoryTransportView.setPlayButtonState(false);
      setTesseraTrajectoryStatus(TrajectoryStatus::stopped());
   };
   addAndMakeVisible(mTrajectoryTransportView);

   mRateSliderView.onValueChanged = [this](float rate) { setTesseraRate(rate); };
   mRateSliderView.onDragStateChanged =
       makeTouchHandler(mRateTouch, [](ITesseraClient& c, int channel) { return c.touchChannelRate(channel); });
   addAndMakeVisible(mRateSliderView);

   // Reports the stored channel at once, so it is selected and subscribed before the constructor returns.
   mParametersSubscription = mParameters.addListener(this, true);
}

ControlPaneView::~ControlPaneView()
{
   // A drag cut short by closing the editor gives its touch back.
   mRateTouch.reset();
   mSpreadTouch.reset();
   mCrossfadeTouch.reset();
   mXYTouch.reset();
}

// The handler keeps references to this pane and to the handle, so it must not outlive them. The
// handle holds the touch for as long as the drag lasts.
std::function<void(bool)> ControlPaneView::makeTouchHandler(Subscription& handle, TouchCall touch)
{
   return [this, &handle, touch](bool dragging)
   {
      if (dragging)
      {
         // The channel is read when the drag starts, not when the handler is made. An earlier
         // touch stays in the handle until the new call has returned.
         Subscription touched = touch(mClient, mChannelSelectorView.getCurrentSelectedIndex());
         handle = std::move(touched);
      }
      else
         handle.reset();
   };
}

void ControlPaneView::updatePannerViewBorderColourForCrossfadeValue()
{
   const auto& colours = Constants::gui().colours;
   juce::Colour colour = colours.pannerBorder;
   // With neither tessera active the neutral border stays. Otherwise only the A end (0) gives A's
   // colour; 0.5 percent already gives B's. The slider is read instead of mCrossfade, so a report
   // held back while it is parked does not change the colour.
   if (isTesseraActive(TesseraAB::A) || isTesseraActive(TesseraAB::B))
      colour = mCrossfadeSliderView.getValue() <= 0.0 ? colours.tesseraA : colours.tesseraB;
   mPannerView.setBorderColour(colour);
}

void ControlPaneView::updateCrossfadeBasedOnCurrentSelectedTesseras()
{
   // Leaving the park, the slider takes the crossfade that came while it was parked, if any.
   const double current = mCrossfade.value_or(mCrossfadeSliderView.getValue());
   mCrossfadeSliderView.setEnabled(isTesseraActive(TesseraAB::A), isTesseraActive(TesseraAB::B), current);
}

void ControlPaneView::tesseraPositionUpdated(const juce::Point<float>& position)
{
   // Both coordinates must be finite before the panner moves. A bad x skips the check of y, so one
   // report asks for at most one warning.
   if (!isShowable(position.x, "Position", getLogRate()) || !isShowable(position.y, "Position", getLogRate())) return;
   mPannerView.setBullsEyePositionRatio(position / 1000.0f);
}

void ControlPaneView::tesseraNameUpdated(bool isTesseraA, const juce::String& name)
{
   mTesseraSelectionView.setTesseraName(isTesseraA, name);
   // The slider's enabled ends are refreshed here, on a name report; tesseraIdUpdated() refreshes
   // only the bull's eye and the border.
   updateCrossfadeBasedOnCurrentSelectedTesseras();
}

void ControlPaneView::tesseraIdUpdated(int tesseraAId, int tesseraBId)
{
   // A negative id means no tessera and 0 is a valid one: ids -1 and 7 show the bull's eye, -1 and
   // -1 hide it.
   mPannerView.setBullsEyeVisible(tesseraAId >= 0 || tesseraBId >= 0);
   updatePannerViewBorderColourForCrossfadeValue();
}

void ControlPaneView::tesseraCrossfadeUpdated(float crossfade)
{
   // Checked before anything is stored, so a rejected report leaves mCrossfade, slider and border
   // as they were.
   if (!isShowable(crossfade, "Crossfade", getLogRate())) return;
   // A slider parked on a map's end stays there until both maps are known, in whatever order the reports come.
   mCrossfade = crossfade * 100.0f;
   // A report of 0.35 becomes 35 percent. While the slider is parked the value waits in
   // mCrossfade, and updateCrossfadeBasedOnCurrentSelectedTesseras() hands it over.
   if (!mCrossfadeSliderView.isParked()) mCrossfadeSliderView.setValue(crossfade * 100.0f);
   updatePannerViewBorderColourForCrossfadeValue();
}

void ControlPaneView::tesseraSpreadUpdated(float spreadPercent)
{
   if (!isShowable(spreadPercent, "Spread", getLogRate())) return;
   mSpreadSliderView.setValue(spreadPercent);
}

void ControlPaneView::tesseraRateUpdated(float rate)
{
   if (!isShowable(rate, "Rate", getLogRate())) return;
   mRateSliderView.setValue(rate);
}

void ControlPaneView::tesseraTrajectoryNameUpdated(const juce::String& name)
{
   mTrajectoryTransportView.setTrajectoryName(name);
}

void ControlPaneView::tesseraTrajectoryIdUpdated(int trajectoryId)
{
   mTrajectoryTransportView.setTrajectoryEnabled(trajectoryId >= 0);
}

void ControlPaneView::tesseraTrajectoryStatusUpdated(const TrajectoryStatus& status)
{
   mTrajectoryTransportView.setPlayButtonState(status.isPlaying());
}

void ControlPaneView::tesseraChannelValuesUnknown()
{
   // The crossfade rests parked until both maps of this channel are known; then it takes what this channel reports.
   mCrossfade.reset();
   // The empty point is ratio (0, 0). These resets touch the views alone and send nothing from
   // here.
   mPannerView.setBullsEyePositionRatio({});
   mSpreadSliderView.setValue(0.0f);
   mRateSliderView.setValue(0.0f);
}

void ControlPaneView::pluginStateUpdatedSelectedChannelIndex(int index)
{
   // Must run before subscribeToChannel() below changes the subscribed index. A repeated report of
   // the same channel keeps its crossfade.
   if (index != getCurrentSubscribedChannelIndex()) mCrossfade.reset(); // another channel's value
   // Selects without notifying, so the selector does not report the index back to the parameters.
   mChannelSelectorView.setSelectedChannelIndex(index);
   subscribeToChannel(index);
   // An index of -1 ("None") disables rate and spread. The crossfade is left out, as its state
   // depends on which tesseras are active.
   mRateSliderView.setEnabled(index >= 0);
   mSpreadSliderView.setEnabled(index >= 0);
}

void ControlPaneView::resized()
{
   const juce::Rectangle<int> b = getLocalBounds();
   // The panner's share of the width is the shorter side. At 784 by 300 it is 284 wide from x = 8,
   // and the column starts at 300 with 784 - 300 - 8 = 476. A pane taller than wide leaves the
   // column no width, hence the clamps to 0.
   const int side = std::min(b.getWidth(), b.getHeight());
   mPannerView.setBounds(b.getX() + 8, b.getY() + 8, std::max(side - 16, 0), std::max(b.getHeight() - 16, 0));

   juce::FlexBox column;
   column.flexDirection = juce::FlexBox::Direction::column;
   column.flexWrap = juce::FlexBox::Wrap::noWrap;
   column.alignContent = juce::FlexBox::AlignContent::stretch;
   column.alignItems = juce::FlexBox::AlignItems::stretch;
   column.justifyContent = juce::FlexBox::JustifyContent::flexStart;
   const juce::FlexItem::Margin margin(4.0f, 0.0f, 4.0f, 0.0f);
   // At height 300 the column has 292, less 48 for six items' margins: 244 shared over 5.68 parts
   // gives the selector about 29 and each other row about 43.
   column.items.add(juce::FlexItem(mChannelSelectorView).withFlex(0.68f).withMargin(margin));
   // The list's order is the order from top to bottom. Its type is spelled out because the
   // pointers are of different classes.
   for (juce::Component* c :
        std::initializer_list<juce::Component*>{&mTesseraSelectionView, &mCrossfadeSliderView, &mSpreadSliderView,
                                                &mTrajectoryTransportView, &mRateSliderView})
      column.items.add(juce::FlexItem(*c).withFlex(1.0f).withMargin(margin));
   column.performLayout(juce::Rectangle<int>(b.getX() + side, b.getY() + 4, std::max(b.getWidth() - side - 8, 0),
                                             std::max(b.getHeight() - 8, 0)));
}

void ControlPaneView::paint(juce::Graphics& g)
{
   const Constants::Gui& gui = Constants::gui();
   const juce::Rectangle<float> bounds = getLocalBounds().toFloat();
   g.setColour(gui.colours.paneBackground);
   g.fillRoundedRectangle(bounds, gui.cornerSize);
   g.drawRoundedRectangle(bounds, gui.cornerSize, 1.0f);
}
