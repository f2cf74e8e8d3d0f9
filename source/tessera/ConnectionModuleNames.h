// What a connection module is called: the system name it was made for, and the name the editor shows for it.
#pragma once

#include <juce_core/juce_core.h>

#include "tessera/ITesseraConnectionModule.h"

namespace ConnectionModuleNames
{
/** The system name the module was made for; empty for one made from an address (or of another kind). */
juce::String systemNameOf(ITesseraConnectionModule& module);

/** The name shown for a module's system: its name, else its address text, else "n/a". */
juce::String displayNameOf(ITesseraConnectionModule& module);
} // namespace ConnectionModuleNames
