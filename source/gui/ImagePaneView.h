// A pane showing one image, kept in proportion inside a margin, that reports clicks.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

class ImagePaneView : public juce::Component
{
public:
   ImagePaneView();

   void setImage(const juce::Image& image);
   /** The margin on each side as a share of the pane's width and height; applied at the next layout. */
   void setProportionalMargin(juce::Point<float> margin) { proportionalMargin = margin; }

   void paint(juce::Graphics& g) override;
   void resized() override;
   void mouseDown(const juce::MouseEvent& event) override;

   std::function<void()> onClick;
   juce::ImageComponent image;

private:
   juce::Point<float> proportionalMargin;
};
