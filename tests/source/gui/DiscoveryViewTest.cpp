// The discovery page: its panes' rectangles in the editor, the rows of the systems found, the manual address
// box and the web links (opened through a test launcher, never a browser).
#include <gtest/gtest.h>

#include <vector>

#include "gui/CustomLookAndFeel.h"
#include "gui/DiscoveryView.h"
#include "gui/WebLinks.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/JuceMessageLoop.h"

namespace
{
using Rect = juce::Rectangle<int>;

class DiscoveryViewTest : public ::testing::Test
{
protected:
   DiscoveryViewTest()
   {
      previousLauncher = WebLinks::setLauncher([this](const juce::URL& url) { opened.push_back(url.toString(false)); });
      view.setBounds(0, 0, 800, 512);
   }
   ~DiscoveryViewTest() override { WebLinks::setLauncher(previousLauncher); }

   DiscoveredSystemsListView& list() { return view.listView; }

   std::vector<juce::String> rowTitles()
   {
      std::vector<juce::String> titles;
      for (auto* row : list().getRows()) titles.push_back(row->getRowTitle());
      return titles;
   }

   void discover(const juce::String& name, const juce::String& module = "Module")
   {
      list().coreSystemDiscovered(name, {module});
   }

   JuceMessageLoop loop;
   CustomLookAndFeel lookAndFeel;
   FakeTesseraClient client;
   WindowContext context;
   DiscoveryView view{client, context};
   WebLinks::Launcher previousLauncher;
   std::vector<juce::String> opened;
};
} // namespace

TEST_F(DiscoveryViewTest, PanesInTheEditorWindow)
{
   EXPECT_EQ(view.listView.getBounds(), Rect(10, 10, 560, 492));
   EXPECT_EQ(view.supportPane.getBounds(), Rect(580, 10, 210, 157));
   EXPECT_EQ(view.helpPane.getBounds(), Rect(580, 177, 210, 157));
   EXPECT_EQ(view.logoPane.getBounds(), Rect(580, 344, 210, 158));
   EXPECT_EQ(view.logoPane.image.getBounds(), Rect(42, 0, 126, 158));
   EXPECT_TRUE(view.logoPane.image.getImage().isValid()) << "the embedded logo decodes";
   EXPECT_EQ(list().title.getBounds(), Rect(0, 0, 560, 40));
   EXPECT_EQ(list().title.getText(), "Connect to a Tessera System");
   EXPECT_EQ(view.helpPane.label.getText(), "Do you have a question?\nVisit Tesserix Plugin Help");
   EXPECT_EQ(view.supportPane.button.getButtonText(), "Support");
   EXPECT_EQ(list().getIndexOfChildComponent(&list().addressBox),
             list().getIndexOfChildComponent(&list().connectManuallyButton) + 1);

   // Small sizes never give negative sizes.
   view.setBounds(0, 0, 15, 12);
   for (auto* child : view.getChildren()) EXPECT_GE(child->getHeight(), 0);
}

TEST_F(DiscoveryViewTest, RowsFillTheListAndTheSixthTakesTheButtonsPlace)
{
   EXPECT_EQ(list().connectManuallyButton.getBounds(), Rect(0, 432, 560, 60));
   for (int i = 0; i < 5; ++i) discover("System " + juce::String(i));
   for (int i = 0; i < 5; ++i) EXPECT_EQ(list().getRows()[i]->getBounds(), Rect(10, 50 + 80 * i, 540, 60)) << i;
   EXPECT_EQ(list().connectManuallyButton.getBounds(), Rect(0, 440, 560, 52));
   EXPECT_EQ(list().addressBox.getBounds(), Rect(10, 450, 540, 32));
   const auto* first = list().getRows()[0];
   EXPECT_EQ(first->title.getBounds(), Rect(20, 2, 500, 26));
   EXPECT_EQ(first->subtitle.getBounds(), Rect(20, 32, 500, 26));

   discover("System 5");
   EXPECT_EQ(list().getRows()[5]->getBounds(), Rect(10, 450, 540, 32));
   EXPECT_EQ(list().connectManuallyButton.getHeight(), 0);
   discover("System 6");
   EXPECT_EQ(list().getRows()[6]->getHeight(), 0);
}

TEST_F(DiscoveryViewTest, RowsFollowReportsInOrderAndKeepTheLatestModuleName)
{
   discover("Beta", "Core A");
   discover("Alpha", "Core B");
   discover("Gamma");
   discover("Beta", "Core C");
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Beta", "Alpha", "Gamma"}));
   EXPECT_EQ(list().getRows()[0]->getRowSubtitle(), "Core C");

   list().coreSystemLost("Beta");
   list().coreSystemLost("beta");
   list().coreSystemLost("Unknown");
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Alpha", "Gamma"}));
   EXPECT_EQ(list().getRows()[0]->getBounds(), Rect(10, 50, 540, 60)) << "rows below move up";

   discover("Beta");
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Alpha", "Gamma", "Beta"})) << "found again: at the end";
}

