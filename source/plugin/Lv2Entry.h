// The plug-in's LV2 entry: JUCE's LV2 client, with the instance's first use where LV2 puts it. The client makes and
// prepares the processor inside the host's instantiate() (its activate() does nothing), and hosts also instantiate a
// plug-in only to ask about it: the prepare made there is not taken for the instance's first use (InstantiationScope),
// which starts when the host activates the instance instead (as it must before the first run, which brings the
// parameter changes), restores a state or shows the editor. The client's state restore decodes the state's text
// into a block of whatever size the text announces before anything checks it: the entry's restore hands the client
// that text only when SavedStateReader::mayDecodeText() takes it. Every other entry, and the instance handle that
// hosts give the editor, are the client's own.
#pragma once

#include <lv2/core/lv2.h>

namespace Lv2Entry
{

/** The descriptor the library exports: the client's own (the first one given, for the life of the process) with
 *  instantiate, activate, cleanup and the state interface's restore wrapped. Null when the client gives none. */
const LV2_Descriptor* wrap(const LV2_Descriptor* framework);

} // namespace Lv2Entry
