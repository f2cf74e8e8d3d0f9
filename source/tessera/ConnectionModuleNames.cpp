/*
 * Both lookups first cast the interface to the library's own module class, so a module of another
 * kind gets a fallback text, empty or "n/a", instead of failing.
 */
#include "tessera/ConnectionModuleNames.h"

#include "qorvcommon/glue/CoreConnectionModule.h"

namespace
{
/** The client's modules are the library's connection modules; any other kind has no name. */
const qorvcommon::CoreConnectionModule* libraryModuleOf(ITesseraConnectionModule& module)
{
   return dynamic_cast<const qorvcommon::CoreConnectionModule*>(&module);
}
} // namespace

juce::String ConnectionModuleNames::systemNameOf(ITesseraConnectionModule& module)
{
   const auto* core = libraryModuleOf(module);
   return core == nullptr ? juce::String() : juce::String::fromUTF8(core->GetSystemName().Cstr());
}

juce::String ConnectionModuleNames::displayNameOf(ITesseraConnectionModule& module)
{
   const auto* core = libraryModuleOf(module);
   if (core == nullptr) return "n/a";
   corvid::String name = core->GetSystemName();
   // The address text stands in for a missing system name; it may be empty too, hence the second
   // test.
   if (name.IsEmpty()) name = core->GetIPAddressAndPortKey().ToString(true);
   if (name.IsEmpty()) return "n/a";
   return juce::String::fromUTF8(name.Cstr());
}
