#include "common/LoggingInformation.h"

#include <langinfo.h>
#include <locale.h>

#include "util/PluginLog.h"

std::ostream& operator<<(std::ostream& stream, const juce::String& text)
{
   const char* bytes = text.toRawUTF8();
   return stream.write(bytes, static_cast<std::streamsize>(text.getNumBytesAsUTF8()));
}

namespace Logging
{

namespace
{
const char* const lineEnd = "\r\n";

// The identification of the locale that the environment names (LC_ALL, LC_IDENTIFICATION, LANG), read from a locale
// object of its own: the process's locale is the host's and is never changed (setlocale() would change it for every
// thread of the host at once).
struct EnvironmentLocaleIdentification
{
   juce::String language;
   juce::String territory;
};

EnvironmentLocaleIdentification readEnvironmentLocaleIdentification()
{
   EnvironmentLocaleIdentification read;
   locale_t named = newlocale(LC_IDENTIFICATION_MASK, "", static_cast<locale_t>(nullptr));
   if (named == static_cast<locale_t>(nullptr)) return read; // the environment names no installed locale
   read.language = juce::String::fromUTF8(nl_langinfo_l(_NL_IDENTIFICATION_LANGUAGE, named));
   read.territory = juce::String::fromUTF8(nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, named));
   freelocale(named);
   return read;
}
} // namespace

juce::String UserInformation::toString() const
{
   return juce::String("User information: ") + lineEnd + "  Region:           " + region + lineEnd +
          "  Language:         " + language + lineEnd + "  Display language: " + displayLanguage + lineEnd;
}

bool UserInformation::isEmpty() const
{
   return region.isEmpty() && language.isEmpty() && displayLanguage.isEmpty();
}

UserInformation UserInformation::fromEnvironment()
{
   // What juce::SystemStats::getUserRegion(), getUserLanguage() and getDisplayLanguage() tell, without their
   // setlocale(LC_ALL, ""), which leaves the host's process in the environment's locale.
   const EnvironmentLocaleIdentification identification = readEnvironmentLocaleIdentification();
   UserInformation information;
   information.region = identification.territory;
   information.language = identification.language;
   information.displayLanguage = identification.language;
   if (identification.territory.isNotEmpty()) information.displayLanguage << "-" << identification.territory;
   return information;
}

juce::String UserInformation::newToString()
{
   return fromEnvironment().toString();
}

SystemInformation::SystemInformation()
    : operatingSystem(juce::SystemStats::getOperatingSystemName()),
      deviceDescription(juce::SystemStats::getDeviceDescription()),
      deviceManufacturer(juce::SystemStats::getDeviceManufacturer()), logicalCpus(juce::SystemStats::getNumCpus()),
      physicalCpus(juce::SystemStats::getNumPhysicalCpus()),
      memoryMegabytes(juce::SystemStats::getMemorySizeInMegabytes()), cpuVendor(juce::SystemStats::getCpuVendor()),
      cpuModel(juce::SystemStats::getCpuModel()), cpuSpeedMegahertz(juce::SystemStats::getCpuSpeedInMegahertz()),
      juceVersion(juce::SystemStats::getJUCEVersion()),
      is64BitOperatingSystem(juce::SystemStats::isOperatingSystem64Bit())
{
}

juce::String SystemInformation::toString() const
{
   return juce::String("System information:    ") + lineEnd                               //
          + "  OS:                  " + operatingSystem + lineEnd                         //
          + "  Device:              " + deviceDescription + lineEnd                       //
          + "  Device manufacturer: " + deviceManufacturer + lineEnd                      //
          + "  CPU logical cores:   " + juce::String(logicalCpus) + lineEnd               //
          + "  CPU physical cores:  " + juce::String(physicalCpus) + lineEnd              //
          + "  Memory size:         " + juce::String(memoryMegabytes) + "MB" + lineEnd    //
          + "  CPU Vendor:          " + cpuVendor + lineEnd                               //
          + "  CPU Model:           " + cpuModel + lineEnd                                //
          + "  CPU Speed:           " + juce::String(cpuSpeedMegahertz) + "MHz" + lineEnd //
          + "  JUCE Version:        " + juceVersion + lineEnd                             //
          + "  64bit (OS):          " + (is64BitOperatingSystem ? "true" : "false") + lineEnd;
}

juce::String SystemInformation::newToString()
{
   return SystemInformation().toString();
}

void logBasicBuildInformation()
{
   TESSERIX_LOG_INFO("Plugin version: {}", "v1.2.0");
}

void logBasicSystemInformation()
{
   // Blocks of "\r\n"-ended lines on purpose: the only text the plug-in writes over several lines. A locale that
   // tells nothing of the user (C, C.UTF-8, one not installed) leaves every field empty: nothing to act on, so a
   // debug line.
   const UserInformation user = UserInformation::fromEnvironment();
   PluginLog::log(user.isEmpty() ? PluginLog::Level::debug : PluginLog::Level::info, __FILE__, __LINE__, __func__, "{}",
                  PluginLog::ownText(user.toString().toStdString()));
   TESSERIX_LOG_INFO("{}", PluginLog::ownText(SystemInformation::newToString().toStdString()));
}

} // namespace Logging
