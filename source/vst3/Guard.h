// What the guards of the framework's VST3 objects share: each stands in for one object of the framework, holding one
// reference to it (which the guard's own destructor releases, at the moment that guard chooses), counts its own
// references and deletes itself with the last, and answers the host's queries for the guarded interface, the
// interfaces that one derives from and FUnknown itself; any other query is the framework object's to answer.
#pragma once

#include <atomic>

#include <pluginterfaces/base/funknown.h>

template <typename Self, typename Interface, typename... Bases>
class Guard : public Interface
{
public:
   Guard(const Guard&) = delete;
   Guard& operator=(const Guard&) = delete;

   Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override
   {
      using Steinberg::FUnknownPrivate::iidEqual;
      if (iidEqual(iid, Interface::iid) || (iidEqual(iid, Bases::iid) || ...) ||
          iidEqual(iid, Steinberg::FUnknown::iid))
      {
         addRef();
         *object = static_cast<Interface*>(this);
         return Steinberg::kResultOk;
      }
      return framework->queryInterface(iid, object);
   }
   Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
   Steinberg::uint32 PLUGIN_API release() override
   {
      const Steinberg::uint32 left = --references;
      if (left == 0) delete static_cast<Self*>(this);
      return left;
   }

protected:
   /** Takes over the reference to the framework's object. */
   explicit Guard(Interface* framework) : framework(framework) {}
   ~Guard() = default;

   Interface* const framework; // one reference, released by the guard's destructor

private:
   std::atomic<Steinberg::uint32> references{1};
};
