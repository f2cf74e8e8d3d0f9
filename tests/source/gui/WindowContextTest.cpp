// The editor pages' shared state: new subscribers catch up at once and every assignment reaches them all.
#include <gtest/gtest.h>

#include <vector>

#include "gui/WindowContext.h"

// Records what subscriber callbacks receive from a fresh context, first on subscribing and then on
// each set, and compares the recorded values or call counts.
TEST(WindowContextTest, StartsOnDiscoveryWithNoSystemNameAndTellsNewSubscribersAtOnce)
{
   WindowContext context;
   std::vector<juce::String> names;
   std::vector<WindowContext::SelectedPage> pages;
   auto nameSubscription = context.systemName.subscribe([&](const juce::String& name) { names.push_back(name); });
   auto pageSubscription =
       context.selectedPage.subscribe([&](WindowContext::SelectedPage page) { pages.push_back(page); });
   // Nothing has been set yet, so the single entry comes from the subscribe call itself.
   EXPECT_EQ(names, std::vector<juce::String>{""});
   EXPECT_EQ(pages, std::vector<WindowContext::SelectedPage>{WindowContext::DISCOVERY});

   context.systemName.set("Hall");
   EXPECT_EQ(names, (std::vector<juce::String>{"", "Hall"}));
   // Pins the enumerator's number, so reordering the pages fails here.
   EXPECT_EQ(int(WindowContext::SINGLE_CHANNEL), 1);
}

TEST(WindowContextTest, SettingTheShowingPageAgainCallsEverySubscriber)
{
   WindowContext context;
   int first = 0, second = 0;
   auto a = context.selectedPage.subscribe([&](WindowContext::SelectedPage) { ++first; });
   auto b = context.selectedPage.subscribe([&](WindowContext::SelectedPage) { ++second; });
   context.selectedPage.set(WindowContext::DISCOVERY);
   context.selectedPage.set(WindowContext::DISCOVERY);
   // One call on subscribing plus one for each of the two sets, though the page stays DISCOVERY;
   // subscribing b adds no call to a.
   EXPECT_EQ(first, 3);
   EXPECT_EQ(second, 3);
}
