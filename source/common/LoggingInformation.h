// The texts of the log header: build, user and system facts.
#pragma once

#include <ostream>

#include <juce_core/juce_core.h>

/** Writes the string's UTF-8 bytes, so that juce::String values can be formatted into log lines. */
std::ostream& operator<<(std::ostream& stream, const juce::String& text);

namespace Logging
{

struct UserInformation
{
   juce::String region;
   juce::String language;
   juce::String displayLanguage;

   /** Whether the environment's locale told none of the three. */
   bool isEmpty() const;
   juce::String toString() const;
   /** The three as the environment's locale tells them. */
   static UserInformation fromEnvironment();
   static juce::String newToString();
};

struct SystemInformation
{
   SystemInformation();

   juce::String operatingSystem;
   juce::String deviceDescription;
   juce::String deviceManufacturer;
   int logicalCpus = 0;
   int physicalCpus = 0;
   int memoryMegabytes = 0;
   juce::String cpuVendor;
   juce::String cpuModel;
   int cpuSpeedMegahertz = 0;
   juce::String juceVersion;
   bool is64BitOperatingSystem = false;

   juce::String toString() const;
   static juce::String newToString();
};

void logBasicBuildInformation();
void logBasicSystemInformation();

} // namespace Logging
