// The plug-in's two libraries as our test hosts load and drive them: an LV2 binary through its descriptor, and a
// VST3 binary through its module entries and factory. The VST3 side declares the few interfaces it calls itself, as
// tables of methods laid out as the library's ABI has them: the factory, an instance's component interface (with its
// state calls) and the module entries.
#pragma once

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include <lv2/core/lv2.h>

#include "Lv2HostFeatures.h"

namespace plugin_hosts
{

/** What a host does with an instance between making and deleting it: uses it (LV2: activates it; VST3: initializes
 *  and activates it, and undoes both before the deletion) or only initializes it, as a scan does (VST3: initialize
 *  and terminate; LV2 has no such step: nothing). */
enum class Use
{
   initialize,
   activate,
};

/** Called while the instance lives: false, with the reason, fails the use. */
using Meanwhile = std::function<bool(std::string& error)>;

/** dlclose()s the library and forgets it; false with dlerror()'s text when that failed. */
inline bool closeLibrary(void*& handle, std::string& error)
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

   /** Makes an instance, activates and deactivates it as asked (meanwhile called between), and deletes it. */
   bool useAnInstance(std::string& error, Use use = Use::activate, const Meanwhile& meanwhile = {})
   {
      Lv2HostFeatures features; // not const: the plug-in maps new URIs through it
      LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, bundlePath.c_str(), features.get());
      if (instance == nullptr)
      {
         error = "the LV2 plug-in did not instantiate";
         return false;
      }
      const bool activate = use == Use::activate && descriptor->activate != nullptr;
      if (activate) descriptor->activate(instance);
      current = instance;
      const bool ok = !meanwhile || meanwhile(error);
      current = nullptr;
      if (activate && descriptor->deactivate != nullptr) descriptor->deactivate(instance);
      descriptor->cleanup(instance);
      return ok;
   }

   /** The library, as dlopen() gave it. */
   void* getHandle() const { return handle; }
   const std::string& getBundle() const { return bundlePath; }
   /** The instance being used, while meanwhile runs. */
   LV2_Handle getInstance() const { return current; }

   bool close(std::string& error)
   {
      descriptor = nullptr;
      return closeLibrary(handle, error);
   }

private:
   void* handle = nullptr;
   const LV2_Descriptor* descriptor = nullptr;
   std::string bundlePath;
   LV2_Handle current = nullptr;
};

// ---- VST3: the interfaces this host calls, as the library's ABI lays them out ----
// An interface pointer points at an object whose first word points at its table of methods, each of which takes the
// object as its first argument. Declared as plain tables, so that no compiler reasons about classes of ours.

using Result = std::int32_t;
constexpr Result resultOk = 0;

/** An interface identifier as the ABI of this platform lays it out: each 32-bit part most significant byte first. */
using InterfaceId = std::array<char, 16>;

constexpr InterfaceId interfaceId(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
   InterfaceId id{};
   const std::uint32_t parts[4] = {a, b, c, d};
   for (int i = 0; i < 16; ++i) id[i] = static_cast<char>((parts[i / 4] >> (24 - 8 * (i % 4))) & 0xFF);
   return id;
}

constexpr InterfaceId unknownId = interfaceId(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr InterfaceId componentId = interfaceId(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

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
   Result (*setState)(void* self, void* stream);
   Result (*getState)(void* self, void* stream);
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

   /** Makes an instance, initializes it (and activates it, as asked; meanwhile called then), undoes that and deletes
    *  it. */
   bool useAnInstance(std::string& error, Use use = Use::activate, const Meanwhile& meanwhile = {})
   {
      void* made = nullptr;
      if (factory->methods->createInstance(factory, componentClass, componentId.data(), &made) != resultOk ||
          made == nullptr)
      {
         error = "the factory made no component";
         return false;
      }
      auto* component = static_cast<Component*>(made);
      const ComponentMethods& methods = *component->methods;
      const bool activate = use == Use::activate;
      bool ok = methods.initialize(component, nullptr) == resultOk &&
                (!activate || methods.setActive(component, 1) == resultOk);
      if (!ok) error = "the component refused to be initialized or activated";
      current = component;
      ok = ok && (!meanwhile || meanwhile(error));
      current = nullptr;
      if ((activate && methods.setActive(component, 0) != resultOk) || methods.terminate(component) != resultOk)
      {
         if (ok) error = "the component refused to be deactivated or terminated";
         ok = false;
      }
      methods.unknown.release(component);
      return ok;
   }

   PluginFactory* getFactory() const { return factory; }
   /** The instance being used, while meanwhile runs. */
   Component* getComponent() const { return current; }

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
   Component* current = nullptr;
};

} // namespace plugin_hosts
