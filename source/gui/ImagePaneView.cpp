/*
 * Draws a rounded background with an image component on top, and calls onClick when the pane is
 * pressed.
 */
#include "gui/ImagePaneView.h"

#include "gui/Constants.h"

ImagePaneView::ImagePaneView()
{
   // The image lets the mouse through, so presses on it reach the pane's own mouseDown.
   image.setInterceptsMouseClicks(false, false);
   addAndMakeVisible(image);
}

void ImagePaneView::setImage(const juce::Image& newImage)
{
   image.setImage(newImage);
}

void ImagePaneView::paint(juce::Graphics& g)
{
   g.setColour(Constants::gui().colours.surface);
   g.fillRoundedRectangle(getLocalBounds().toFloat(), Constants::gui().cornerSize);
}

void ImagePaneView::resized()
{
   const auto bounds = getLocalBounds();
   // A share of 0.2 on a pane 210 wide gives 42 on each side and 126 for the image.
   const int mx = proportionOfWidth(proportionalMargin.x), my = proportionOfHeight(proportionalMargin.y);
   image.setBounds(bounds.getX() + mx, bounds.getY() + my, juce::jmax(0, bounds.getWidth() - 2 * mx),
                   juce::jmax(0, bounds.getHeight() - 2 * my));
}

void ImagePaneView::mouseDown(const juce::MouseEvent& event)
{
   if (event.mouseWasClicked() && onClick) onClick();
}
