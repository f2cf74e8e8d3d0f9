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
   for (auto* row : rows)
      if (row->getRowTitle() == systemName)
      {
         row->setSubtitle(info.moduleName);
         return;
      }

   auto* row = rows.add(new Row(systemName, info.moduleName));
   row->onClick = [this, systemName]
   {
      client.connectWithSystemName(systemName);
      windowContext.selectedPage.set(WindowContext::SINGLE_CHANNEL);
   };
   addAndMakeVisible(row);
   resized();
}

void DiscoveredSystemsListView::coreSystemLost(const juce::String& systemName)
{
   for (int i = 0; i < rows.size(); ++i)
      if (rows[i]->getRowTitle() == systemName)
      {
         rows.remove(i);
         resized();
         return;
      }
}

void DiscoveredSystemsListView::paint(juce::Graphics& g)
{
   g.setColour(Constants::gui().colours.surfaceRaised);
   g.fillRoundedRectangle(getLocalBounds().toFloat(), 10.0f);
}

void DiscoveredSystemsListView::resized()
{
   auto area = getLocalBounds();
   title.setBounds(area.removeFromTop(juce::jmin(area.getHeight(), 40)));
   for (auto* row : rows) row->setBounds(area.removeFromTop(juce::jmin(80, area.getHeight())).reduced(10));
   const auto bottom = area.removeFromBottom(juce::jmin(60, area.getHeight()));
   connectManuallyButton.setBounds(bottom);
   addressBox.setBounds(bottom.reduced(10));
}
