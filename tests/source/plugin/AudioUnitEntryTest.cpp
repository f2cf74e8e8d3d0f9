/*
 * Drives the plug-in's Audio Unit entry points as a host would, through the factory's function
 * table and through selector calls. Opening comes first on both routes: the handle for later calls
 * is the table itself in one, and the storage that the open call hands back in the other. Closing
 * that handle comes last.
 */
#include <gtest/gtest.h>

#include "plugin/AudioUnitEntry.h"
#include "plugin/PluginProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginTestEnvironment.h"

namespace audio_unit_entry_test
{

// Initialised with the namespace's statics, so the call runs before the fixture's SetUp checks for
// isolation.
const bool isolated = isolatePluginTestProcess();

class AudioUnitEntryTest : public ::testing::Test
{
protected:
   void SetUp() override { REQUIRE_ISOLATED_PLUGIN_PROCESS(); }

   JuceMessageLoop loop;
};

TEST_F(AudioUnitEntryTest, FactoryInterfaceOpensAndClosesAProcessor)
{
   // The table exists before any processor does: the lookup gives null until Open has succeeded.
   auto* table = static_cast<TesserixAUPlugInInterface*>(Tesserix_PluginAUFactory(nullptr));
   ASSERT_NE(table, nullptr);
   EXPECT_EQ(Tesserix_PluginAUProcessor(table), nullptr);

   int componentInstance = 0;
   ASSERT_EQ(table->Open(table, &componentInstance), kTesserixAUNoErr);
   auto* processor = static_cast<juce::AudioProcessor*>(Tesserix_PluginAUProcessor(table));
   ASSERT_NE(processor, nullptr);
   EXPECT_NE(dynamic_cast<PluginProcessor*>(processor), nullptr);
   EXPECT_EQ(processor->getName(), "Tesserix Plugin");
   EXPECT_EQ(table->Lookup(0), nullptr);

   EXPECT_EQ(table->Open(nullptr, nullptr), kTesserixAUParamErr);
   EXPECT_EQ(table->Close(table), kTesserixAUNoErr);
}

TEST_F(AudioUnitEntryTest, ComponentEntryAnswersItsSelectors)
{
   // No storage exists yet, so null is passed for it; the entry leaves the new instance's storage
   // in the second parameter.
   TesserixAUComponentParameters open{0, sizeof(void*) * 2, kTesserixAUOpenSelect, {nullptr, nullptr}};
   ASSERT_EQ(Tesserix_PluginAUEntry(&open, nullptr), kTesserixAUNoErr);
   void* storage = open.params[1];
   ASSERT_NE(Tesserix_PluginAUProcessor(storage), nullptr);

   // Answers and errors share one return value: expected holds a version, a 1 or 0, or an error
   // code.
   struct Case
   {
      std::int16_t what;
      std::intptr_t asked;
      TesserixAUStatus expected;
   };
   const Case cases[] = {
       {kTesserixAUVersionSelect, 0, kTesserixAUVersion},
       {kTesserixAUCanDoSelect, kTesserixAUOpenSelect, 1},
       {kTesserixAUCanDoSelect, kTesserixAUVersionSelect, 1},
       {kTesserixAUCanDoSelect, 7, 0},
       {7, 0, kTesserixAUBadSelector},
   };
   for (const Case& c : cases)
   {
      // The selector being asked about travels as a number in the first pointer slot: asking about
      // 7 gives 0, whereas calling 7 gives the bad-selector error.
      TesserixAUComponentParameters call{0, sizeof(void*), c.what, {reinterpret_cast<void*>(c.asked), nullptr}};
      EXPECT_EQ(Tesserix_PluginAUEntry(&call, storage), c.expected) << c.what << "/" << c.asked;
   }

   TesserixAUComponentParameters close{0, 0, kTesserixAUCloseSelect, {nullptr, nullptr}};
   EXPECT_EQ(Tesserix_PluginAUEntry(&close, storage), kTesserixAUNoErr);
   EXPECT_EQ(Tesserix_PluginAUEntry(&close, nullptr), kTesserixAUParamErr);
   EXPECT_EQ(Tesserix_PluginAUEntry(nullptr, nullptr), kTesserixAUParamErr);
}

} // namespace audio_unit_entry_test
