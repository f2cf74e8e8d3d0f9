/*
 * Formats each client notification as text and passes it to add(), which records the line, then
 * writes this listener's name to the order list if one is set, and last runs the test's hook.
 */
#include "source/support/RecordingClientListener.h"

void RecordingClientListener::add(const std::string& line)
{
   events.push_back(line);
   if (callOrder) callOrder->push_back(name);
   // Comes last, so that the hook already finds the new line in the list.
   if (onNotified) onNotified();
}

void RecordingClientListener::coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info)
{
   add("found " + systemName.toStdString() + " [" + info.moduleName.toStdString() + "]");
}

void RecordingClientListener::coreSystemLost(const juce::String& systemName)
{
   add("lost " + systemName.toStdString());
}

void RecordingClientListener::coreConnectionModuleCreated(ITesseraConnectionModule& module)
{
   // Stored before add(), so a hook run by this notification can already use the module; only its
   // address is kept.
   lastModule = &module;
   add("module");
}

void RecordingClientListener::lostSystemChanged(const LostSystem& lost)
{
   add(lost.isLost() ? "link lost " + lost.shownName.toStdString() + " [" + lost.systemName.toStdString() + "]"
                     : std::string("link not lost"));
}

void RecordingClientListener::tesseraTouchActivated(int channel, TesseraTouch::Subject subject)
{
   add("touched " + std::to_string(channel) + " " + std::to_string(static_cast<int>(subject)));
}

void RecordingClientListener::tesseraTouchReleased(int channel, TesseraTouch::Subject subject)
{
   add("released " + std::to_string(channel) + " " + std::to_string(static_cast<int>(subject)));
}
