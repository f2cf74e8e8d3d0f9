// The discovery page: its panes' rectangles in the editor, the rows of the systems found (scrolled, the one connected
// to by name first), the sentence in the list's place while no interface can carry discovery, the manual address box
// and the web links (opened through a test launcher, never a browser).
#include <gtest/gtest.h>

#include <vector>

#include "corvid/system/SetupSystem.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/DiscoveryView.h"
#include "gui/WebLinks.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/SyntheticMouse.h"
#include "tessera/JUCECallbackMechanism.h"
#include "tessera/TesseraConnectionModule.h"

namespace
{
using Rect = juce::Rectangle<int>;

qorvcommon::ICoreConnectionGateways* noModuleGateways(qorvcommon::INetworkTransmitter&)
{
   return nullptr;
}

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

// The rows scroll between the title and the manual connection, which keeps its place and full height however many
// systems answer: 64 names that come before the real system leave its row reachable by scrolling, and a click where it
// then shows connects to it.
TEST_F(DiscoveryViewTest, RowsScrollAndTheManualConnectionKeepsItsPlace)
{
   const Rect button(0, 432, 560, 60), box(10, 442, 540, 40);
   EXPECT_EQ(list().connectManuallyButton.getBounds(), button);
   EXPECT_EQ(list().rowsViewport.getBounds(), Rect(0, 40, 560, 392));
   for (int i = 0; i < 5; ++i) discover("System " + juce::String(i));
   for (int i = 0; i < 5; ++i) EXPECT_EQ(list().getRows()[i]->getBounds(), Rect(10, 10 + 80 * i, 540, 60)) << i;
   const auto* first = list().getRows()[0];
   EXPECT_EQ(first->title.getBounds(), Rect(20, 2, 500, 26));
   EXPECT_EQ(first->subtitle.getBounds(), Rect(20, 32, 500, 26));
   for (int i = 0; i < 5; ++i) list().coreSystemLost("System " + juce::String(i));

   for (int i = 0; i < 64; ++i) discover(juce::String::formatted("Answering host %02d", i));
   discover("Studio");
   EXPECT_EQ(list().connectManuallyButton.getBounds(), button);
   EXPECT_EQ(list().addressBox.getBounds(), box);
   DiscoveredSystemsListView::Row& studio = *list().getRows()[64];
   ASSERT_EQ(studio.getRowTitle(), "Studio");
   EXPECT_EQ(studio.getBounds(), Rect(10, 10 + 80 * 64, 540, 60)) << "as tall as every other row";
   const auto shows = [&] { return list().rowsViewport.getViewArea().contains(studio.getBounds()); };
   EXPECT_FALSE(shows());
   EXPECT_TRUE(list().rowsViewport.getVerticalScrollBar().isVisible());

   // The mouse wheel over the list scrolls it down to the last row.
   const juce::MouseWheelDetails down{0.0f, -1.0f, false, false, false};
   for (int turns = 0; turns < 1000 && !shows(); ++turns)
      list().rowsViewport.mouseWheelMove(SyntheticMouse::event(list().rowsViewport, {100.0f, 100.0f}, {}), down);
   ASSERT_TRUE(shows()) << "scrolled to " << list().rowsViewport.getViewPositionY();
   EXPECT_EQ(list().connectManuallyButton.getBounds(), button) << "scrolling moves only the rows";

   const auto centre = list().getLocalPoint(&studio, studio.getLocalBounds().getCentre());
   EXPECT_EQ(list().getComponentAt(centre), &studio) << "a click there lands on the row";
   EXPECT_EQ(list().getComponentAt(list().connectManuallyButton.getBounds().getCentre()),
             &list().connectManuallyButton);
   studio.triggerClick();
   ASSERT_TRUE(loop.pumpUntil([&] { return !client.nameConnects.empty(); }));
   EXPECT_EQ(client.nameConnects, std::vector<juce::String>{"Studio"});

   // Rows that go take the scrolled area with them: what stays in view is rows, not empty space.
   for (int i = 10; i < 64; ++i) list().coreSystemLost(juce::String::formatted("Answering host %02d", i));
   EXPECT_EQ(list().getRows().size(), 11);
   EXPECT_TRUE(shows());
   EXPECT_LE(list().rowsViewport.getViewArea().getBottom(), 80 * 11);
}

// Rows are in the order of their names whatever order the systems are found in: numbers by their value, letters in
// either case alike (names alike but for case in a fixed order). A system found again goes back to its place.
TEST_F(DiscoveryViewTest, RowsAreInNameOrderWhateverOrderTheyAreFoundIn)
{
   const std::vector<juce::String> sorted = {"alpha",  "Bravo", "Charlie", "Hotel", "Studio",
                                             "studio", "Sys2",  "Sys15",   "Sys22", "Sys100"};
   const std::vector<std::vector<juce::String>> arrivals = {
       {"Sys15", "Hotel", "Charlie", "Sys22", "studio", "Sys2", "alpha", "Sys100", "Studio", "Bravo"},
       {"Sys100", "Sys22", "Sys15", "Sys2", "studio", "Studio", "Hotel", "Charlie", "Bravo", "alpha"},
       sorted,
       {"Studio", "Sys2", "Bravo", "Sys100", "alpha", "studio", "Hotel", "Sys15", "Charlie", "Sys22"},
   };
   for (const auto& arrival : arrivals)
   {
      SCOPED_TRACE(arrival.front());
      for (const auto& name : arrival) discover(name, "Core " + name);
      EXPECT_EQ(rowTitles(), sorted);
      for (int i = 0; i < list().getRows().size(); ++i)
      {
         EXPECT_EQ(list().getRows()[i]->getBounds(), Rect(10, 10 + 80 * i, 540, 60)) << i;
         EXPECT_EQ(list().getRows()[i]->getRowSubtitle(), "Core " + sorted[size_t(i)]) << i;
      }
      for (const auto& name : arrival) list().coreSystemLost(name);
      EXPECT_TRUE(list().getRows().isEmpty());
   }

   discover("Beta", "Core A");
   discover("Alpha", "Core B");
   discover("Gamma");
   discover("Beta", "Core C");
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Alpha", "Beta", "Gamma"}));
   EXPECT_EQ(list().getRows()[1]->getRowSubtitle(), "Core C") << "reported again: the latest module name";

   list().coreSystemLost("Alpha");
   list().coreSystemLost("beta");
   list().coreSystemLost("Unknown");
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Beta", "Gamma"}));
   EXPECT_EQ(list().getRows()[0]->getBounds(), Rect(10, 10, 540, 60)) << "rows below move up";

   discover("Alpha");
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Alpha", "Beta", "Gamma"})) << "found again: in its place";
   EXPECT_EQ(list().getRows()[2]->getBounds(), Rect(10, 170, 540, 60));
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

      discover("System 0");
      EXPECT_EQ(newlyPlaced(), 298) << "found again, in front of all the others: itself and every row after it";
      EXPECT_EQ(list().getRows()[0]->getRowTitle(), "System 0");
      expectAsLaidOutAfresh();
      (void)newlyPlaced();

      for (int i = 0; i < 300; ++i) list().coreSystemLost("System " + juce::String(i));
      EXPECT_TRUE(list().getRows().isEmpty());
      expectAsLaidOutAfresh();
      client.nameConnects.clear();
   }
}

