// A host with both of the plug-in's libraries in one process, as a session with an LV2 and a VST3 instance has them:
// it loads both, makes, uses (activates, which starts the plug-in's logging and discovery) and deletes an instance
// of each, unloads one library, makes and uses another instance of the other, unloads that one too and exits 0.
// Whatever one library left behind in the process (a logger, a formatter, a flusher thread or a callback whose
// code went with it) crashes the second part or the exit.
//   tesserix_two_formats_check <lv2-binary.so> <lv2-bundle-folder/> <lv2-uri> <vst3-binary.so> <lv2|vst3>
// The last argument names the library that is unloaded first. The VST3 side declares the few interfaces it calls
// itself, as tables of methods laid out as the library's ABI has them: the factory, an instance's component interface
// and the module entries.
// The process is the host's: loading, using and unloading the libraries must leave its process-wide state (signal
// dispositions, locale, environment, working folder, umask, limits) as it was before the first was loaded.
#include <dlfcn.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <lv2/core/lv2.h>

#include "Lv2HostFeatures.h"
#include "source/support/ProcessWideState.h"

namespace
{

int fail(const std::string& what)
{
   std::fprintf(stderr, "tesserix_two_formats_check: %s\n", what.c_str());
   return 1;
}

/** dlclose()s the library and forgets it; false with dlerror()'s text when that failed. */
bool closeLibrary(void*& handle, std::string& error)
{
   const bool closed = dlclose(handle) == 0;
   if (!closed) error = dlerror();
   handle = nullptr;
   return closed;
}

// ---- LV2 ----

class Lv2Library
{
public:
   bool open(const char* path, const char* bundle, const char* uri, std::string& error)
   {
      handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr)
      {
         error = dlerror();
         return false;
      }
      const auto descriptorOf = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
      if (descriptorOf == nullptr)
      {
         error = "the LV2 binary exports no lv2_descriptor";
         return false;
      }
      for (std::uint32_t i = 0; const LV2_Descriptor* d = descriptorOf(i); ++i)
         if (std::strcmp(d->URI, uri) == 0) descriptor = d;
      if (descriptor == nullptr) error = "the LV2 binary has no plug-in of that URI";
      bundlePath = bundle;
      return descriptor != nullptr;
   }

   /** Makes an instance, activates and deactivates it, and deletes it. */
   bool useAnInstance(std::string& error)
   {
      Lv2HostFeatures features; // not const: the plug-in maps new URIs through it
      LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, bundlePath.c_str(), features.get());
      if (instance == nullptr)
      {
         error = "the LV2 plug-in did not instantiate";
         return false;
      }
      if (descriptor->activate != nullptr) descriptor->activate(instance);
      if (descriptor->deactivate != nullptr) descriptor->deactivate(instance);
      descriptor->cleanup(instance);
      return true;
   }

   bool close(std::string& error)
   {
      descriptor = nullptr;
      return closeLibrary(handle, error);
   }

private:
   void* handle = nullptr;
   const LV2_Descriptor* descriptor = nullptr;
   std::string bundlePath;
};

// ---- VST3: the interfaces this host calls, as the library's ABI lays them out ----
// An interface pointer points at an object whose first word points at its table of methods, each of which takes the
// object as its first argument. Declared as plain tables, so that no compiler reasons about classes of ours.

using Result = std::int32_t;
constexpr Result resultOk = 0;

/** Interface identifiers in the byte order of this platform's ABI. */
constexpr char componentInterfaceId[16] = {'\xE8', '\x31', '\xFF', '\x31', '\xF2', '\xD5', '\x43', '\x01',
                                           '\x92', '\x8E', '\xBB', '\xEE', '\x25', '\x69', '\x78', '\x02'};

struct UnknownMethods
{
   Result (*queryInterface)(void* self, const char* id, void** object);
   std::uint32_t (*addRef)(void* self);
   std::uint32_t (*release)(void* self);
};

struct ClassInfo
{
   char classId[16];
   std::int32_t cardinality;
   char category[32];
   char name[64];
};

struct FactoryMethods
{
   UnknownMethods unknown;
   Result (*getFactoryInfo)(void* self, void* info);
   std::int32_t (*countClasses)(void* self);
   Result (*getClassInfo)(void* self, std::int32_t index, ClassInfo* info);
   Result (*createInstance)(void* self, const char* classId, const char* interfaceId, void** object);
};

struct ComponentMethods
{
   UnknownMethods unknown;
   Result (*initialize)(void* self, void* context);
   Result (*terminate)(void* self);
   Result (*getControllerClassId)(void* self, char* classId);
   Result (*setIoMode)(void* self, std::int32_t mode);
   std::int32_t (*getBusCount)(void* self, std::int32_t type, std::int32_t direction);
   Result (*getBusInfo)(void* self, std::int32_t type, std::int32_t direction, std::int32_t index, void* info);
   Result (*getRoutingInfo)(void* self, void* in, void* out);
   Result (*activateBus)(void* self, std::int32_t type, std::int32_t direction, std::int32_t index, std::uint8_t on);
   Result (*setActive)(void* self, std::uint8_t on);
};

