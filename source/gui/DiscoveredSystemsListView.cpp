#include "gui/DiscoveredSystemsListView.h"

#include "gui/Constants.h"
#include "tessera/ConnectionModuleNames.h"
#include "tessera/DiscoveryLog.h"

const char* const DiscoveredSystemsListView::lostSubtitle = "Lost: the plug-in reconnects when it returns";

juce::String DiscoveredSystemsListView::lostNoteText(const juce::String& shownName)
{
   return "\"" + shownName + "\" is lost: the plug-in reconnects to it by itself when it returns.\n" +
          "Picking another system gives it up.";
}

DiscoveredSystemsListView::Row::Row(const juce::String& systemName, const juce::String& module)
    : juce::Button("DiscoveredSystemsListView::Row"), moduleName(module)
{
   title.setText(systemName);
   title.setProperties({juce::Justification::bottomLeft, juce::Font(), juce::Colours::white});
   showSubtitle();
   // The whole row is the button: the labels let clicks through.
   title.setInterceptsMouseClicks(false, false);
   subtitle.setInterceptsMouseClicks(false, false);
   addAndMakeVisible(title);
   addAndMakeVisible(subtitle);
}

void DiscoveredSystemsListView::Row::setModuleName(const juce::String& name)
{
   moduleName = name;
   showSubtitle();
}

void DiscoveredSystemsListView::Row::setLost(bool isLost)
{
   lost = isLost;
   showSubtitle();
}

void DiscoveredSystemsListView::Row::showSubtitle()
{
   const auto& colours = Constants::gui().colours;
   subtitle.setText(lost ? juce::String(lostSubtitle) : moduleName);
   subtitle.setProperties({juce::Justification::topLeft, juce::Font(), lost ? colours.highlight : colours.text});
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

   lostNote.setJustificationType(juce::Justification::centred);
   lostNote.setColour(juce::Label::textColourId, colours.highlight);
   addChildComponent(lostNote);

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

void DiscoveredSystemsListView::rowClicked(juce::String systemName)
{
   // The lost system is followed already: the instance reconnects to it when it returns.
   if (const Row* row = findRow(systemName); row != nullptr && row->isLost()) return;
   client.connectWithSystemName(systemName);
   windowContext.selectedPage.set(WindowContext::SINGLE_CHANNEL);
}

DiscoveredSystemsListView::Row* DiscoveredSystemsListView::findRow(const juce::String& systemName) const
{
   const auto known = rowsByName.find(systemName);
   return known == rowsByName.end() ? nullptr : known->second;
}

bool DiscoveredSystemsListView::comesBefore(const Row& a, const Row& b) const
{
   const auto rank = [this](const Row& row)
   {
      if (row.isLost()) return 0;
      return (firstSystemName.isNotEmpty() && row.getRowTitle() == firstSystemName) ? 1 : 2;
   };
   if (rank(a) != rank(b)) return rank(a) < rank(b);
   const int natural = a.getRowTitle().compareNatural(b.getRowTitle());
   if (natural != 0) return natural < 0;
   // Names alike but for case or spaces: any fixed order.
   return a.getRowTitle().compare(b.getRowTitle()) < 0;
}

int DiscoveredSystemsListView::sortedIndexOf(const Row& row) const
{
   // A search of halves: the rows are in order, so a new one costs a few comparisons, however many there are.
   int low = 0, high = rows.size();
   while (low < high)
   {
      const int middle = low + (high - low) / 2;
      if (comesBefore(*rows[middle], row))
         low = middle + 1;
      else
         high = middle;
   }
   return low;
}

void DiscoveredSystemsListView::addRow(const juce::String& systemName, const juce::String& moduleName, bool discovered)
{
   auto row = std::make_unique<Row>(systemName, moduleName);
   row->discovered = discovered;
   row->setLost(!discovered);
   row->onClick = [this, systemName] { rowClicked(systemName); };
   const int index = sortedIndexOf(*row);
   Row* added = rows.insert(index, row.release());
   rowsByName.emplace(systemName, added);
   rowsArea.addAndMakeVisible(added);
   fitRowsArea();
   placeRows(index, rows.size());
   showNoteOrRows();
}

void DiscoveredSystemsListView::removeRow(int index)
{
   rowsByName.erase(rows[index]->getRowTitle());
   rows.remove(index);
   placeRows(index, rows.size());
   fitRowsArea();
   showNoteOrRows();
}

void DiscoveredSystemsListView::sortRow(int index)
{
   Row* row = rows.removeAndReturn(index);
   const int to = sortedIndexOf(*row);
   rows.insert(to, row);
   placeRows(juce::jmin(index, to), juce::jmax(index, to) + 1);
}

void DiscoveredSystemsListView::coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info)
{
   if (Row* known = findRow(systemName))
   {
      known->discovered = true;
      known->setModuleName(info.moduleName);
      return;
   }
   addRow(systemName, info.moduleName, true);
}

void DiscoveredSystemsListView::coreSystemLost(const juce::String& systemName)
{
   Row* known = findRow(systemName);
   if (known == nullptr) return;
   // The lost system's row stays reachable while the instance waits for it.
   if (known->isLost())
      known->discovered = false;
   else
      removeRow(known->index);
}

void DiscoveredSystemsListView::coreConnectionModuleCreated(ITesseraConnectionModule& module)
{
   // A module made from an address names no row: the first one stays where it is.
   const juce::String name = ConnectionModuleNames::systemNameOf(module);
   if (name.isEmpty() || name == firstSystemName) return;
   const juce::String before = firstSystemName;
   firstSystemName = name;
   if (const Row* previous = findRow(before)) sortRow(previous->index);
   if (const Row* now = findRow(name)) sortRow(now->index);
}

void DiscoveredSystemsListView::lostSystemChanged(const LostSystem& lost)
{
   // A system connected to by address has no row of discovery's: its row is named by its address.
   const juce::String name = lost.systemName.isNotEmpty() ? lost.systemName : lost.shownName;
   if (name != lostRowName)
   {
      if (Row* previous = findRow(lostRowName))
      {
         previous->setLost(false);
         if (previous->discovered)
            sortRow(previous->index);
         else
            removeRow(previous->index);
      }
      lostRowName = name;
      if (Row* row = findRow(name))
      {
         row->setLost(true);
         sortRow(row->index);
      }
      else if (name.isNotEmpty())
         addRow(name, {}, false);
   }
   lostNote.setText(lost.isLost() ? lostNoteText(lost.shownName) : juce::String(), juce::dontSendNotification);
   lostNote.setVisible(lost.isLost());
   layOutAreas();
   fitRowsArea();
   // The lost row is first: in view.
   if (lost.isLost()) rowsViewport.setViewPosition(0, 0);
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
   layOutAreas();
   fitRowsArea();
   placeRows(0, rows.size());
}

void DiscoveredSystemsListView::layOutAreas()
{
   auto area = getLocalBounds();
   title.setBounds(area.removeFromTop(juce::jmin(area.getHeight(), titleHeight)));
   if (lostNote.isVisible()) lostNote.setBounds(area.removeFromTop(juce::jmin(area.getHeight(), lostNoteHeight)));
   // The manual connection at the bottom, at its full height whatever the rows; the rows scroll in what is left.
   const auto bottom = area.removeFromBottom(juce::jmin(area.getHeight(), manualConnectionHeight));
   connectManuallyButton.setBounds(bottom);
   addressBox.setBounds(bottom.reduced(10));
   rowsViewport.setBounds(area);
   noInterfaceNote.setBounds(area.reduced(20, 10));
}