// The system the instance connects to by name (its session names it, or it was picked last) comes first: moved there
// with the rows it passes, the others left alone, and first again when it is found again or another editor lists it.
// A connection made by address names no row and changes no order.
TEST_F(DiscoveryViewTest, TheSystemConnectedToByNameComesFirst)
{
   corvid::CompleteSetupSystem setup;
   corvid::JUCECallbackMechanism mechanism;
   for (int i = 0; i < 10; ++i) discover("System " + juce::String(i));
   const int placedBefore = list().getNumRowsPlaced();
   TesseraConnectionModule named(&mechanism, corvid::String("System 6"), &noModuleGateways);
   client.announce(named);
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"System 6", "System 0", "System 1", "System 2", "System 3",
                                                     "System 4", "System 5", "System 7", "System 8", "System 9"}));
   EXPECT_EQ(list().getNumRowsPlaced() - placedBefore, 7) << "the rows it passed, and itself";
   for (int i = 0; i < 10; ++i) EXPECT_EQ(list().getRows()[i]->getBounds(), Rect(10, 10 + 80 * i, 540, 60)) << i;
   EXPECT_EQ(list().getFirstSystemName(), "System 6");

   TesseraConnectionModule byAddress(&mechanism, qorvcommon::IPAddressAndPortKey("192.168.7.2", 0, true),
                                     &noModuleGateways);
   client.announce(byAddress);
   EXPECT_EQ(rowTitles()[0], "System 6");

   list().coreSystemLost("System 6");
   discover("System 10");
   discover("System 6");
   EXPECT_EQ(rowTitles()[0], "System 6") << "found again: first again";
   EXPECT_EQ(list().getRows()[10]->getBounds(), Rect(10, 10 + 80 * 10, 540, 60));

   // Another system connected to by name: the one before goes back to its place by name.
   TesseraConnectionModule other(&mechanism, corvid::String("System 3"), &noModuleGateways);
   client.announce(other);
   EXPECT_EQ(rowTitles(),
             (std::vector<juce::String>{"System 3", "System 0", "System 1", "System 2", "System 4", "System 5",
                                        "System 6", "System 7", "System 8", "System 9", "System 10"}));
   for (int i = 0; i < 11; ++i) EXPECT_EQ(list().getRows()[i]->getBounds(), Rect(10, 10 + 80 * i, 540, 60)) << i;

   client.announce(named);
   DiscoveredSystemsListView later(client, context);
   later.coreSystemDiscovered("System 0", {"Module"});
   later.coreSystemDiscovered("System 6", {"Module"});
   EXPECT_EQ(later.getRows()[0]->getRowTitle(), "System 6");
}

