// The channel combo box: "None" and the system's first 32 channels by number and name. It fills in the names
// itself as they arrive and reports the user's choice as a channel index (-1 for "None").
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tessera/TesseraMultiChannelSubscriber.h"

class ChannelSelectorView : public juce::Component,
                            public juce::ComboBox::Listener,
                            public TesseraMultiChannelSubscriber
{
public:
   explicit ChannelSelectorView(ITesseraClient& client);
   ~ChannelSelectorView() override;

   std::function<void(int)> onChannelSelected;

   /** The channel index of the item shown; -1 for "None" or no item. */
   int getCurrentSelectedIndex() const;
   /** Selects the channel's item (or "None" for a negative index) without reporting it. */
   void setSelectedChannelIndex(int index);

   const juce::ComboBox& getComboBox() const { return comboBox; }
   juce::ComboBox& getComboBox() { return comboBox; }

   void comboBoxChanged(juce::ComboBox* box) override;
   void tesseraChannelNameUpdated(int channelIndex, juce::StringRef name) override;

   void paint(juce::Graphics& g) override;
   void resized() override;

private:
   juce::ComboBox comboBox;
   int selectedItemId = -1;
};
