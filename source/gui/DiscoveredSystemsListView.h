// The list of processor systems found on the network, one clickable row each in the order the client reported
// them, with a box at the bottom to connect by a typed address. Rows are found by name, and a change places only
// the rows it moves: a new row, or the rows after one that is gone, never the whole list.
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

   /** Registers with the client last, which replays the systems it knows. */
   DiscoveredSystemsListView(ITesseraClient& client, WindowContext& windowContext);
   ~DiscoveredSystemsListView() override;

   void coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info) override;
   void coreSystemLost(const juce::String& systemName) override;

   void paint(juce::Graphics& g) override;
   void resized() override;

   const juce::OwnedArray<Row>& getRows() const { return rows; }

   /** Rows placed since the view was made: what the changes of the list cost. */
   int getNumRowsPlaced() const { return numRowsPlaced; }

private:
   void commitAddress(const juce::String& text);
   /** The place of the row at the index, as a layout of the whole list gives it. */
   juce::Rectangle<int> rowBounds(int index) const;
   void placeRow(int index);
   /** The manual connection's button and box, below the rows. */
   void placeManualConnection();

   ITesseraClient& client;
   WindowContext& windowContext;

public:
   juce::Label title;

private:
   juce::OwnedArray<Row> rows;
   std::map<juce::String, Row*> rowsByName;
   int numRowsPlaced = 0;

public:
   TextBox addressBox{"Please enter an address:"};
   CustomTextButton connectManuallyButton;
};
