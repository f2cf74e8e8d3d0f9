// The web pages the editor links to, and the one place that opens them: JUCE's default browser unless a
// launcher was put in its place (tests do, so no browser ever opens from them).
#pragma once

#include <functional>

#include <juce_core/juce_core.h>

namespace WebLinks
{
using Launcher = std::function<void(const juce::URL&)>;

/** The maker's web site (its root), its contact page and the plug-in's help page. */
juce::URL makerSite();
juce::URL supportPage();
juce::URL helpPage();

/** Opens the page through the current launcher. */
void open(const juce::URL& url);

/** Puts a launcher in place of the browser and returns the one it replaces; an empty one restores the browser. */
Launcher setLauncher(Launcher launcher);
} // namespace WebLinks
