#include "common/LoggingInformation.h"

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
}

juce::String UserInformation::toString() const
{
   return juce::String("User information: ") + lineEnd + "  Region:           " + region + lineEnd +
          "  Language:         " + language + lineEnd + "  Display language: " + displayLanguage + lineEnd;
}

juce::String UserInformation::newToString()
{
   UserInformation information;
   information.region = juce::SystemStats::getUserRegion();
   information.language = juce::SystemStats::getUserLanguage();
   information.displayLanguage = juce::SystemStats::getDisplayLanguage();
   return information.toString();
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
   TESSERIX_LOG_INFO("{}", UserInformation::newToString().toStdString());
   TESSERIX_LOG_INFO("{}", SystemInformation::newToString().toStdString());
}

} // namespace Logging
