#include "gui/WebLinks.h"

namespace WebLinks
{
namespace
{
// Host names of the maker's web site and of the product's help site.
const char* const makerHost = "https://www.tesserix.example";
const char* const helpHost = "https://help.tesserix.example";

Launcher& currentLauncher()
{
   static Launcher launcher;
   return launcher;
}
} // namespace

juce::URL makerSite()
{
   return juce::URL(juce::String(makerHost) + "/");
}

juce::URL supportPage()
{
   return juce::URL(juce::String(makerHost) + "/contact/");
}

juce::URL helpPage()
{
   return juce::URL(juce::String(helpHost) + "/daw-plugin");
}

void open(const juce::URL& url)
{
   if (const auto& launcher = currentLauncher())
      launcher(url);
   else
      url.launchInDefaultBrowser();
}

Launcher setLauncher(Launcher launcher)
{
   std::swap(launcher, currentLauncher());
   return launcher;
}
} // namespace WebLinks
