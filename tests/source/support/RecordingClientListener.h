// A listener of the system client for tests: writes every notification as one line of text, keeps the last
// module it was given, and can run a step of the test's choosing inside a notification.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tessera/ITesseraClientSubscriber.h"

class RecordingClientListener : public ITesseraClientSubscriber
{
public:
   explicit RecordingClientListener(std::string tag = {}) : name(std::move(tag)) {}

   void coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info) override;
   void coreSystemLost(const juce::String& systemName) override;
   void coreConnectionModuleCreated(ITesseraConnectionModule& module) override;
   void lostSystemChanged(const LostSystem& lost) override;
   void tesseraTouchActivated(int channel, TesseraTouch::Subject subject) override;
   void tesseraTouchReleased(int channel, TesseraTouch::Subject subject) override;

   /** Lines such as "found Studio [Engine]", "lost Studio", "module", "touched 3 1", "released 3 1", "link lost
    *  Studio [Studio]" (the name shown, then the name discovery lists), "link not lost". */
   std::vector<std::string> events;
   ITesseraConnectionModule* lastModule = nullptr;
   /** Written to, when set, with this listener's name before each notification (order across listeners). */
   std::vector<std::string>* callOrder = nullptr;
   /** Runs after each notification has been recorded. */
   std::function<void()> onNotified;

private:
   void add(const std::string& line);
   std::string name;
};
