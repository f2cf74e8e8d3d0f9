/*
 * Turns mouse movement on a pad into a ratio on two axes, and a ratio back into the puck's place.
 * A press on the puck is handled by the puck, one elsewhere on the pad moves the puck there first
 * and then drives the same dragger. The puck reports through its own callbacks, which the pad
 * forwards to the ones its owner sets. Ratios from outside go through setBullsEyePositionRatio,
 * which calls none of them.
 */
#include "gui/PannerView.h"

#include <climits>

#include "gui/Constants.h"

namespace
{
/** The rectangle reduced by d on every side, never narrower or lower than 0. */
juce::Rectangle<float> inset(juce::Rectangle<float> r, float d)
{
   return {r.getX() + d, r.getY() + d, std::max(r.getWidth() - 2.0f * d, 0.0f),
           std::max(r.getHeight() - 2.0f * d, 0.0f)};
}

/** What the pad repaints around the puck after it moved. */
juce::Rectangle<int> neighbourhood(const juce::Component& c)
{
   // The result is in the coordinates of the component's parent, so it must be passed to the
   // parent's repaint, not to the component's own.
   return c.getBounds().expanded(100);
}
} // namespace

// ---- the puck ----

PannerView::BullsEye::BullsEye(PannerView& p) : pad(p)
{
   // Each edge demands more visible pixels than the puck has, so the constrainer keeps all of it
   // inside the pad and the dragged ratio stays within -1 to 1.
   constrainer.setMinimumOnscreenAmounts(INT_MAX, INT_MAX, INT_MAX, INT_MAX);
}

void PannerView::BullsEye::beginDrag(const juce::MouseEvent& e)
{
   // The dragger notes where in the puck the press lies, so the puck must already be in its
   // starting place. The drag by no distance that follows runs the constrainer once, which pulls
   // in a puck placed over the edge.
   dragger.startDraggingComponent(this, e);
   dragger.dragComponent(this, e, &constrainer);
}

void PannerView::BullsEye::mouseDown(const juce::MouseEvent& e)
{
   if (onDragStateChanged) onDragStateChanged(true);
   beginDrag(e);
}

void PannerView::BullsEye::mouseDrag(const juce::MouseEvent& e)
{
   dragger.dragComponent(this, e, &constrainer);
   // The ratio is read after the constrainer has placed the puck, so it describes where the puck
   // is and not where the mouse is.
   const juce::Point<float> ratio =
       ratioForBullsEyeTopLeft(getPosition(), {pad.getWidth(), pad.getHeight()}, {getWidth(), getHeight()});
   if (onPositionChanged) onPositionChanged(ratio);
   if (auto* parent = getParentComponent()) parent->repaint(neighbourhood(*this));
}

void PannerView::BullsEye::mouseUp(const juce::MouseEvent&)
{
   if (onDragStateChanged) onDragStateChanged(false);
}

void PannerView::BullsEye::paint(juce::Graphics& g)
{
   const auto& colours = Constants::gui().colours;
   const juce::Rectangle<float> bounds = getLocalBounds().toFloat();
   const float t = static_cast<float>(getWidth()) * 0.25f;

   g.setColour(colours.bullsEyeDark);
   // A stroke is centred on its outline, so an inset of half its thickness keeps the ring inside
   // the bounds. For a puck of 30 the ring is 7.5 thick and covers the outer 7.5 pixels.
   g.drawEllipse(inset(bounds, t * 0.5f), t);

   g.setColour(colours.bullsEyeLight);
   g.drawEllipse(inset(bounds, 0.5f), 1.0f);
   g.drawEllipse(inset(bounds, t), 1.0f);
   g.drawEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre(bounds.getCentre()), 1.0f);
}

// ---- the pad ----

PannerView::PannerView() : bullsEye(*this)
{
   // The pad's callback is looked up at each call, so the owner may set or replace it at any time
   // after construction.
   bullsEye.onPositionChanged = [this](juce::Point<float> ratio)
   {
      if (onPositionChanged) onPositionChanged(ratio);
   };
   bullsEye.onDragStateChanged = [this](bool dragging)
   {
      if (onDragStateChanged) onDragStateChanged(dragging);
   };
   bullsEye.setBounds(0, 0, bullsEyeSize, bullsEyeSize);
   bullsEye.setAlpha(0.8f);
   addAndMakeVisible(bullsEye);
}

// The centre can move only within the pad less half a puck on each side; hw and hh are half of
// that travel. In a pad of 230 x 230 with a puck of 30 the travel is 200, so the ratio (0.5, 0.5)
// gives x = 15 + 100 + 50 = 165 and y = 15 + 100 - 50 = 65. The y term is subtracted because
// pixels count downwards.
juce::Point<int> PannerView::bullsEyeCentreForRatio(juce::Rectangle<int> padBounds, int bullsEyeWidth,
                                                    juce::Point<float> ratio)
{
   const int r = bullsEyeWidth / 2;
   const float hw = static_cast<float>(std::max(padBounds.getWidth() - 2 * r, 0)) * 0.5f;
   const float hh = static_cast<float>(std::max(padBounds.getHeight() - 2 * r, 0)) * 0.5f;
   return {juce::roundToInt(static_cast<float>(padBounds.getX() + r) + hw + ratio.x * hw),
           juce::roundToInt(static_cast<float>(padBounds.getY() + r) + hh - ratio.y * hh)};
}

