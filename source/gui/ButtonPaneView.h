// A pane with a centred text above one wide button, as the help and support panes of the discovery page.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

class ButtonPaneView : public juce::Component
{
public:
   ButtonPaneView(const juce::String& labelText, const juce::String& buttonText);

   void paint(juce::Graphics& g) override;
   void resized() override;

   juce::Label label;
   juce::TextButton button;
   /** The button's click action, for the owner to set. */
   std::function<void()>& onClick = button.onClick;
};