template <typename Methods>
struct Interface
{
   const Methods* methods;
};

using PluginFactory = Interface<FactoryMethods>;
using Component = Interface<ComponentMethods>;

class Vst3Library
{
public:
   bool open(const char* path, std::string& error)
   {
      handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr)
      {
         error = dlerror();
         return false;
      }
      auto* moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
      auto* getFactory = reinterpret_cast<PluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
      moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
      if (moduleEntry == nullptr || getFactory == nullptr || moduleExit == nullptr)
      {
         error = "the VST3 binary lacks ModuleEntry, ModuleExit or GetPluginFactory";
         return false;
      }
      if (!moduleEntry(handle))
      {
         error = "ModuleEntry failed";
         return false;
      }
      entered = true;
      factory = getFactory();
      if (factory == nullptr)
      {
         error = "no plug-in factory";
         return false;
      }
      const FactoryMethods& methods = *factory->methods;
      for (std::int32_t i = 0; i < methods.countClasses(factory); ++i)
      {
         ClassInfo info{};
         if (methods.getClassInfo(factory, i, &info) == resultOk &&
             std::strcmp(info.category, "Audio Module Class") == 0)
         {
            std::memcpy(componentClass, info.classId, sizeof componentClass);
            return true;
         }
      }
      error = "the factory has no audio module class";
      return false;
   }

   /** Makes an instance, initializes, activates and deactivates it, and deletes it. */
   bool useAnInstance(std::string& error)
   {
      void* made = nullptr;
      if (factory->methods->createInstance(factory, componentClass, componentInterfaceId, &made) != resultOk ||
          made == nullptr)
      {
         error = "the factory made no component";
         return false;
      }
      auto* component = static_cast<Component*>(made);
      const ComponentMethods& methods = *component->methods;
      const bool used = methods.initialize(component, nullptr) == resultOk &&
                        methods.setActive(component, 1) == resultOk && methods.setActive(component, 0) == resultOk &&
                        methods.terminate(component) == resultOk;
      methods.unknown.release(component);
      if (!used) error = "the component refused to be initialized or activated";
      return used;
   }

   bool close(std::string& error)
   {
      if (factory != nullptr) factory->methods->unknown.release(factory);
      factory = nullptr;
      if (entered && !moduleExit())
      {
         error = "ModuleExit failed";
         return false;
      }
      entered = false;
      return closeLibrary(handle, error);
   }

private:
   void* handle = nullptr;
   bool (*moduleExit)() = nullptr;
   bool entered = false;
   PluginFactory* factory = nullptr;
   char componentClass[16] = {};
};

} // namespace

int main(int argc, char** argv)
{
   if (argc != 6 || (std::strcmp(argv[5], "lv2") != 0 && std::strcmp(argv[5], "vst3") != 0))
      return fail("usage: tesserix_two_formats_check <lv2.so> <lv2-bundle/> <lv2-uri> <vst3.so> <lv2|vst3>");
   const bool lv2First = std::strcmp(argv[5], "lv2") == 0;
   (void)std::signal(SIGPIPE, SIG_DFL); // as most programs have it, whatever this one inherited
   const ProcessWideState::Snapshot hostState = ProcessWideState::take();
   std::string error;
   auto unchanged = [&hostState, &error](const char* after)
   {
      const std::string changed = ProcessWideState::differences(hostState, ProcessWideState::take());
      if (!changed.empty())
         error = std::string("the host's process-wide state changed (after ") + after + "):\n" + changed;
      return changed.empty();
   };
   Lv2Library lv2;
   Vst3Library vst3;
   if (!lv2.open(argv[1], argv[2], argv[3], error)) return fail("LV2: " + error);
   if (!vst3.open(argv[4], error)) return fail("VST3: " + error);
   if (!unchanged("loading both libraries")) return fail(error);
   if (!lv2.useAnInstance(error)) return fail("LV2: " + error);
   if (!vst3.useAnInstance(error)) return fail("VST3: " + error);
   if (!unchanged("using an instance of each")) return fail(error);

   if (lv2First)
   {
      if (!lv2.close(error)) return fail("LV2 unload: " + error);
      if (!vst3.useAnInstance(error)) return fail("VST3 after the LV2 unload: " + error);
      if (!vst3.close(error)) return fail("VST3 unload: " + error);
   }
   else
   {
      if (!vst3.close(error)) return fail("VST3 unload: " + error);
      if (!lv2.useAnInstance(error)) return fail("LV2 after the VST3 unload: " + error);
      if (!lv2.close(error)) return fail("LV2 unload: " + error);
   }
   if (!unchanged("unloading both libraries")) return fail(error);
   std::printf("both formats loaded, used and unloaded (%s first)\n", lv2First ? "LV2" : "VST3");
   return 0;
}
