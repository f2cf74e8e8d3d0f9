// Paints each page of the editor, as a host would show it (the discovery page also with many systems, without an
// interface for discovery and with the connected system lost), into PNG files beside the test program (folder
// "screenshots") for a person to look at; checks that what was written reads back as the page.
#include <gtest/gtest.h>

#include "gui/Constants.h"
#include "gui/RootView.h"
#include "source/support/FakeConnectionModule.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/JuceMessageLoop.h"

namespace
{
juce::File screenshotFolder()
{
   return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
       .getParentDirectory()
       .getChildFile("screenshots");
}

juce::Image saveScreenshot(juce::Component& component, const juce::String& name)
{
   const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
   const auto file = screenshotFolder().getChildFile(name + ".png");
   EXPECT_TRUE(screenshotFolder().createDirectory().wasOk());
   file.deleteFile();
   {
      juce::FileOutputStream out(file);
      EXPECT_TRUE(out.openedOk()) << file.getFullPathName();
      EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
   }
   return juce::ImageFileFormat::loadFrom(file);
}
} // namespace

TEST(PageScreenshotsTest, EachPagePaintedToPng)
{
   JuceMessageLoop loop;
   PluginParametersBase parameters;
   FakeTesseraClient client;
   FakeConnectionModule module; // outlives the root view that follows its gateways
   RootView root(parameters, client);
   const auto& colours = Constants::gui().colours;

   auto& list = root.discoveryView.listView;
   list.coreSystemDiscovered("Hall A", {"Tessera Core 1"});
   list.coreSystemDiscovered("Studio B", {"Tessera Core 2"});
   list.coreSystemDiscovered("Touring Rig", {"Tessera Core 3"});
   loop.pump();

   const auto discovery = saveScreenshot(root, "discovery");
   ASSERT_TRUE(discovery.isValid());
   EXPECT_EQ(discovery.getBounds(), juce::Rectangle<int>(0, 0, 800, 512));
   EXPECT_EQ(discovery.getPixelAt(400, 5).withAlpha(1.0f), colours.paneBackground) << "the root view's background";
   EXPECT_EQ(discovery.getPixelAt(300, 55).withAlpha(1.0f), colours.surfaceRaised) << "the list between rows";
   EXPECT_EQ(discovery.getPixelAt(300, 65).withAlpha(1.0f), colours.surfacePressed) << "the first row";

   // Many systems: the rows scroll above the manual connection, which keeps its place.
   for (int i = 0; i < 12; ++i) list.coreSystemDiscovered("System " + juce::String(i + 1), {"Tessera Core"});
   list.rowsViewport.setViewPosition(0, 80 * 3 + 40);
   loop.pump();
   const auto many = saveScreenshot(root, "discovery-many");
   ASSERT_TRUE(many.isValid());
   EXPECT_EQ(many.getPixelAt(100, 470).withAlpha(1.0f), colours.surface) << "the manual connection at the bottom";

   // No interface for discovery: the rows found before stay; once the list is empty, the note stands in its place.
   client.reportDiscoveryInterfaces(false);
   for (const char* name : {"Hall A", "Studio B", "Touring Rig"}) list.coreSystemLost(name);
   for (int i = 0; i < 12; ++i) list.coreSystemLost("System " + juce::String(i + 1));
   loop.pump();
   const auto noInterface = saveScreenshot(root, "discovery-no-interface");
   ASSERT_TRUE(noInterface.isValid());
   EXPECT_TRUE(list.noInterfaceNote.isVisible());
   EXPECT_EQ(noInterface.getPixelAt(300, 65).withAlpha(1.0f), colours.surfaceRaised) << "no rows in the list's place";
   client.reportDiscoveryInterfaces(true);

   // A lost system: the sentence under the title in the highlight colour, the lost system's row first and marked.
   for (const char* name : {"Touring Rig", "Studio B", "Hall A"}) list.coreSystemDiscovered(name, {"Tessera Core"});
   client.reportLostSystem({"Studio B", "Studio B"});
   loop.pump();
   const auto lost = saveScreenshot(root, "discovery-lost");
   ASSERT_TRUE(lost.isValid());
   const auto noteArea = root.getLocalArea(&list, list.lostNote.getBounds());
   int highlighted = 0;
   for (int y = noteArea.getY(); y < noteArea.getBottom(); ++y)
      for (int x = noteArea.getX(); x < noteArea.getRight(); ++x)
         highlighted += lost.getPixelAt(x, y).withAlpha(1.0f) == colours.highlight ? 1 : 0;
   EXPECT_GT(highlighted, 50) << "the sentence is written in the highlight colour";
   const auto firstRow = root.getLocalArea(list.getRows()[0], list.getRows()[0]->getLocalBounds());
   EXPECT_EQ(firstRow.getY(), 10 + 40 + 44 + 10) << "the rows start below the sentence";
   EXPECT_EQ(lost.getPixelAt(300, firstRow.getY() + 5).withAlpha(1.0f), colours.surfacePressed) << "the lost row";
   EXPECT_EQ(list.getRows()[0]->getRowTitle(), "Studio B");
   client.reportLostSystem({});

   client.announce(module);
   ASSERT_TRUE(root.singleChannelView.isVisible());
   const auto channel = saveScreenshot(root, "single-channel");
   ASSERT_TRUE(channel.isValid());
   EXPECT_EQ(channel.getBounds(), juce::Rectangle<int>(0, 0, 800, 512));
}
