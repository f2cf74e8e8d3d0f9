/*
 * Shows a VST3 plug-in's editor in an X11 window of the host and tells whether it was shown or
 * refused. A controller made by the component's own factory is connected with the component both
 * ways; its view then gets a frame, is attached to the window and is served by a run loop on the
 * calling thread. Frame and run loop are one stack object, so the view is removed and its frame
 * cleared before that object ends. Each call goes through a hand-laid method table, where the
 * order of the entries decides which method is reached.
 */
#include "Vst3EditorHost.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using plugin_hosts::Result;
using plugin_hosts::resultOk;
using plugin_hosts::UnknownMethods;

using plugin_hosts::interfaceId;
using plugin_hosts::InterfaceId;
using plugin_hosts::unknownId;

constexpr InterfaceId connectionPointId = interfaceId(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr InterfaceId editControllerId = interfaceId(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr InterfaceId plugFrameId = interfaceId(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr InterfaceId runLoopId = interfaceId(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

constexpr const char* editorViewType = "editor";
constexpr const char* x11WindowType = "X11EmbedWindowID";

using Unused = void (*)();

// Holds edges, not a position and a size: the width is right - left and the height bottom - top.
struct ViewRect
{
   std::int32_t left, top, right, bottom;
};

struct ConnectionPointMethods
{
   UnknownMethods unknown;
   Result (*connect)(void* self, void* other);
   Result (*disconnect)(void* self, void* other);
   Unused notify;
};

struct EditControllerMethods
{
   UnknownMethods unknown;
   Result (*initialize)(void* self, void* context);
   Result (*terminate)(void* self);
   // These twelve entries are never called here, but they keep createView in its place: three
   // unknown entries, initialize and terminate take slots 0 to 4, these take 5 to 16, and
   // createView is slot 17.
   Unused setComponentState, setState, getState, getParameterCount, getParameterInfo, getParamStringByValue,
       getParamValueByString, normalizedParamToPlain, plainParamToNormalized, getParamNormalized, setParamNormalized,
       setComponentHandler;
   void* (*createView)(void* self, const char* name);
};

struct PlugViewMethods
{
   UnknownMethods unknown;
   Result (*isPlatformTypeSupported)(void* self, const char* type);
   Result (*attached)(void* self, void* parent, const char* type);
   Result (*removed)(void* self);
   Unused onWheel, onKeyDown, onKeyUp;
   Result (*getSize)(void* self, ViewRect* size);
   Result (*onSize)(void* self, ViewRect* size);
   Unused onFocus;
   Result (*setFrame)(void* self, void* frame);
   Unused canResize, checkSizeConstraint;
};

struct EventHandlerMethods
{
   UnknownMethods unknown;
   void (*onFDIsSet)(void* self, int fd);
};

struct TimerHandlerMethods
{
   UnknownMethods unknown;
   void (*onTimer)(void* self);
};

// Reads the object's first word as the address of its table. Nothing checks the type, so the
// object must be a pointer to the very interface that Methods describes, as queryInterface() or a
// create call returned it.
template <typename Methods>
const Methods& methodsOf(void* object)
{
   return **static_cast<const Methods* const*>(object);
}

/** The host's frame around the view, and the run loop it offers: two interfaces of one object that lives on the
 *  host's stack for as long as the view may use it (no reference counting). */
class HostFrame
{
public:
   HostFrame(host_x::HostDisplay& display, Window parent) : display(display), parent(parent) {}

   // The view is given only this face; it gets to the run loop by querying the frame for
   // runLoopId.
   void* frameInterface() { return &frame; }
   void setView(void* given) { view = given; }

   /** Serves the plug-in's descriptors and timers for that long, and the host's own connection. */
   void run(std::chrono::milliseconds duration)
   {
      const auto end = std::chrono::steady_clock::now() + duration;
      while (std::chrono::steady_clock::now() < end)
      {
         const std::vector<Handler> now = handlers; // a callback may register and unregister
         // Filled in the order of the copied list, so fds[i] belongs to now[i]. With nothing to
         // report, poll() returns after 10 ms, which also bounds how long a due timer waits for
         // it.
         std::vector<pollfd> fds;
         for (const Handler& handler : now) fds.push_back({handler.fd, POLLIN, 0});
         (void)poll(fds.data(), fds.size(), 10);
         // An earlier callback of this pass may have unregistered a later handler, which may be
         // deleted by then, so the live list is asked before each call. Hang-ups and errors are
         // passed on too, so that the handler can notice a closed descriptor.
         for (std::size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered(now[i]))
               methodsOf<EventHandlerMethods>(now[i].handler).onFDIsSet(now[i].handler, now[i].fd);
         const auto at = std::chrono::steady_clock::now();
         const std::vector<Timer> timersNow = timers;
         for (const Timer& timer : timersNow)
            if (at >= timer.due && isRegistered(timer))
            {
               // The callback may change the timers, so the next due time is written to the live
               // list afterwards, by handler; a timer that unregistered itself is simply not
               // found. Missed ticks are not made up: a 16 ms timer due at 16 and served at 20 is
               // next due at 36.
               methodsOf<TimerHandlerMethods>(timer.handler).onTimer(timer.handler);
               for (Timer& kept : timers)
                  if (kept.handler == timer.handler) kept.due = at + kept.interval;
            }
         display.drain();
      }
   }

   /** A resize request that named a view this host was not given; empty when there was none. */
   const std::string& strayResize() const { return stray; }

private:
   struct Handler
   {
      void* handler;
      int fd;
   };
   struct Timer
   {
      void* handler;
      std::chrono::milliseconds interval;
      std::chrono::steady_clock::time_point due;
   };
   /** One interface of the object: its table first, as the plug-in reads it. */
   struct Face
   {
      const void* methods;
      HostFrame* owner;
   };
   struct FrameMethods
   {
      UnknownMethods unknown;
      Result (*resizeView)(void* self, void* view, ViewRect* size);
   };
   struct RunLoopMethods
   {
      UnknownMethods unknown;
      Result (*registerEventHandler)(void* self, void* handler, int fd);
      Result (*unregisterEventHandler)(void* self, void* handler);
      Result (*registerTimer)(void* self, void* handler, std::uint64_t milliseconds);
      Result (*unregisterTimer)(void* self, void* handler);
   };

   // Works for both faces, as each is a Face that carries its owner behind the table pointer. The
   // self of every callback below must therefore be one of the two.
   static HostFrame& owner(void* face) { return *static_cast<Face*>(face)->owner; }

   // Either face answers for the other, and the unknown identifier gives the frame face whichever
   // was asked, so the object has one identity. Any other identifier gives null and a result that
   // is not resultOk.
   static Result query(void* self, const char* id, void** object)
   {
      HostFrame& host = owner(self);
      if (std::memcmp(id, plugFrameId.data(), 16) == 0 || std::memcmp(id, unknownId.data(), 16) == 0)
         *object = &host.frame;
      else if (std::memcmp(id, runLoopId.data(), 16) == 0)
         *object = &host.runLoop;
      else
      {
         *object = nullptr;
         return -1;
      }
      return resultOk;
   }
   // Stands in both the addRef and the release slot. The count it reports never reaches 0, and no
   // release ends the stack object.
   static std::uint32_t keep(void*) { return 1; }

   // Resizes the parent window and then calls the view's onSize() before returning, so the view is
   // re-entered from within its own request. A rectangle from left 10 to right 810 makes the
   // window 800 wide. An unknown view gets -1, and the note kept in stray later fails the whole
   // check.
   static Result resizeView(void* self, void* view, ViewRect* size)
   {
      HostFrame& host = owner(self);
      if (view != host.view)
      {
         host.stray = "the plug-in asked to resize a view this host was not given";
         return -1;
      }
      XResizeWindow(host.display.get(), host.parent, static_cast<unsigned>(size->right - size->left),
                    static_cast<unsigned>(size->bottom - size->top));
      return methodsOf<PlugViewMethods>(view).onSize(view, size);
   }

   // Adds an entry without looking for an earlier one, so a handler can watch several descriptors
   // and is called for each that is ready.
   static Result registerEventHandler(void* self, void* handler, int fd)
   {
      owner(self).handlers.push_back({handler, fd});
      return resultOk;
   }
   // The call names no descriptor, so all entries of the handler go at once. A handler that was
   // not registered also gets resultOk.
   static Result unregisterEventHandler(void* self, void* handler)
   {
      auto& all = owner(self).handlers;
      all.erase(std::remove_if(all.begin(), all.end(), [&](const Handler& h) { return h.handler == handler; }),
                all.end());
      return resultOk;
   }
   // The first tick comes one interval after the registration, not at once, and the timer repeats
   // until it is unregistered.
   static Result registerTimer(void* self, void* handler, std::uint64_t milliseconds)
   {
      const std::chrono::milliseconds interval(milliseconds);
      owner(self).timers.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
      return resultOk;
   }
   static Result unregisterTimer(void* self, void* handler)
   {
      auto& all = owner(self).timers;
      all.erase(std::remove_if(all.begin(), all.end(), [&](const Timer& t) { return t.handler == handler; }),
                all.end());
      return resultOk;
   }

   // Compares the descriptor as well, since one handler may stand in the list with several.
   bool isRegistered(const Handler& handler) const
   {
      return std::any_of(handlers.begin(), handlers.end(),
                         [&](const Handler& h) { return h.handler == handler.handler && h.fd == handler.fd; });
   }
   bool isRegistered(const Timer& timer) const
   {
      return std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == timer.handler; });
   }

   // The tables hold no state and are shared by all HostFrame objects; the methods find theirs
   // through self.
   static constexpr FrameMethods frameMethods{{query, keep, keep}, resizeView};
   static constexpr RunLoopMethods runLoopMethods{
       {query, keep, keep}, registerEventHandler, unregisterEventHandler, registerTimer, unregisterTimer};

   host_x::HostDisplay& display;
   const Window parent;
   // Both faces point back at this object, so a HostFrame has to stay where it was made: the faces
   // of a copy would still name the first one as owner.
   Face frame{&frameMethods, this};
   Face runLoop{&runLoopMethods, this};
   void* view = nullptr;
   std::vector<Handler> handlers;
   std::vector<Timer> timers;
   std::string stray;
};

// On success the result carries a reference of its own, which the caller gives back with
// release().
Result queryInterface(void* object, const InterfaceId& id, void** result)
{
   return methodsOf<UnknownMethods>(object).queryInterface(object, id.data(), result);
}

void release(void* object)
{
   methodsOf<UnknownMethods>(object).release(object);
}

/** Attaches the view to a window of the host's display and keeps it there a while; what came of it. */
bool attachView(void* view, host_x::HostDisplay& display, plugin_hosts::EditorOutcome& outcome, std::string& error)
{
   const PlugViewMethods& methods = methodsOf<PlugViewMethods>(view);
   if (methods.isPlatformTypeSupported(view, x11WindowType) != resultOk)
   {
      error = "the view does not take an X11 window";
      return false;
   }
   ViewRect size{};
   // A view that reports success without filling in the size is caught here too, since the
   // rectangle starts as all zeros. Past this point width and height are positive, as a window
   // needs them.
   if (methods.getSize(view, &size) != resultOk || size.right <= size.left || size.bottom <= size.top)
   {
      error = "the view has no size";
      return false;
   }
   const Window parent = display.makeParent(size.right - size.left, size.bottom - size.top);
   HostFrame frame(display, parent);
   // The view must be known before it gets the frame, as it may ask for a resize from within
   // setFrame() or attached(), and resizeView() turns down any view but this one.
   frame.setView(view);
   (void)methods.setFrame(view, frame.frameInterface());
   const bool attached =
       methods.attached(view, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)), x11WindowType) == resultOk;
   // Serves the view after a refusal as well. The child windows are counted only after this, so a
   // window that the plug-in makes from a timer or descriptor callback still counts.
   frame.run(std::chrono::milliseconds(1500));
   bool ok = true;
   if (attached)
   {
      const std::vector<Window> inside = display.childrenOf(parent);
      outcome = plugin_hosts::EditorOutcome::shown;
      if (inside.empty())
      {
         error = "the view said it was attached, yet the host's window holds no window of the plug-in";
         ok = false;
      }
      (void)methods.removed(view);
      // Goes on serving after removed(), while the frame still exists, so that teardown which the
      // plug-in left to its callbacks can finish.
      frame.run(std::chrono::milliseconds(200));
   }
   else
      outcome = plugin_hosts::EditorOutcome::refused;
   (void)methods.setFrame(view, nullptr);
   // Looked at last, so that requests made during removal count as well; its text replaces an
   // earlier error.
   if (!frame.strayResize().empty())
   {
      error = frame.strayResize();
      ok = false;
   }
   return ok;
}

} // namespace

