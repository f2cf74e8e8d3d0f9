#include "gui/ChannelSelectorView.h"

#include "gui/Constants.h"

namespace
{
constexpr int noneItemId = -1;

juce::String itemText(int channelNumber, juce::StringRef name)
{
   return juce::String(channelNumber) + ": " + juce::String(name);
}
} // namespace

ChannelSelectorView::ChannelSelectorView(ITesseraClient& client) : TesseraMultiChannelSubscriber(client)
{
   comboBox.addItem("None", noneItemId);
   for (int n = 1; n <= numChannels; ++n) comboBox.addItem(itemText(n, ""), n);
   comboBox.setScrollWheelEnabled(true);
   comboBox.setColour(juce::ComboBox::textColourId, Constants::gui().colours.black);
   comboBox.setColour(juce::ComboBox::arrowColourId, Constants::gui().colours.black);
   addAndMakeVisible(comboBox);
   comboBox.addListener(this);

   // The gateway tells a new subscriber the names it already knows at once, which during the base's construction
   // reached no item. Subscribing again now that the items exist (the client replays its module) keeps the
   // gateway's records and their values: only the subscription count grows, and leaving the gateway drops all.
   client.addListener(this);
}

ChannelSelectorView::~ChannelSelectorView()
{
   comboBox.removeListener(this);
}

int ChannelSelectorView::getCurrentSelectedIndex() const
{
   const int index = comboBox.getSelectedItemIndex();
   return index <= 0 ? -1 : index - 1;
}

void ChannelSelectorView::setSelectedChannelIndex(int index)
{
   selectedItemId = index < 0 ? noneItemId : index + 1;
   comboBox.setSelectedId(selectedItemId, juce::dontSendNotification);
}

void ChannelSelectorView::comboBoxChanged(juce::ComboBox* box)
{
   if (box != &comboBox) return;
   selectedItemId = comboBox.getSelectedId();
   if (onChannelSelected) onChannelSelected(selectedItemId < 1 ? -1 : selectedItemId - 1);
}

void ChannelSelectorView::tesseraChannelNameUpdated(int channelIndex, juce::StringRef name)
{
   if (channelIndex < 0 || channelIndex >= numChannels) return;
   const int itemId = channelIndex + 1;
   const juce::String text = itemText(itemId, name);
   comboBox.changeItemText(itemId, text);
   // The shown text does not follow an item's new text by itself; selecting it by its text again does.
   if (selectedItemId == itemId) comboBox.setText(text, juce::sendNotificationAsync);
}

void ChannelSelectorView::paint(juce::Graphics& g)
{
   g.setColour(Constants::gui().colours.selectorBackground);
   g.fillRoundedRectangle(getLocalBounds().toFloat(), Constants::gui().cornerSize);
}

void ChannelSelectorView::resized()
{
   const juce::Rectangle<int> b = getLocalBounds();
   comboBox.setBounds(b.getX() + 8, b.getY() + 8, std::max(b.getWidth() - 16, 0), std::max(b.getHeight() - 16, 0));
}
