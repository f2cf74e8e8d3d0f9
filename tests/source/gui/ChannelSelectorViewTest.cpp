/*
 * Checks the combo box that picks a channel, and the view with the two map names, against a fake
 * client in place of a real connection. The fixture's callback collects every channel index the
 * selector reports, so a test can tell a change made by the user from one made by the program.
 * Names reach the selector either by a direct call to its update method or from a gateway that
 * answers while the subscription is still being made. The last test paints a view into an image
 * and counts pixels of each map's colour.
 */
#include <vector>

#include <gtest/gtest.h>

#include "gui/ChannelSelectorView.h"
#include "gui/Constants.h"
#include "gui/TesseraSelectionView.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "source/support/FakeConnectionModule.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/JuceMessageLoop.h"

namespace
{

class ChannelSelectorViewTest : public ::testing::Test
{
protected:
   ChannelSelectorViewTest()
   {
      // Set in the constructor's body, when the vector already exists; a report made while the
      // selector itself was being built would not be collected.
      selector.onChannelSelected = [this](int index) { selected.push_back(index); };
   }

   JuceMessageLoop loop;
   FakeTesseraClient client;
   ChannelSelectorView selector{client};
   std::vector<int> selected;
};

TEST_F(ChannelSelectorViewTest, ListsNoneAndTheFirst32Channels)
{
   // Three numberings meet here: channel index 4 is item 5 with id 5 and the text "5: ". "None" is
   // item 0 but has the id -1, because a JUCE combo box keeps id 0 for "nothing selected".
   const juce::ComboBox& box = selector.getComboBox();
   ASSERT_EQ(box.getNumItems(), 33);
   EXPECT_EQ(box.getItemText(0), "None");
   EXPECT_EQ(box.getItemId(0), -1);
   EXPECT_EQ(box.getItemText(1), "1: ");
   EXPECT_EQ(box.getItemId(32), 32);
   EXPECT_EQ(box.getItemText(32), "32: ");
   EXPECT_EQ(box.getSelectedItemIndex(), -1) << "nothing is selected until the pane says so";
   // Index -1 stands both for no selection and for "None", so the item index checked above is what
   // tells the two apart.
   EXPECT_EQ(selector.getCurrentSelectedIndex(), -1);
   EXPECT_EQ(client.listeners.size(), 1u);
}

TEST_F(ChannelSelectorViewTest, UserChoiceIsReportedAsChannelIndex)
{
   // Id 3 must come out as index 2, while id -1 stays -1 and is not shifted to -2. The synchronous
   // notification runs the callback inside the call, so no loop is pumped.
   selector.getComboBox().setSelectedId(3, juce::sendNotificationSync);
   selector.getComboBox().setSelectedId(-1, juce::sendNotificationSync);
   EXPECT_EQ(selected, (std::vector<int>{2, -1}));
}

TEST_F(ChannelSelectorViewTest, ChannelSetFromOutsideIsNotReported)
{
   struct Case
   {
      int index;
      int shownIndex;
      juce::String text;
   };
   // Index 40 lies past the 32 channels and has no item: the text becomes empty, not "None". It
   // comes last, after channel 1 was shown, so the empty text also proves that the earlier choice
   // is cleared.
   for (const Case& c : {Case{4, 4, "5: "}, Case{-1, -1, "None"}, Case{0, 0, "1: "}, Case{40, -1, ""}})
   {
      SCOPED_TRACE(c.index);
      selector.setSelectedChannelIndex(c.index);
      EXPECT_EQ(selector.getCurrentSelectedIndex(), c.shownIndex);
      EXPECT_EQ(selector.getComboBox().getText(), c.text);
   }
   // Lets a report that was only posted arrive; without it the check below could pass too early.
   loop.pump();
   EXPECT_TRUE(selected.empty());
}

TEST_F(ChannelSelectorViewTest, NameOfTheSelectedChannelIsShownAndReportedAgainOnce)
{
   selector.setSelectedChannelIndex(4);
   selector.tesseraChannelNameUpdated(4, "Vox");
   EXPECT_EQ(selector.getComboBox().getItemText(5), "5: Vox");
   EXPECT_EQ(selector.getComboBox().getText(), "5: Vox");
   // The first pump waits for the report, the second leaves time for a surplus one, which would
   // make the vector longer than one entry.
   loop.pumpUntil([this] { return !selected.empty(); });
   loop.pump();
   EXPECT_EQ(selected, std::vector<int>{4});

   selected.clear();
   selector.tesseraChannelNameUpdated(6, "Gtr"); // not the selected one: only its item changes
   // Index 32 is the first one past the end (0 to 31). Index -1 would land on item 0, "None", if
   // it were just raised by one.
   selector.tesseraChannelNameUpdated(32, "Out of range");
   selector.tesseraChannelNameUpdated(-1, "Negative");
   loop.pump();
   EXPECT_EQ(selector.getComboBox().getItemText(7), "7: Gtr");
   EXPECT_EQ(selector.getComboBox().getText(), "5: Vox");
   EXPECT_EQ(selector.getComboBox().getNumItems(), 33);
   EXPECT_TRUE(selected.empty());
}

TEST_F(ChannelSelectorViewTest, BoxIsInsetFromTheRoundedBackground)
{
   selector.setBounds(0, 0, 200, 40);
   EXPECT_EQ(selector.getComboBox().getBounds(), juce::Rectangle<int>(8, 8, 184, 24));
   selector.setSize(10, 10);
   // 8 pixels go on each side, so 200 by 40 leaves 184 by 24. At 10 by 10 the remainder would be
   // -6, and the size stops at zero instead.
   EXPECT_EQ(selector.getComboBox().getBounds(), juce::Rectangle<int>(8, 8, 0, 0));
}

/** Like the connection's gateway, tells a new subscriber at once the names it already knows. */
class NameKnowingGateway : public AddressRecordingMixerGateway
{
public:
   // Calls the subscriber back before returning, so the subscriber has to cope with values that
   // arrive in the middle of its own subscribing. The addresses answered are those whose first
   // index is 1, the second channel.
   corvid::status_t AddMixerSubscription(const qorvcommon::IControlPointAddressSet& addresses,
                                         qorvcommon::IControlPointValueSubscriber* subscriber) override
   {
      const corvid::status_t ret = AddressRecordingMixerGateway::AddMixerSubscription(addresses, subscriber);
      qorvcommon::ControlPointAddressSetIterator it;
      if (addresses.GetIterator(it).IsOK())
         while (const qorvcommon::ControlPointAddress* a = it.GetNextAddress())
            if (a->GetNthIndexValue(0, 0) == 1)
            {
               qorvcommon::ControlPointValue name;
               name.SetValueString("Bass");
               subscriber->ControlPointValueUpdated(*a, name);
            }
      return ret;
   }
};

class NamesModule : public ITesseraConnectionModule
{
public:
   qorvcommon::IControlPointValueUpdateGateway* GetMixerGateway() override { return &mixer; }
   qorvcommon::IAutomationUpdateGateway* GetAutomationGateway() override { return nullptr; }
   NameKnowingGateway mixer;
};

TEST(ChannelSelectorNames, NamesKnownWhenTheSelectorOpensAreShown)
{
   JuceMessageLoop loop;
   FakeTesseraClient client;
   NamesModule module;
   client.announce(module);
   // The module was announced beforehand, so the selector subscribes and receives the name while
   // it is being constructed. The text is therefore checked without pumping the loop.
   ChannelSelectorView selector(client);
   EXPECT_EQ(selector.getComboBox().getItemText(2), "2: Bass");
   EXPECT_EQ(selector.getComboBox().getItemText(1), "1: ");
}

/** How many pixels of the area are close to the colour. */
int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
   int count = 0;
   for (int y = area.getY(); y < area.getBottom(); ++y)
      for (int x = area.getX(); x < area.getRight(); ++x)
      {
         const juce::Colour p = image.getPixelAt(x, y);
         // A difference of 11 in red, green or blue still counts, 12 does not. Alpha is not
         // compared.
         if (std::abs(p.getRed() - colour.getRed()) < 12 && std::abs(p.getGreen() - colour.getGreen()) < 12 &&
             std::abs(p.getBlue() - colour.getBlue()) < 12)
            ++count;
      }
   return count;
}

