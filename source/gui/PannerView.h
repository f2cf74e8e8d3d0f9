// The X/Y pad: a square field with a grid and a draggable puck that shows the channel's position as a ratio from
// -1 to 1 on each axis (y up). It reports the user's drags and is told the position, the puck's visibility and the
// border colour from outside; values set from outside are never reported back.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

class PannerView : public juce::Component
{
public:
   /** The puck. It keeps itself wholly inside the pad while dragged. */
   class BullsEye : public juce::Component
   {
   public:
      explicit BullsEye(PannerView& pad);

      std::function<void(juce::Point<float>)> onPositionChanged;
      std::function<void(bool)> onDragStateChanged;

      void paint(juce::Graphics& g) override;
      void resized() override {}
      void mouseDown(const juce::MouseEvent& e) override;
      void mouseDrag(const juce::MouseEvent& e) override;
      void mouseUp(const juce::MouseEvent& e) override;

   private:
      friend class PannerView;

      /** Starts dragging with the press and pulls the puck back inside the pad; reports nothing. */
      void beginDrag(const juce::MouseEvent& e);

      PannerView& pad;
      juce::ComponentDragger dragger;
      juce::ComponentBoundsConstrainer constrainer;
   };

   static constexpr int bullsEyeSize = 30;

   PannerView();

   std::function<void(juce::Point<float>)> onPositionChanged;
   std::function<void(bool)> onDragStateChanged;

   /** Places the puck at the ratio (not clamped) without reporting it. */
   void setBullsEyePositionRatio(juce::Point<float> ratio);
   void setBullsEyeVisible(bool visible);
   /** Repaints only when the colour changes. */
   void setBorderColour(const juce::Colour& colour);

   juce::Point<float> getBullsEyePositionRatio() const { return positionRatio; }
   juce::Colour getBorderColour() const { return borderColour; }
   const BullsEye& getBullsEye() const { return bullsEye; }

   /** The puck's centre for a ratio in a pad with these local bounds. */
   static juce::Point<int> bullsEyeCentreForRatio(juce::Rectangle<int> padBounds, int bullsEyeWidth,
                                                  juce::Point<float> ratio);
   /** The ratio of a puck whose top-left corner is at the point, in a pad of the size. */
   static juce::Point<float> ratioForBullsEyeTopLeft(juce::Point<int> topLeft, juce::Point<int> padSize,
                                                     juce::Point<int> bullsEyeSize);

   void paint(juce::Graphics& g) override;
   void resized() override;
   void mouseDown(const juce::MouseEvent& e) override;
   void mouseDrag(const juce::MouseEvent& e) override;
   void mouseUp(const juce::MouseEvent& e) override;

private:
   BullsEye bullsEye;
   juce::Point<float> positionRatio;
   juce::Colour borderColour{0x00000000};
};