TEST_F(DiscoveryViewTest, AChangePlacesOnlyTheRowsItMovesAndTheListLooksLaidOutAfresh)
{
   // Every row's place and the manual connection's, then the same after a layout of the whole list.
   const auto expectAsLaidOutAfresh = [this]
   {
      std::vector<Rect> places;
      for (auto* row : list().getRows()) places.push_back(row->getBounds());
      places.push_back(list().connectManuallyButton.getBounds());
      places.push_back(list().addressBox.getBounds());
      list().resized();
      std::vector<Rect> afresh;
      for (auto* row : list().getRows()) afresh.push_back(row->getBounds());
      afresh.push_back(list().connectManuallyButton.getBounds());
      afresh.push_back(list().addressBox.getBounds());
      EXPECT_EQ(places, afresh);
   };

   // The editor's list, where five rows show, and one tall enough to show all of them.
   for (const int height : {492, 40 + 80 * 300 + 60})
   {
      SCOPED_TRACE(height);
      list().setSize(560, height);
      int placed = list().getNumRowsPlaced();
      const auto newlyPlaced = [&]
      {
         const int now = list().getNumRowsPlaced(), ret = now - placed;
         placed = now;
         return ret;
      };

      for (int i = 0; i < 300; ++i) discover("System " + juce::String(i));
      EXPECT_EQ(newlyPlaced(), 300) << "each new row places itself alone";
      expectAsLaidOutAfresh();
      (void)newlyPlaced();

      discover("System 150", "Other module");
      EXPECT_EQ(newlyPlaced(), 0) << "a changed module name moves nothing";
      EXPECT_EQ(list().getRows()[150]->getRowSubtitle(), "Other module");

      const struct
      {
         const char* name;
         int rowsAfter;
      } losses[] = {{"System 299", 0}, {"System 0", 298}, {"System 150", 148}, {"Unknown", 0}};
      for (const auto& loss : losses)
      {
         list().coreSystemLost(loss.name);
         EXPECT_EQ(newlyPlaced(), loss.rowsAfter) << loss.name << ": the rows after it move up, no others";
         expectAsLaidOutAfresh();
         (void)newlyPlaced();
      }
      EXPECT_EQ(list().getRows().size(), 297);
      EXPECT_EQ(list().getRows()[149]->getRowTitle(), "System 151");
      list().getRows()[149]->triggerClick();
      ASSERT_TRUE(loop.pumpUntil([&] { return !client.nameConnects.empty(); }));
      EXPECT_EQ(client.nameConnects.back(), "System 151") << "a moved row still connects to its own system";

      for (int i = 0; i < 300; ++i) list().coreSystemLost("System " + juce::String(i));
      EXPECT_TRUE(list().getRows().isEmpty());
      expectAsLaidOutAfresh();
      client.nameConnects.clear();
   }
}

TEST_F(DiscoveryViewTest, ClickingARowConnectsByNameAndShowsTheChannelPage)
{
   discover("Alpha");
   discover("Beta");
   list().getRows()[1]->triggerClick();
   ASSERT_TRUE(loop.pumpUntil([&] { return !client.nameConnects.empty(); }));
   EXPECT_EQ(client.nameConnects, std::vector<juce::String>{"Beta"});
   EXPECT_EQ(context.selectedPage.get(), WindowContext::SINGLE_CHANNEL);
}

TEST_F(DiscoveryViewTest, AddressBoxOpensCommitsAndClearsABadAddress)
{
   auto& box = list().addressBox;
   EXPECT_FALSE(box.isVisible());
   list().connectManuallyButton.triggerClick();
   ASSERT_TRUE(loop.pumpUntil([&] { return box.isVisible(); }));

   auto commit = [&](const juce::String& text)
   {
      box.editor.setText(text, false);
      box.editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
      loop.pump();
   };

   commit("");
   EXPECT_TRUE(client.addressConnects.empty()) << "an empty box connects nothing";

   client.addressAccepted = false;
   commit("not an address");
   EXPECT_EQ(client.addressConnects, std::vector<juce::String>{"not an address"});
   EXPECT_EQ(box.editor.getText(), "");
   EXPECT_EQ(context.selectedPage.get(), WindowContext::DISCOVERY);

   client.addressAccepted = true;
   commit("192.168.7.2");
   EXPECT_EQ(client.addressConnects.back(), "192.168.7.2");
   EXPECT_EQ(context.selectedPage.get(), WindowContext::SINGLE_CHANNEL);
   EXPECT_EQ(box.editor.getText(), "192.168.7.2") << "the box keeps its text and stays open";
   EXPECT_TRUE(box.isVisible());

   box.clearButton.triggerClick();
   ASSERT_TRUE(loop.pumpUntil([&] { return !box.isVisible(); }));
   EXPECT_EQ(box.editor.getText(), "");
   EXPECT_EQ(client.addressConnects.size(), 2u) << "the cross commits only the empty text";
}

TEST_F(DiscoveryViewTest, LinksOpenThroughTheLauncher)
{
   view.helpPane.button.triggerClick();
   view.supportPane.button.triggerClick();
   ASSERT_TRUE(loop.pumpUntil([&] { return opened.size() == 2; }));

   auto source = juce::Desktop::getInstance().getMainMouseSource();
   const auto now = juce::Time::getCurrentTime();
   const juce::MouseEvent click(source, {5.0f, 5.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view.logoPane, &view.logoPane,
                                now, {5.0f, 5.0f}, now, 1, false);
   view.logoPane.mouseDown(click);

   ASSERT_EQ(opened.size(), 3u);
   EXPECT_TRUE(opened[0].endsWith("/daw-plugin")) << opened[0];
   EXPECT_TRUE(opened[1].endsWith("/contact/")) << opened[1];
   EXPECT_EQ(juce::URL(opened[2]).getSubPath(), "") << opened[2];
   EXPECT_TRUE(opened[2].endsWith("/")) << opened[2];
}