// The system the instance was connected to is lost: a sentence under the title names it and says that the plug-in
// reconnects to it when it returns, and its row stays first, marked, also once discovery no longer finds it (and in
// an editor opened meanwhile). A click on it changes nothing. The row goes back to what it was when the system is
// back, and goes when another system is picked while discovery does not find it. A system connected to by address
// gets a row of its address while it is lost.
TEST_F(DiscoveryViewTest, ALostSystemIsSaidAndKeepsItsRowUntilItIsBackOrAnotherIsPicked)
{
   corvid::CompleteSetupSystem setup;
   corvid::JUCECallbackMechanism mechanism;
   const auto& note = list().lostNote;
   const auto& viewport = list().rowsViewport;
   // The rows as laid out afresh, and the row of a name.
   const auto expectRowsInTheirSlots = [this]
   {
      for (int i = 0; i < list().getRows().size(); ++i)
         EXPECT_EQ(list().getRows()[i]->getBounds(), Rect(10, 10 + 80 * i, 540, 60)) << i;
   };
   const auto row = [this](const juce::String& name) -> DiscoveredSystemsListView::Row*
   {
      for (auto* r : list().getRows())
         if (r->getRowTitle() == name) return r;
      return nullptr;
   };

   for (const char* name : {"Alpha", "Zulu", "Studio", "Mira"}) discover(name, juce::String("Core ") + name);
   TesseraConnectionModule studio(&mechanism, corvid::String("Studio"), &noModuleGateways);
   client.announce(studio);
   EXPECT_FALSE(note.isVisible());
   EXPECT_EQ(viewport.getBounds(), Rect(0, 40, 560, 392));

   client.reportLostSystem({"Studio", "Studio"});
   EXPECT_TRUE(note.isVisible());
   EXPECT_TRUE(note.getText().contains("\"Studio\" is lost")) << note.getText();
   EXPECT_TRUE(note.getText().contains("reconnects to it by itself when it returns")) << note.getText();
   EXPECT_EQ(note.getBounds(), Rect(0, 40, 560, 44)) << "under the title";
   EXPECT_EQ(viewport.getBounds(), Rect(0, 84, 560, 348)) << "the rows below it";
   EXPECT_EQ(list().connectManuallyButton.getBounds(), Rect(0, 432, 560, 60));
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Studio", "Alpha", "Mira", "Zulu"}));
   EXPECT_TRUE(list().getRows()[0]->isLost());
   EXPECT_EQ(list().getRows()[0]->getRowSubtitle(), DiscoveredSystemsListView::lostSubtitle);

   list().coreSystemLost("Studio");
   list().coreSystemLost("Mira");
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Studio", "Alpha", "Zulu"})) << "discovery lost it: it stays";
   expectRowsInTheirSlots();

   context.selectedPage.set(WindowContext::DISCOVERY);
   list().getRows()[0]->triggerClick();
   loop.pump();
   EXPECT_TRUE(client.nameConnects.empty()) << "the plug-in waits for it already";
   EXPECT_EQ(context.selectedPage.get(), WindowContext::DISCOVERY);

   {
      DiscoveredSystemsListView later(client, context);
      later.setBounds(0, 0, 560, 492);
      EXPECT_TRUE(later.lostNote.isVisible()) << "an editor opened meanwhile says it too";
      ASSERT_FALSE(later.getRows().isEmpty());
      EXPECT_EQ(later.getRows()[0]->getRowTitle(), "Studio");
      EXPECT_TRUE(later.getRows()[0]->isLost());
   }

   // How a loss ends: the system is back, found by discovery before its links or after them; or another is picked.
   const struct
   {
      const char* what;
      bool foundBefore, foundAfter, picked;
      std::vector<juce::String> rows;
   } endings[] = {
       {"back, found before", true, false, false, {"Studio", "Alpha", "Zulu"}},
       {"back, found after", false, true, false, {"Studio", "Alpha", "Zulu"}},
       {"another picked", false, false, true, {"Alpha", "Zulu"}},
   };
   TesseraConnectionModule alpha(&mechanism, corvid::String("Alpha"), &noModuleGateways);
   for (const auto& ending : endings)
   {
      SCOPED_TRACE(ending.what);
      client.announce(studio);
      client.reportLostSystem({"Studio", "Studio"});
      list().coreSystemLost("Studio");
      ASSERT_NE(row("Studio"), nullptr);

      if (ending.foundBefore) discover("Studio", "Core Studio");
      // As the client does when another system is picked: the loss ends, then the new module comes.
      client.reportLostSystem({});
      if (ending.picked) client.announce(alpha);
      if (ending.foundAfter) discover("Studio", "Core Studio");

      EXPECT_FALSE(note.isVisible());
      EXPECT_EQ(viewport.getBounds(), Rect(0, 40, 560, 392));
      EXPECT_EQ(rowTitles(), ending.rows);
      expectRowsInTheirSlots();
      if (auto* back = row("Studio"))
      {
         EXPECT_FALSE(back->isLost());
         EXPECT_EQ(back->getRowSubtitle(), "Core Studio");
      }
      list().coreSystemLost("Studio");
   }

   // Connected to by address: while it is lost, a row of its address comes first.
   TesseraConnectionModule byAddress(&mechanism, qorvcommon::IPAddressAndPortKey("192.168.7.2", 0, true),
                                     &noModuleGateways);
   client.announce(byAddress);
   client.reportLostSystem({"192.168.7.2", ""});
   EXPECT_TRUE(note.getText().contains("\"192.168.7.2\" is lost")) << note.getText();
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"192.168.7.2", "Alpha", "Zulu"}));
   list().getRows()[0]->triggerClick();
   loop.pump();
   EXPECT_TRUE(client.nameConnects.empty()) << "an address is no name to connect to";
   client.reportLostSystem({});
   EXPECT_EQ(rowTitles(), (std::vector<juce::String>{"Alpha", "Zulu"}));
   expectRowsInTheirSlots();
}

