// What the editor's pages share: the page that shows and the display name of the system connected to.
#pragma once

#include <juce_core/juce_core.h>

#include "util/Observable.h"

struct WindowContext
{
   enum SelectedPage
   {
      DISCOVERY = 0,
      SINGLE_CHANNEL = 1
   };

   Observable<SelectedPage> selectedPage{DISCOVERY};
   Observable<juce::String> systemName;
};
