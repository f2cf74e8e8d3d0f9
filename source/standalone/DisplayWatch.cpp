#include "standalone/DisplayWatch.h"

#include <signal.h>
#include <unistd.h>

#include <utility>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // JUCE's own connection, for its queue
#include <juce_gui_basics/juce_gui_basics.h>
#include <spdlog/logger.h>

#include "util/PluginLog.h"

namespace
{

juce::String displayName;

/** Xlib's handler of a lost connection, for every connection of the process: one line, the log written out, and an
 *  end without the process's clean-up (Xlib allows no return from here but its exit()). */
int endOnLostConnection(Display*)
{
   TESSERIX_LOG_ERROR("The connection to the X server of display {} was lost: the program ends",
                      displayName.toStdString());
   if (const auto logger = PluginLog::getLogger()) logger->flush();
   _exit(1);
}

// An X server resets when its last client leaves, and closes a connection still being set up as it does (a fresh
// Xvfb that a short-lived client has just looked at, as this program starts): XOpenDisplay() then fails, and the next
// attempt meets the server anew. Without this connection no atom is made, and JUCE's window takes no close request.
constexpr int connectAttempts = 5;

void doNothing(int) {}

/** SIGPIPE, at its default, caught by a handler that does nothing from now on (see DisplayWatch.h). Only this
 *  program does so: it is its own process, and the plug-in in a host leaves every disposition as it found it. */
void catchPipeSignal()
{
   struct sigaction current
   {
   };
   if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
   struct sigaction action
   {
   };
   action.sa_handler = doNothing;
   sigemptyset(&action.sa_mask);
   action.sa_flags = SA_RESTART;
   (void)sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

DisplayWatch::DisplayWatch()
{
   catchPipeSignal(); // before the first write: XOpenDisplay() writes too
   for (failedConnects = 0; failedConnects < connectAttempts; ++failedConnects)
      if ((display = XOpenDisplay(nullptr)) != nullptr) break;
   if (display == nullptr) return;
   displayName = DisplayString(display);
   // Made (not only looked up), so that JUCE's connection finds them: the atoms JUCE looks up once, when it connects.
   for (const char* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
      (void)XInternAtom(display, name, False);
   wakeAtom = XInternAtom(display, "_TESSERIX_WAKE", False);
   XSync(display, False);
   juce::LinuxEventLoop::registerFdCallback(ConnectionNumber(display), [this](int) { readEvents(); });
}

DisplayWatch::~DisplayWatch()
{
   if (display == nullptr) return;
   juce::LinuxEventLoop::unregisterFdCallback(ConnectionNumber(display));
   XCloseDisplay(display);
}

void DisplayWatch::frameworkConnected()
{
   if (display == nullptr)
   {
      TESSERIX_LOG_ERROR("Could not connect to the X server of display {} in {} attempts: a window manager's close "
                         "request, the window destroyed by another program and a lost connection go unhandled",
                         XDisplayName(nullptr), failedConnects);
      return;
   }
   if (failedConnects > 0)
      TESSERIX_LOG_WARN("Connected to the X server of display {} after {} failed attempts", displayName.toStdString(),
                        failedConnects);
   (void)XSetIOErrorHandler(endOnLostConnection);
}

void DisplayWatch::watchWindow(unsigned long window, std::function<void()> onDestroyed)
{
   if (display == nullptr || window == 0) return;
   watchedWindow = window;
   onWindowDestroyed = std::move(onDestroyed);
   XSelectInput(display, watchedWindow, StructureNotifyMask);
   XFlush(display);
   startTimer(100);
}

void DisplayWatch::stopWatching()
{
   if (display == nullptr || watchedWindow == 0) return;
   stopTimer();
   XSelectInput(display, watchedWindow, NoEventMask);
   XFlush(display);
   watchedWindow = 0;
   onWindowDestroyed = nullptr;
}

void DisplayWatch::readEvents()
{
   while (display != nullptr && XPending(display) > 0)
   {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != DestroyNotify || watchedWindow == 0 || event.xdestroywindow.window != watchedWindow) continue;
      watchedWindow = 0;
      if (const auto destroyed = std::exchange(onWindowDestroyed, nullptr)) destroyed();
   }
}

void DisplayWatch::timerCallback()
{
   auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
   ::Display* framework = system != nullptr ? system->getDisplay() : nullptr;
   if (framework == nullptr || watchedWindow == 0) return;
   int waiting = 0;
   {
      juce::XWindowSystemUtilities::ScopedXLock lock;
      waiting = XEventsQueued(framework, QueuedAlready); // reads nothing from the socket
   }
   if (waiting == 0) return;
   // Sent to the window's owner, JUCE's connection, which ignores the message but reads everything queued before it.
   XEvent wake{};
   wake.xclient.type = ClientMessage;
   wake.xclient.window = watchedWindow;
   wake.xclient.message_type = wakeAtom;
   wake.xclient.format = 32;
   XSendEvent(display, watchedWindow, False, NoEventMask, &wake);
   XFlush(display);
}