bool plugin_hosts::showVst3Editor(PluginFactory* factory, Component* component, host_x::HostDisplay& display,
                                  EditorOutcome& outcome, std::string& error)
{
   char controllerClass[16] = {};
   if (component->methods->getControllerClassId(component, controllerClass) != resultOk)
   {
      error = "the component names no controller class";
      return false;
   }
   void* controller = nullptr;
   if (factory->methods->createInstance(factory, controllerClass, editControllerId.data(), &controller) != resultOk ||
       controller == nullptr)
   {
      error = "the factory made no edit controller";
      return false;
   }
   const EditControllerMethods& methods = methodsOf<EditControllerMethods>(controller);
   void* componentPoint = nullptr;
   void* controllerPoint = nullptr;
   // Stops at the first failure, so a point that was not reached stays null. If only the
   // controller lacks one, the component's point is already held and is released below.
   bool ok = methods.initialize(controller, nullptr) == resultOk &&
             queryInterface(component, connectionPointId, &componentPoint) == resultOk &&
             queryInterface(controller, connectionPointId, &controllerPoint) == resultOk;
   if (!ok)
      error = "the controller would not initialize, or it or the component has no connection point";
   else
   {
      (void)methodsOf<ConnectionPointMethods>(componentPoint).connect(componentPoint, controllerPoint);
      (void)methodsOf<ConnectionPointMethods>(controllerPoint).connect(controllerPoint, componentPoint);
      // No view counts as a refusal, not as a failure: ok stays true and the outcome tells the
      // caller.
      void* view = methods.createView(controller, editorViewType);
      if (view == nullptr)
         outcome = EditorOutcome::refused;
      else
      {
         ok = attachView(view, display, outcome, error);
         release(view);
      }
      (void)methodsOf<ConnectionPointMethods>(controllerPoint).disconnect(controllerPoint, componentPoint);
      (void)methodsOf<ConnectionPointMethods>(componentPoint).disconnect(componentPoint, controllerPoint);
   }
   // The points are references of their own, given back on the failure path too and before the
   // controller is terminated and released. The component belongs to the caller and is left alone.
   if (componentPoint != nullptr) release(componentPoint);
   if (controllerPoint != nullptr) release(controllerPoint);
   (void)methods.terminate(controller);
   release(controller);
   return ok;
}
