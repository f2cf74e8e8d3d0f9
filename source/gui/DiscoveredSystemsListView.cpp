#include "gui/DiscoveredSystemsListView.h"

#include "gui/Constants.h"

DiscoveredSystemsListView::Row::Row(const juce::String& systemName, const juce::String& moduleName)
    : juce::Button("DiscoveredSystemsListView::Row")
{
   title.setText(systemName);
   title.setProperties({juce::Justification::bottomLeft, juce::Font(), juce::Colours::white});
   subtitle.setText(moduleName);
   subtitle.setProperties({juce::Justification::topLeft, juce::Font(), Constants::gui().colours.text});
   // The whole row is the button: the labels let clicks through.
   title.setInterceptsMouseClicks(false, false);
   subtitle.setInterceptsMouseClicks(false, false);
   addAndMakeVisible(title);
   addAndMakeVisible(subtitle);
}

void DiscoveredSystemsListView::Row::setSubtitle(juce::StringRef text)
{
   subtitle.setText(juce::String(text.text));
}

void DiscoveredSystemsListView::Row::resized()
{
   const auto bounds = getLocalBounds();
   const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
   const int half = h / 2;
   const int labelWidth = (w - 20 > 20) ? w - 40 : 0;
   title.setBounds(x + 20, y + 2, labelWidth, juce::jmax(0, half - 4));
   subtitle.setBounds(x + 20, y + half + 2, labelWidth, juce::jmax(0, h - half - 4));
}

void DiscoveredSystemsListView::Row::paintButton(juce::Graphics& g, bool, bool)
{
   g.setColour(Constants::gui().colours.surfacePressed);
   g.fillRoundedRectangle(getLocalBounds().toFloat(), 10.0f);
}

DiscoveredSystemsListView::DiscoveredSystemsListView(ITesseraClient& tesseraClient, WindowContext& context)
    : client(tesseraClient), windowContext(context)
{
   const auto& colours = Constants::gui().colours;

   title.setText("Connect to a Tessera System", juce::dontSendNotification);
   title.setJustificationType(juce::Justification::centred);
   title.setColour(juce::Label::textColourId, colours.text);
   addAndMakeVisible(title);

   connectManuallyButton.onClick = [this]
   {
      addressBox.setVisible(true);
      // Focus can go only to an entry on screen.
      if (addressBox.editor.isShowing()) addressBox.editor.grabKeyboardFocus();
   };
   connectManuallyButton.setText("Connect manually");
   connectManuallyButton.setColour(juce::TextButton::buttonColourId, colours.surface);
   connectManuallyButton.setColour(juce::TextButton::textColourOffId, colours.text);
   connectManuallyButton.setRoundedCorners({false, false, true, true});
   addAndMakeVisible(connectManuallyButton);

   addressBox.labelJustification = juce::Justification::left;
   addressBox.editorJustification = juce::Justification::centred;
   addressBox.hideLabelWhenNotEmpty = false;
   addressBox.label.setJustification(addressBox.labelJustification);
   addressBox.editor.setJustification(addressBox.editorJustification);
   addressBox.onCancel = [this] { addressBox.setVisible(false); };
   addressBox.onCommit = [this](const juce::String& text) { commitAddress(text); };
   addChildComponent(addressBox);

   client.addListener(this);
}

DiscoveredSystemsListView::~DiscoveredSystemsListView()
{
   client.removeListener(this);
}

void DiscoveredSystemsListView::commitAddress(const juce::String& text)
{
   if (text.isEmpty()) return;
   if (!client.connectWithIpAddress(text))
   {
      addressBox.editor.setText({}, true);
      return;
   }
   windowContext.selectedPage.set(WindowContext::SINGLE_CHANNEL);
}

void DiscoveredSystemsListView::coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info)
{
   const auto known = rowsByName.find(systemName);
   if (known != rowsByName.end())
   {
      known->second->setSubtitle(info.moduleName);
      return;
   }

   auto* row = rows.add(new Row(systemName, info.moduleName));
   rowsByName.emplace(systemName, row);
   row->onClick = [this, systemName]
   {
      client.connectWithSystemName(systemName);
      windowContext.selectedPage.set(WindowContext::SINGLE_CHANNEL);
   };
   addAndMakeVisible(row);
   placeRow(rows.size() - 1);
   placeManualConnection();
}

void DiscoveredSystemsListView::coreSystemLost(const juce::String& systemName)
{
   const auto known = rowsByName.find(systemName);
   if (known == rowsByName.end()) return;
   const int index = known->second->index;
   rowsByName.erase(known);
   rows.remove(index);
   for (int i = index; i < rows.size(); ++i) placeRow(i);
   placeManualConnection();
}

void DiscoveredSystemsListView::paint(juce::Graphics& g)
{
   g.setColour(Constants::gui().colours.surfaceRaised);
   g.fillRoundedRectangle(getLocalBounds().toFloat(), 10.0f);
}

namespace
{
constexpr int titleHeight = 40, rowHeight = 80, manualConnectionHeight = 60;
} // namespace

juce::Rectangle<int> DiscoveredSystemsListView::rowBounds(int index) const
{
   // The rows stack below the title, each in a slot of its height, cut off where the list ends.
   const auto bounds = getLocalBounds();
   const int top = bounds.getY() + juce::jmin(bounds.getHeight(), titleHeight);
   const int below = bounds.getBottom() - top;
   const int offset = juce::jmin(rowHeight * index, below);
   return juce::Rectangle<int>(bounds.getX(), top + offset, bounds.getWidth(), juce::jmin(rowHeight, below - offset))
       .reduced(10);
}

void DiscoveredSystemsListView::placeRow(int index)
{
   Row& row = *rows[index];
   row.index = index;
   row.setBounds(rowBounds(index));
   ++numRowsPlaced;
}

void DiscoveredSystemsListView::placeManualConnection()
{
   // At the bottom of what the rows leave.
   const auto bounds = getLocalBounds();
   const int top = bounds.getY() + juce::jmin(bounds.getHeight(), titleHeight);
   const int rowsEnd = top + juce::jmin(rowHeight * rows.size(), bounds.getBottom() - top);
   const int height = juce::jmin(manualConnectionHeight, bounds.getBottom() - rowsEnd);
   const juce::Rectangle<int> bottom(bounds.getX(), bounds.getBottom() - height, bounds.getWidth(), height);
   connectManuallyButton.setBounds(bottom);
   addressBox.setBounds(bottom.reduced(10));
}

void DiscoveredSystemsListView::resized()
{
   auto area = getLocalBounds();
   title.setBounds(area.removeFromTop(juce::jmin(area.getHeight(), titleHeight)));
   for (int i = 0; i < rows.size(); ++i) placeRow(i);
   placeManualConnection();
}
