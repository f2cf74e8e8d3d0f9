/*
 * Hands the host's calls to the framework's view and steps in at two points. attached() tests an
 * X11 parent window against the stored display before the framework sees it. setFrame() gives the
 * framework the inner Frame in place of the host's, so a resize request travels from the
 * framework's view through Frame to the host's frame.
 */
#include "vst3/ViewGuard.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "plugin/EditorDisplay.h"

using namespace Steinberg;

ViewGuard::~ViewGuard()
{
   // The destructor body runs before the members are destroyed, so frame still exists while the
   // framework's view lets go.
   framework->release();
}

tresult PLUGIN_API ViewGuard::isPlatformTypeSupported(FIDString type)
{
   return framework->isPlatformTypeSupported(type);
}

tresult PLUGIN_API ViewGuard::attached(void* parent, FIDString type)
{
   // For X11 the parent pointer carries a window id, not an address, hence the cast below. A null
   // parent or another type gets the framework's own answer.
   if (parent != nullptr && type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0)
   {
      std::string why;
      if (!ParentWindowCheck::holdsEditor(display, reinterpret_cast<std::uintptr_t>(parent), why))
      {
         EditorDisplay::reportRefusal(why);
         return kResultFalse;
      }
   }
   return framework->attached(parent, type);
}

tresult PLUGIN_API ViewGuard::removed()
{
   return framework->removed();
}

tresult PLUGIN_API ViewGuard::onWheel(float distance)
{
   return framework->onWheel(distance);
}

tresult PLUGIN_API ViewGuard::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
   return framework->onKeyDown(key, keyCode, modifiers);
}

tresult PLUGIN_API ViewGuard::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
   return framework->onKeyUp(key, keyCode, modifiers);
}

tresult PLUGIN_API ViewGuard::getSize(ViewRect* size)
{
   return framework->getSize(size);
}

tresult PLUGIN_API ViewGuard::onSize(ViewRect* newSize)
{
   return framework->onSize(newSize);
}

tresult PLUGIN_API ViewGuard::onFocus(TBool state)
{
   return framework->onFocus(state);
}

tresult PLUGIN_API ViewGuard::setFrame(IPlugFrame* given)
{
   // Stored before the call, since Frame answers from hostFrame and the framework may use it at
   // once. No reference is taken here.
   hostFrame = given;
   return framework->setFrame(given != nullptr ? &frame : nullptr);
}

tresult PLUGIN_API ViewGuard::canResize()
{
   return framework->canResize();
}

tresult PLUGIN_API ViewGuard::checkSizeConstraint(ViewRect* rect)
{
   return framework->checkSizeConstraint(rect);
}

tresult PLUGIN_API ViewGuard::Frame::queryInterface(const TUID iid, void** object)
{
   // Passing an IPlugFrame query on would give the framework the host's own frame, and its resize
   // requests would then bypass resizeView().
   if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
   {
      addRef();
      *object = static_cast<IPlugFrame*>(this);
      return kResultOk;
   }
   if (owner.hostFrame == nullptr)
   {
      *object = nullptr;
      return kNoInterface;
   }
   return owner.hostFrame->queryInterface(iid, object); // the host's run loop among them
}

tresult PLUGIN_API ViewGuard::Frame::resizeView(IPlugView*, ViewRect* newSize)
{
   return owner.hostFrame != nullptr ? owner.hostFrame->resizeView(&owner, newSize) : kResultFalse;
}
