// The list of processor systems found on the network, one clickable row each in the order the client reported
// them, with a box at the bottom to connect by a typed address.
#pragma once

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
   };

   /** Registers with the client last, which replays the systems it knows. */
   DiscoveredSystemsListView(ITesseraClient& client, WindowContext& windowContext);
   ~DiscoveredSystemsListView() override;

   void coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info) override;
   void coreSystemLost(const juce::String& systemName) override;

   void paint(juce::Graphics& g) override;
   void resized() override;

   const juce::OwnedArray<Row>& getRows() const { return rows; }

private:
   void commitAddress(const juce::String& text);

   ITesseraClient& client;
   WindowContext& windowContext;

public:
   juce::Label title;

private:
   juce::OwnedArray<Row> rows;

public:
   TextBox addressBox{"Please enter an address:"};
   CustomTextButton connectManuallyButton;
};