TEST_F(ChannelSelectorViewTest, MapNamesShowInTheirMapsColours)
{
   const auto& colours = Constants::gui().colours;
   TesseraSelectionView view;
   view.setBounds(0, 0, 300, 60);
   view.setTesseraName(true, "Main Floor");
   view.setTesseraName(false, "Balcony");
   EXPECT_EQ(view.getTesseraName(true), "Main Floor");
   EXPECT_EQ(view.getTesseraName(false), "Balcony");

   // Cleared to transparent, so a pixel that nobody painted keeps alpha 0; the check of the gap
   // relies on this.
   juce::Image image(juce::Image::ARGB, 300, 60, true);
   {
      juce::Graphics g(image);
      view.paintEntireComponent(g, false);
   }
   // Two boxes of 146 pixels and a gap of 8 make up the 300; x = 150 lies in the middle of the
   // gap. Each box must hold its own colour and no pixel of the other's, so swapped colours would
   // fail.
   const juce::Rectangle<int> left(0, 22, 146, 38), right(154, 22, 146, 38);
   EXPECT_GT(countNear(image, left, colours.tesseraA), 10);
   EXPECT_EQ(countNear(image, left, colours.tesseraB), 0);
   EXPECT_GT(countNear(image, right, colours.tesseraB), 10);
   EXPECT_EQ(countNear(image, right, colours.tesseraA), 0);
   EXPECT_EQ(image.getPixelAt(150, 40).getAlpha(), 0) << "a gap between the two boxes";
}

} // namespace