// The inverse of bullsEyeCentreForRatio, except for rounding to whole pixels. With the same pad of
// 230 and puck of 30, the top left (150, 50) gives -(150 / 200 * 2 - 1) = -0.5 for x, negated to
// 0.5, and 0.5 for y.
juce::Point<float> PannerView::ratioForBullsEyeTopLeft(juce::Point<int> topLeft, juce::Point<int> padSize,
                                                       juce::Point<int> size)
{
   // A pad no larger than the puck on an axis leaves it no room there: the centre, never a division by zero
   // whose infinity or NaN would be sent to the system as a position.
   const auto axis = [](int offset, int span)
   { return span > 0 ? -(static_cast<float>(offset) / static_cast<float>(span) * 2.0f - 1.0f) : 0.0f; };
   return {-axis(topLeft.x, padSize.x - size.x), axis(topLeft.y, padSize.y - size.y)};
}

void PannerView::setBullsEyePositionRatio(juce::Point<float> ratio)
{
   // Only this method stores the ratio; dragging reports a new one but leaves the stored one as it
   // is.
   positionRatio = ratio;
   bullsEye.setCentrePosition(bullsEyeCentreForRatio(getLocalBounds(), bullsEye.getWidth(), ratio));
   repaint(neighbourhood(bullsEye));
}

void PannerView::setBullsEyeVisible(bool visible)
{
   bullsEye.setVisible(visible);
}

void PannerView::setBorderColour(const juce::Colour& colour)
{
   if (colour == borderColour) return;
   borderColour = colour;
   repaint();
}

void PannerView::resized()
{
   // The ratio stays and the pixels follow, so a new pad size moves the puck to the place matching
   // the last ratio set from outside.
   setBullsEyePositionRatio(positionRatio);
}

void PannerView::mouseDown(const juce::MouseEvent& e)
{
   // The puck jumps under the press (its centre 1 pixel left of and 3 above it) and the drag continues from there.
   const float pw = static_cast<float>(bullsEye.getWidth());
   const float ph = static_cast<float>(bullsEye.getHeight());
   // For a puck of 30, a press at (100, 100) puts its top left at (84, 82). This must come before
   // beginDrag, which measures the grip from the puck's new place.
   bullsEye.setTopLeftPosition(juce::roundToInt(e.position.x - pw * 0.5f - 1.0f),
                               juce::roundToInt(e.position.y - ph * 0.5f - 3.0f));
   if (bullsEye.onDragStateChanged) bullsEye.onDragStateChanged(true);
   bullsEye.beginDrag(e);
}

void PannerView::mouseDrag(const juce::MouseEvent& e)
{
   // The event is relative to the pad here, but the dragger converts it to the puck's coordinates,
   // so the same code serves both.
   bullsEye.mouseDrag(e);
}

void PannerView::mouseUp(const juce::MouseEvent&)
{
   // Presses that began on the puck end in its own mouseUp, so each release is reported once.
   if (onDragStateChanged) onDragStateChanged(false);
}

void PannerView::paint(juce::Graphics& g)
{
   const Constants::Gui& gui = Constants::gui();
   const auto& colours = gui.colours;
   const juce::Rectangle<float> bounds = getLocalBounds().toFloat();

   g.setColour(borderColour);
   // The border is what remains visible of this fill once the background is laid over it, 1.4
   // pixels smaller on each side. With a transparent colour no rim shows.
   g.fillRoundedRectangle(bounds, gui.cornerSize);
   g.setColour(colours.pannerBackground);
   g.fillRoundedRectangle(inset(bounds, 1.4f), gui.cornerSize);

   const juce::Rectangle<float> field = inset(bounds, 5.4f);
   g.setColour(colours.pannerField);
   g.drawRect(field, 1.4f);

   const juce::Rectangle<float> grid = inset(field, 10.0f);
   // Eight steps span the grid. At a width of 160 a step is 20, the four circles have diameters of
   // 160, 120, 80 and 40, and nine lines run each way.
   const float step = grid.getWidth() * 0.125f;
   g.setColour(colours.pannerGrid);
   for (int k = 0; k < 4; ++k) g.drawEllipse(inset(grid, step * static_cast<float>(k)), 0.9f);
   for (int k = 0; k <= 8; ++k)
   {
      const float offset = step * static_cast<float>(k);
      g.drawLine(grid.getX(), grid.getY() + offset, grid.getRight(), grid.getY() + offset, 1.0f);
      g.drawLine(grid.getX() + offset, grid.getY(), grid.getX() + offset, grid.getBottom(), 1.0f);
   }
}
