/*
 * Builds JUCE mouse events on the desktop's main mouse source and hands them straight to a
 * component's mouseDown, mouseDrag and mouseUp, so no window takes part.
 */
#include "source/support/SyntheticMouse.h"

juce::MouseEvent SyntheticMouse::event(juce::Component& component, juce::Point<float> position,
                                       juce::Point<float> pressPosition, int clicks, juce::ModifierKeys modifiers)
{
   const juce::Time now = juce::Time::getCurrentTime();
   // Event and press share one time, and the moved flag is set only when the two points differ.
   return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                           juce::MouseInputSource::defaultTiltY, &component, &component, now, pressPosition, now,
                           clicks, position != pressPosition);
}

void SyntheticMouse::drag(juce::Component& component, juce::Point<float> from,
                          std::initializer_list<juce::Point<float>> through)
{
   component.mouseDown(event(component, from, from));
   juce::Point<float> last = from;
   for (juce::Point<float> p : through)
   {
      component.mouseDrag(event(component, p, from));
      last = p;
   }
   // The release has no button modifier; with no points to move through, it lands on the press
   // point.
   component.mouseUp(event(component, last, from, 1, juce::ModifierKeys()));
}
