#include "gui/DiscoveredSystemsListView.h"

#include "gui/Constants.h"
#include "tessera/ConnectionModuleNames.h"
#include "tessera/DiscoveryLog.h"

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

   // Only up and down: the rows are as wide as the list, and the scroll bar lies in their right margin, so that it
   // comes and goes without moving a row.
   rowsViewport.setViewedComponent(&rowsArea, false);
   rowsViewport.setScrollBarsShown(true, false);
   rowsViewport.setScrollBarThickness(8);
   rowsViewport.setSingleStepSizes(rowHeight / 4, rowHeight / 4);
   rowsViewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, colours.text);
   addAndMakeVisible(rowsViewport);

   noInterfaceNote.setText(DiscoveryLog::noInterfaceWarning, juce::dontSendNotification);
   noInterfaceNote.setJustificationType(juce::Justification::centred);
   noInterfaceNote.setColour(juce::Label::textColourId, colours.text);
   noInterfaceNote.setMinimumHorizontalScale(1.0f);
   addChildComponent(noInterfaceNote);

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

   const bool first = systemName == firstSystemName;
   auto* row = rows.insert(first ? 0 : rows.size(), new Row(systemName, info.moduleName));
   rowsByName.emplace(systemName, row);
   row->onClick = [this, systemName]
   {
      client.connectWithSystemName(systemName);
      windowContext.selectedPage.set(WindowContext::SINGLE_CHANNEL);
   };
   rowsArea.addAndMakeVisible(row);
   fitRowsArea();
   if (first)
      placeRows(0, rows.size());
   else
      placeRow(rows.size() - 1);
   showNoteOrRows();
}

void DiscoveredSystemsListView::coreSystemLost(const juce::String& systemName)
{
   const auto known = rowsByName.find(systemName);
   if (known == rowsByName.end()) return;
   const int index = known->second->index;
   rowsByName.erase(known);
   rows.remove(index);
   placeRows(index, rows.size());
   fitRowsArea();
   showNoteOrRows();
}

void DiscoveredSystemsListView::coreConnectionModuleCreated(ITesseraConnectionModule& module)
{
   // A module made from an address names no row: the first one stays where it is.
   const juce::String name = ConnectionModuleNames::systemNameOf(module);
   if (name.isEmpty() || name == firstSystemName) return;
   firstSystemName = name;
   const auto known = rowsByName.find(name);
   if (known != rowsByName.end()) moveRowToFront(known->second->index);
}

void DiscoveredSystemsListView::moveRowToFront(int index)
{
   if (index <= 0) return;
   rows.move(index, 0);
   placeRows(0, index + 1);
}

void DiscoveredSystemsListView::discoveryInterfacesChanged(bool anyCanCarry)
{
   noInterface = !anyCanCarry;
   showNoteOrRows();
}

void DiscoveredSystemsListView::showNoteOrRows()
{
   // The note says why the list is empty: systems found before the interfaces went keep their rows, and reachable.
   const bool note = noInterface && rows.isEmpty();
   noInterfaceNote.setVisible(note);
   rowsViewport.setVisible(!note);
}

void DiscoveredSystemsListView::paint(juce::Graphics& g)
{
   g.setColour(Constants::gui().colours.surfaceRaised);
   g.fillRoundedRectangle(getLocalBounds().toFloat(), 10.0f);
}

juce::Rectangle<int> DiscoveredSystemsListView::rowBounds(int index) const
{
   // The rows stack in the scrolled area, each in a slot of its height, as wide as the list.
   return juce::Rectangle<int>(0, rowHeight * index, rowsArea.getWidth(), rowHeight).reduced(10);
}

void DiscoveredSystemsListView::placeRow(int index)
{
   Row& row = *rows[index];
   row.index = index;
   row.setBounds(rowBounds(index));
   ++numRowsPlaced;
}

void DiscoveredSystemsListView::placeRows(int from, int to)
{
   for (int i = from; i < to; ++i) placeRow(i);
}

void DiscoveredSystemsListView::fitRowsArea()
{
   rowsArea.setSize(rowsViewport.getWidth(), rowHeight * rows.size());
   // A list that shrank below the rows scrolled to shows its end, not empty space.
   rowsViewport.setViewPosition(rowsViewport.getViewPosition());
}

void DiscoveredSystemsListView::resized()
{
   auto area = getLocalBounds();
   title.setBounds(area.removeFromTop(juce::jmin(area.getHeight(), titleHeight)));
   // The manual connection at the bottom, at its full height whatever the rows; the rows scroll in what is left.
   const auto bottom = area.removeFromBottom(juce::jmin(area.getHeight(), manualConnectionHeight));
   connectManuallyButton.setBounds(bottom);
   addressBox.setBounds(bottom.reduced(10));
   rowsViewport.setBounds(area);
   noInterfaceNote.setBounds(area.reduced(20, 10));
   fitRowsArea();
   placeRows(0, rows.size());
}
