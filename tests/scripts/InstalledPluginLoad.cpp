// Loads the plug-in's two libraries from where they were installed, as a host that finds them there does, and unloads
// them: the VST3 module through its module entry and factory (whose audio module class it prints by name), the LV2
// binary through its descriptor of the plug-in's URI. No instance is made. For InstallPluginTest.py.
//   installed_plugin_load <vst3-binary.so> <lv2-binary.so> <lv2-bundle-folder/> <lv2-uri>
#include <cstdio>
#include <cstring>
#include <string>

#include "PluginLibraries.h"

namespace
{

int failed(const std::string& what)
{
   std::fprintf(stderr, "installed_plugin_load: %s\n", what.c_str());
   return 1;
}

/** The name of the factory's audio module class, or "" when it has none. */
std::string audioModuleName(plugin_hosts::PluginFactory* factory)
{
   const plugin_hosts::FactoryMethods& methods = *factory->methods;
   for (std::int32_t i = 0; i < methods.countClasses(factory); ++i)
   {
      plugin_hosts::ClassInfo info{};
      if (methods.getClassInfo(factory, i, &info) == plugin_hosts::resultOk &&
          std::strcmp(info.category, "Audio Module Class") == 0)
         return std::string(info.name, strnlen(info.name, sizeof info.name));
   }
   return {};
}

} // namespace

int main(int argc, char** argv)
{
   if (argc != 5)
      return failed("usage: installed_plugin_load <vst3-binary.so> <lv2-binary.so> <lv2-bundle-folder/> <lv2-uri>");
   std::string error;
   plugin_hosts::Vst3Library vst3;
   if (!vst3.open(argv[1], error)) return failed(std::string("VST3 ") + argv[1] + ": " + error);
   std::printf("VST3 module %s: audio module class \"%s\"\n", argv[1], audioModuleName(vst3.getFactory()).c_str());
   if (!vst3.close(error)) return failed("VST3: " + error);

   plugin_hosts::Lv2Library lv2;
   if (!lv2.open(argv[2], argv[3], argv[4], error)) return failed(std::string("LV2 ") + argv[2] + ": " + error);
   std::printf("LV2 binary %s: plug-in <%s>\n", argv[2], argv[4]);
   if (!lv2.close(error)) return failed("LV2: " + error);
   return 0;
}
