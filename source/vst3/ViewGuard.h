// The editor's VST3 view as the host sees it: the framework's view, with attached() asking first whether the editor
// can go in the host's window on the display that the view was made for (plugin/ParentWindowCheck.h) and refusing it
// (kResultFalse, the reason told) when it cannot: the framework would make the editor's window there at once, an X
// error when the window is not on the plug-in's display (and in another program's window when one there has its id),
// which ends most hosts. Every other call is the framework view's; the frame that view is given names this view to the
// host's frame, so its resize requests come from the view the host knows.
#pragma once

#include <utility>

#include <pluginterfaces/gui/iplugview.h>

#include "plugin/ParentWindowCheck.h"
#include "vst3/Guard.h"

class ViewGuard final : public Guard<ViewGuard, Steinberg::IPlugView>
{
public:
   /** Takes over the reference to the framework's view (its other interfaces, content scaling, are its own), whose
    *  editor goes to that display. */
   ViewGuard(Steinberg::IPlugView* framework, ParentWindowCheck::Target display)
       : Guard(framework), display(std::move(display))
   {
   }

   Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
   Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
   Steinberg::tresult PLUGIN_API removed() override;
   Steinberg::tresult PLUGIN_API onWheel(float distance) override;
   Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                           Steinberg::int16 modifiers) override;
   Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                         Steinberg::int16 modifiers) override;
   Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
   Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
   Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
   Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
   Steinberg::tresult PLUGIN_API canResize() override;
   Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

private:
   friend class Guard<ViewGuard, Steinberg::IPlugView>;
   ~ViewGuard();

   /** The host's frame as the framework's view gets it: lives and counts with the guard. */
   class Frame final : public Steinberg::IPlugFrame
   {
   public:
      explicit Frame(ViewGuard& owner) : owner(owner) {}

      Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
      Steinberg::uint32 PLUGIN_API addRef() override { return owner.addRef(); }
      Steinberg::uint32 PLUGIN_API release() override { return owner.release(); }
      Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

   private:
      ViewGuard& owner;
   };

   const ParentWindowCheck::Target display;
   Frame frame{*this};                         // outlives the framework's view, released first
   Steinberg::IPlugFrame* hostFrame = nullptr; // the host's, while it is set
};
