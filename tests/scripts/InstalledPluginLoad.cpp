// Loads the plug-in's two libraries from where they were installed, as a host that finds them there does, and unloads
// them: the VST3 module through its module entry and factory (whose audio module class it prints by name, with the
// sub-categories hosts list it under), the LV2 binary through its descriptor of the plug-in's URI. No instance is
// made. For InstallPluginTest.py.
//   installed_plugin_load <vst3-binary.so> <lv2-binary.so> <lv2-bundle-folder/> <lv2-uri>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "PluginLibraries.h"

namespace
{

int failed(const std::string& what)
{
   std::fprintf(stderr, "installed_plugin_load: %s\n", what.c_str());
   return 1;
}

/** The second version of the factory, which also tells a class's sub-categories, as the library's ABI lays it out. */
constexpr char factory2InterfaceId[16] = {'\x00', '\x07', '\xB6', '\x50', '\xF2', '\x4B', '\x4C', '\x0B',
                                          '\xA4', '\x64', '\xED', '\xB9', '\xF0', '\x0B', '\x2A', '\xBB'};

struct ClassInfo2
{
   plugin_hosts::ClassInfo info;
   std::uint32_t classFlags;
   char subCategories[128];
   char vendor[64];
   char version[64];
   char sdkVersion[64];
};

struct Factory2Methods
{
   plugin_hosts::FactoryMethods factory;
   plugin_hosts::Result (*getClassInfo2)(void* self, std::int32_t index, ClassInfo2* info);
};

template <std::size_t size>
std::string text(const char (&field)[size])
{
   return std::string(field, strnlen(field, size));
}

/** The name of the factory's audio module class and its sub-categories ("" for those the factory does not tell), or
 *  two empty strings when it has none. */
std::pair<std::string, std::string> audioModuleClass(plugin_hosts::PluginFactory* factory)
{
   const plugin_hosts::FactoryMethods& methods = *factory->methods;
   void* second = nullptr;
   if (methods.unknown.queryInterface(factory, factory2InterfaceId, &second) != plugin_hosts::resultOk)
      second = nullptr;
   auto* factory2 = static_cast<plugin_hosts::Interface<Factory2Methods>*>(second);
   std::pair<std::string, std::string> found;
   for (std::int32_t i = 0; i < methods.countClasses(factory) && found.first.empty(); ++i)
   {
      ClassInfo2 info{};
      if (methods.getClassInfo(factory, i, &info.info) != plugin_hosts::resultOk ||
          std::strcmp(info.info.category, "Audio Module Class") != 0)
         continue;
      found.first = text(info.info.name);
      if (factory2 != nullptr && factory2->methods->getClassInfo2(factory2, i, &info) == plugin_hosts::resultOk)
         found.second = text(info.subCategories);
   }
   if (factory2 != nullptr) factory2->methods->factory.unknown.release(factory2);
   return found;
}

} // namespace

int main(int argc, char** argv)
{
   if (argc != 5)
      return failed("usage: installed_plugin_load <vst3-binary.so> <lv2-binary.so> <lv2-bundle-folder/> <lv2-uri>");
   std::string error;
   plugin_hosts::Vst3Library vst3;
   if (!vst3.open(argv[1], error)) return failed(std::string("VST3 ") + argv[1] + ": " + error);
   const auto [name, subCategories] = audioModuleClass(vst3.getFactory());
   std::printf("VST3 module %s: audio module class \"%s\" (%s)\n", argv[1], name.c_str(), subCategories.c_str());
   if (!vst3.close(error)) return failed("VST3: " + error);

   plugin_hosts::Lv2Library lv2;
   if (!lv2.open(argv[2], argv[3], argv[4], error)) return failed(std::string("LV2 ") + argv[2] + ": " + error);
   std::printf("LV2 binary %s: plug-in <%s>\n", argv[2], argv[4]);
   if (!lv2.close(error)) return failed("LV2: " + error);
   return 0;
}
