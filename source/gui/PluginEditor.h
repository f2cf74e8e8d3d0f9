// The plug-in's window: 800 x 512, fixed, holding the root view. It owns nothing of the network and keeps
// nothing: everything is rebuilt from the client and the parameters each time the host opens it. Making one shows
// nothing yet (a host may make one only to ask about it); it tells its owner when it is put on screen.
#pragma once

#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/RootView.h"

class PluginEditor : public juce::AudioProcessorEditor
{
public:
   PluginEditor(juce::AudioProcessor& processor, PluginParametersBase& parameters, ITesseraClient& client);
   ~PluginEditor() override;

   void paint(juce::Graphics& g) override;
   void resized() override;

   RootView& getRootView() { return rootView; }

   /** Message thread: called each time the editor becomes visible inside a parent or on the desktop. */
   std::function<void()> onShown;

private:
   void visibilityChanged() override;
   void parentHierarchyChanged() override;
   void tellIfShown();

   RootView rootView;
};
