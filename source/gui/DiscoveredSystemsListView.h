// The list of processor systems found on the network, one clickable row each, with a button at the bottom to
// connect by a typed address. The rows scroll between the title and the button, so every system can be reached
// and the button keeps its place and height however many there are. The system this instance connects to by name
// (the one its session names, or the last one picked) comes first, the rest in the order the client reported them.
// Rows are found by name, and a change places only the rows it moves: a new row, or the rows after one that is gone
// or that moved to the front, never the whole list. While no network interface can carry discovery, a sentence
// saying so (and what to do instead) takes the list's place.
#pragma once

#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/CustomTextButton.h"
#include "gui/StaticLabel.h"
#include "gui/TextBox.h"
#include "gui/WindowContext.h"
#include "tessera/ITesseraClient.h"
#include "tessera/ITesseraClientSubscriber.h"

class DiscoveredSystemsListView : public juce::Component, public ITesseraClientSubscriber
{
public:
   /** One found system: its name above its module name. */
   class Row : public juce::Button
   {
   public:
      Row(const juce::String& systemName, const juce::String& moduleName);

      const juce::String& getRowTitle() const { return title.getText(); }
      const juce::String& getRowSubtitle() const { return subtitle.getText(); }
      void setSubtitle(juce::StringRef text);

      void resized() override;
      void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

      StaticLabel title;
      StaticLabel subtitle;

   private:
      friend class DiscoveredSystemsListView;
      int index = 0; // in the list, as of its last placing
   };

   static constexpr int titleHeight = 40, rowHeight = 80, manualConnectionHeight = 60;

   /** Registers with the client last, which replays its module, the systems it knows and whether no interface can
    *  carry discovery. */
   DiscoveredSystemsListView(ITesseraClient& client, WindowContext& windowContext);
   ~DiscoveredSystemsListView() override;

   void coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info) override;
   void coreSystemLost(const juce::String& systemName) override;
   /** A module made for a system name puts that system's row first. */
   void coreConnectionModuleCreated(ITesseraConnectionModule& module) override;
   void discoveryInterfacesChanged(bool anyCanCarry) override;

   void paint(juce::Graphics& g) override;
   void resized() override;

   const juce::OwnedArray<Row>& getRows() const { return rows; }
   /** The system whose row comes first (empty when none is named). */
   const juce::String& getFirstSystemName() const { return firstSystemName; }

   /** Rows placed since the view was made: what the changes of the list cost. */
   int getNumRowsPlaced() const { return numRowsPlaced; }

private:
   void commitAddress(const juce::String& text);
   /** The place of the row at the index in the scrolled area, as a layout of the whole list gives it. */
   juce::Rectangle<int> rowBounds(int index) const;
   void placeRow(int index);
   void placeRows(int from, int to);
   /** The scrolled area holds exactly the rows: grown or shrunk as they come and go. */
   void fitRowsArea();
   void moveRowToFront(int index);
   /** The note in the list's place while no interface can carry discovery and no row is left; the rows otherwise. */
   void showNoteOrRows();

   ITesseraClient& client;
   WindowContext& windowContext;

public:
   juce::Label title;

private:
   juce::Component rowsArea; // before the rows, which it holds, and the viewport, which shows it
   juce::OwnedArray<Row> rows;
   std::map<juce::String, Row*> rowsByName;
   juce::String firstSystemName;
   int numRowsPlaced = 0;
   bool noInterface = false;

public:
   /** Scrolls the rows; hidden while the note shows. */
   juce::Viewport rowsViewport;
   /** Says that no network interface can carry discovery; in the empty list's place while that holds. */
   juce::Label noInterfaceNote;
   TextBox addressBox{"Please enter an address:"};
   CustomTextButton connectManuallyButton;
};
