/*
 * Reads the widgets of a control pane into one plain value, and prints such a value as a sentence
 * so that a failed comparison can show what each pane displayed.
 */
#include "source/support/ShownChannel.h"

ShownChannel ShownChannel::of(ControlPaneView& pane)
{
   // The values fill the members in their declared order, so a member moved or inserted in the
   // struct needs the same change here.
   return {pane.getPannerView().getBullsEye().isVisible(),
           pane.getPannerView().getBullsEyePositionRatio(),
           pane.getCrossfadeSliderView().getSlider().isEnabled(),
           pane.getCrossfadeSliderView().getValue(),
           SpreadSliderView::percentForPosition(pane.getSpreadSliderView().getSlider().getValue()),
           pane.getRateSliderView().getSlider().getValue(),
           pane.getTrajectoryTransportView().getPlayPauseButton().isVisible(),
           pane.getTesseraSelectionView().getTesseraName(true)};
}

std::ostream& operator<<(std::ostream& os, const ShownChannel& s)
{
   return os << "puck " << (s.puckVisible ? "shown" : "hidden") << " at (" << s.puck.x << ", " << s.puck.y
             << "), crossfade " << s.crossfade << (s.crossfadeEnabled ? "" : " (parked)") << ", spread " << s.spread
             << ", rate " << s.rate << ", transport " << (s.transportVisible ? "shown" : "hidden") << ", map A '"
             << s.mapA << "'";
}
