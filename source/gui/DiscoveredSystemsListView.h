// The list of processor systems found on the network, one clickable row each, with a button at the bottom to
// connect by a typed address. The rows scroll between the title and the button, so every system can be reached
// and the button keeps its place and height however many there are. The system this instance connects to by name
// (the one its session names, or the last one picked) comes first, the rest in the order of their names (numbers
// by their value, letters in either case alike), whatever order they are found in. Rows are found by name, and a
// change places only the rows it moves: those between a row's old and new place, never the whole list.
//
// When the system the instance was connected to is lost, a sentence under the title says which one and that the
// instance reconnects to it when it returns; its row stays, first and marked as lost, also once discovery no longer
// finds it, until it is back or another system is picked. While no network interface can carry discovery, a sentence
// saying so (and what to do instead) takes the empty list's place.
#pragma once

#include <map>
#include <memory>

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
      /** The module's name, or that the system is lost. */
      const juce::String& getRowSubtitle() const { return subtitle.getText(); }
      void setModuleName(const juce::String& name);
      /** Marked as lost, its subtitle says so instead of the module's name. */
      void setLost(bool isLost);
      bool isLost() const { return lost; }

      void resized() override;
      void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

      StaticLabel title;
      StaticLabel subtitle;

   private:
      friend class DiscoveredSystemsListView;
      void showSubtitle();

      juce::String moduleName;
      bool lost = false;
      bool discovered = true; // false for a lost system's row that discovery no longer finds
      int index = 0;          // in the list, as of its last placing
   };

   static constexpr int titleHeight = 40, lostNoteHeight = 44, rowHeight = 80, manualConnectionHeight = 60;

   /** The subtitle of a lost system's row. */
   static const char* const lostSubtitle;
   /** The sentence under the title while the system is lost: which one, and what happens. */
   static juce::String lostNoteText(const juce::String& shownName);

   /** Registers with the client last, which replays its module, the systems it knows and whether no interface can
    *  carry discovery. */
   DiscoveredSystemsListView(ITesseraClient& client, WindowContext& windowContext);
   ~DiscoveredSystemsListView() override;

   void coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info) override;
   void coreSystemLost(const juce::String& systemName) override;
   /** A module made for a system name puts that system's row first. */
   void coreConnectionModuleCreated(ITesseraConnectionModule& module) override;
   void discoveryInterfacesChanged(bool anyCanCarry) override;
   /** Marks the lost system's row (made when discovery no longer lists it) and says so under the title; the row goes
    *  when the system is no longer lost, unless discovery lists it. */
   void lostSystemChanged(const LostSystem& lost) override;

   void paint(juce::Graphics& g) override;
   void resized() override;

   const juce::OwnedArray<Row>& getRows() const { return rows; }
   /** The system whose row comes first after a lost one (empty when none is named). */
   const juce::String& getFirstSystemName() const { return firstSystemName; }

   /** Rows placed since the view was made: what the changes of the list cost. */
   int getNumRowsPlaced() const { return numRowsPlaced; }

private:
   void commitAddress(const juce::String& text);
   void rowClicked(juce::String systemName);
   /** Whether row a comes before row b: the lost system's, then the one connected to by name, then by name. */
   bool comesBefore(const Row& a, const Row& b) const;
   /** Where the row goes among the rows (which do not hold it). */
   int sortedIndexOf(const Row& row) const;
   void addRow(const juce::String& systemName, const juce::String& moduleName, bool discovered);
   void removeRow(int index);
   /** Moves the row at the index to where the order puts it now. */
   void sortRow(int index);
   Row* findRow(const juce::String& systemName) const;
   /** The place of the row at the index in the scrolled area, as a layout of the whole list gives it. */
   juce::Rectangle<int> rowBounds(int index) const;
   void placeRow(int index);
   void placeRows(int from, int to);
   /** The scrolled area holds exactly the rows: grown or shrunk as they come and go. */
   void fitRowsArea();
   /** Title, lost note, rows' viewport, note and manual connection in their places; the rows are not placed. */
   void layOutAreas();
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
   juce::String lostRowName; // the lost system's row: its name, or its address text; empty while none is lost
   int numRowsPlaced = 0;
   bool noInterface = false;

public:
   /** Says which system is lost and that the instance reconnects when it returns; shown under the title while one
    *  is lost. */
   juce::Label lostNote;
   /** Scrolls the rows; hidden while the note shows. */
   juce::Viewport rowsViewport;
   /** Says that no network interface can carry discovery; in the empty list's place while that holds. */
   juce::Label noInterfaceNote;
   TextBox addressBox{"Please enter an address:"};
   CustomTextButton connectManuallyButton;
};
