// The VST3 library's plug-in factory: JUCE's factory goes by another name in this library (see CMakeLists.txt), and
// the host gets it through this one, which hands out the framework's classes and instances, each edit controller
// guarded (vst3/ControllerGuard.h), so that an editor view is put in no window the plug-in's display lacks, and each
// component guarded (vst3/ComponentGuard.h), so that a state chunk the framework cannot read safely is refused. One
// factory for the process while the host holds it, as the framework's.
#include <atomic>
#include <mutex>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "plugin/InstantiationScope.h"
#include "vst3/ComponentGuard.h"
#include "vst3/ControllerGuard.h"

using namespace Steinberg;

extern "C" IPluginFactory* PLUGIN_API tesserixFrameworkGetPluginFactory();

namespace
{

class FactoryGuard;

std::mutex sharedLock;
FactoryGuard* sharedFactory = nullptr; // guarded by sharedLock, as is the last reference's release

class FactoryGuard final : public IPluginFactory3
{
public:
   /** Takes over the reference to the framework's factory. */
   explicit FactoryGuard(IPluginFactory* framework) : framework(framework)
   {
      (void)framework->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&framework2));
      (void)framework->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&framework3));
   }
   FactoryGuard(const FactoryGuard&) = delete;
   FactoryGuard& operator=(const FactoryGuard&) = delete;

   tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
   {
      const bool mine = FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
                        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
                        (framework2 != nullptr && FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) ||
                        (framework3 != nullptr && FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid));
      if (!mine) return framework->queryInterface(iid, object);
      addRef();
      *object = static_cast<IPluginFactory3*>(this);
      return kResultOk;
   }

   uint32 PLUGIN_API addRef() override { return ++references; }

   uint32 PLUGIN_API release() override
   {
      const std::lock_guard<std::mutex> hold(sharedLock);
      const uint32 left = --references;
      if (left == 0)
      {
         if (sharedFactory == this) sharedFactory = nullptr;
         delete this;
      }
      return left;
   }

   tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override { return framework->getFactoryInfo(info); }
   int32 PLUGIN_API countClasses() override { return framework->countClasses(); }
   tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
   {
      return framework->getClassInfo(index, info);
   }
   tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
   {
      return framework2 != nullptr ? framework2->getClassInfo2(index, info) : kNotImplemented;
   }
   tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
   {
      return framework3 != nullptr ? framework3->getClassInfoUnicode(index, info) : kNotImplemented;
   }
   tresult PLUGIN_API setHostContext(FUnknown* context) override
   {
      return framework3 != nullptr ? framework3->setHostContext(context) : kNotImplemented;
   }

   /** The framework's instance; an edit controller or a component guarded, as the interface asked for. */
   tresult PLUGIN_API createInstance(FIDString classId, FIDString iid, void** object) override
   {
      const InstantiationScope scope; // the processor that a component makes, kept for its guard
      const tresult made = framework->createInstance(classId, iid, object);
      if (made != kResultOk || object == nullptr || *object == nullptr) return made;
      auto* instance = static_cast<FUnknown*>(*object); // every interface pointer is one
      FUnknown* guard = guarded(*instance, scope.made());
      if (guard == nullptr) return made;
      instance->release();
      const tresult asked = guard->queryInterface(iid, object);
      guard->release();
      return asked;
   }

private:
   /** A guard holding a reference to the instance (the guard's one reference is the caller's), or null when the
    *  instance needs none. */
   static FUnknown* guarded(FUnknown& instance, PluginProcessor* processor)
   {
      Vst::IEditController* controller = nullptr;
      if (instance.queryInterface(Vst::IEditController::iid, reinterpret_cast<void**>(&controller)) == kResultOk &&
          controller != nullptr)
         return static_cast<Vst::IEditController*>(new ControllerGuard(controller));
      Vst::IComponent* component = nullptr;
      if (instance.queryInterface(Vst::IComponent::iid, reinterpret_cast<void**>(&component)) == kResultOk &&
          component != nullptr)
         return static_cast<Vst::IComponent*>(new ComponentGuard(component, processor));
      return nullptr;
   }

   ~FactoryGuard()
   {
      if (framework3 != nullptr) framework3->release();
      if (framework2 != nullptr) framework2->release();
      framework->release();
   }

   IPluginFactory* const framework;
   IPluginFactory2* framework2 = nullptr;
   IPluginFactory3* framework3 = nullptr;
   std::atomic<uint32> references{1};
};

} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
   const std::lock_guard<std::mutex> hold(sharedLock);
   if (sharedFactory != nullptr)
   {
      sharedFactory->addRef();
      return sharedFactory;
   }
   IPluginFactory* framework = tesserixFrameworkGetPluginFactory();
   if (framework == nullptr) return nullptr;
   sharedFactory = new FactoryGuard(framework);
   return sharedFactory;
}
