// The Standalone program: JUCE's window of a plug-in (StandaloneFilterWindow) in an application of our own instead of
// JUCE's (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP), which ends it as a user expects however it is asked to: its
// window's close button, a window manager's close request, SIGINT, SIGTERM or SIGHUP unless ignored at its start
// (standalone/QuitSignals.h, which takes SIGINT from JUCE's own handler) save the state and end it with status 0; its
// window destroyed by another client ends it the same way; a lost connection to the X server ends it with one log line
// and status 1.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>
#include <optional>

#include "plugin/PluginProcessor.h"
#include "plugin/SavedStateReader.h"
#include "standalone/DisplayWatch.h"
#include "standalone/QuitSignals.h"
#include "util/PluginLog.h"

namespace
{

class StandaloneApplication final : public juce::JUCEApplication
{
public:
   StandaloneApplication()
   {
      // The settings file where JUCE's own application keeps it: ~/.config/<name>.settings.
      juce::PropertiesFile::Options options;
      options.applicationName = getApplicationName();
      options.filenameSuffix = ".settings";
      options.folderName = "~/.config";
      properties.setStorageParameters(options);
   }

   const juce::String getApplicationName() override { return juce::CharPointer_UTF8(JucePlugin_Name); }
   const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
   bool moreThanOneInstanceAllowed() override { return true; }
   void anotherInstanceStarted(const juce::String&) override {}

   void initialise(const juce::String&) override
   {
      displayWatch = std::make_unique<DisplayWatch>(); // before JUCE's connection: see DisplayWatch.h
      quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
      // JUCE's window decodes the state its settings keep as it is made, into a block of whatever size the text
      // announces: a text it may not decode is taken out first, and told once the instance's log is there.
      juce::PropertiesFile* settings = properties.getUserSettings();
      const auto refusedState =
          settings != nullptr ? SavedStateReader::takeOutUndecodableText(*settings, stateKey) : std::nullopt;
      window = std::make_unique<juce::StandaloneFilterWindow>(
          getApplicationName(),
          juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId), settings,
          false);
      if (refusedState)
      {
         // A restore is a use, refused or not.
         if (auto* processor = dynamic_cast<PluginProcessor*>(window->pluginHolder->processor.get()))
            processor->startUsing();
         SavedStateReader::reportRefusal(refusedState->problem, refusedState->at, refusedState->size);
      }
      // The window is made (and JUCE connected) with the window object, and watched before it shows: another
      // client may destroy it as soon as it sees it.
      displayWatch->frameworkConnected();
      if (auto* peer = window->getPeer())
         displayWatch->watchWindow(reinterpret_cast<unsigned long>(peer->getNativeHandle()),
                                   [this]
                                   {
                                      TESSERIX_LOG_WARN("The window was destroyed by another program: the program "
                                                        "ends");
                                      systemRequestedQuit();
                                   });
      window->setVisible(true);
   }

   void shutdown() override
   {
      if (displayWatch) displayWatch->stopWatching();
      window = nullptr;
      properties.saveIfNeeded();
      quitSignals = nullptr;
      displayWatch = nullptr;
   }

   void systemRequestedQuit() override
   {
      if (window != nullptr) window->pluginHolder->savePluginState();
      // A dialog still open (the audio settings, a file chooser) is closed first, then the request comes again.
      if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
      {
         juce::Timer::callAfterDelay(100,
                                     []
                                     {
                                        if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
                                     });
         return;
      }
      quit();
   }

private:
   /** Where JUCE's window keeps the plug-in's state in its settings (StandalonePluginHolder). */
   static constexpr const char* stateKey = "filterState";

   juce::ApplicationProperties properties;
   std::unique_ptr<DisplayWatch> displayWatch;
   std::unique_ptr<QuitSignals> quitSignals;
   std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
   return new StandaloneApplication();
}