// While no network interface can carry discovery, the empty list's place says so and names the way out, also in an
// editor opened meanwhile; it goes when an interface can carry discovery again, or when a row is there to show.
TEST_F(DiscoveryViewTest, WithoutAnInterfaceForDiscoveryTheListSaysWhyAndWhatToDo)
{
   auto& note = list().noInterfaceNote;
   EXPECT_FALSE(note.isVisible());
   client.reportDiscoveryInterfaces(false);
   EXPECT_TRUE(note.isVisible());
   EXPECT_FALSE(list().rowsViewport.isVisible()) << "in the list's place";
   EXPECT_TRUE(note.getText().contains("\"Connect manually\"")) << note.getText();
   EXPECT_EQ(note.getBounds(), Rect(20, 50, 520, 372));
   EXPECT_TRUE(list().connectManuallyButton.isVisible());

   DiscoveryView later(client, context);
   later.setBounds(0, 0, 800, 512);
   EXPECT_TRUE(later.listView.noInterfaceNote.isVisible()) << "an editor opened later says it too";

   client.reportDiscoveryInterfaces(true);
   EXPECT_FALSE(note.isVisible());
   EXPECT_TRUE(list().rowsViewport.isVisible());
   EXPECT_FALSE(later.listView.noInterfaceNote.isVisible());

   // Systems found before the interfaces went stay listed and reachable; the note stands only in an empty list.
   discover("Alpha");
   client.reportDiscoveryInterfaces(false);
   EXPECT_FALSE(note.isVisible());
   EXPECT_TRUE(list().rowsViewport.isVisible()) << "the row found before stays reachable";
   list().coreSystemLost("Alpha");
   EXPECT_TRUE(note.isVisible()) << "the list is empty now";
   EXPECT_FALSE(list().rowsViewport.isVisible());
   discover("Beta");
   EXPECT_FALSE(note.isVisible());
   EXPECT_TRUE(list().rowsViewport.isVisible());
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
