// Xlib through the framework's own loading of the library, as plugin/ParentWindowCheck.cpp; the X-Resource request is
// made with the library's own request functions, looked up in the library the framework loaded (the extension's
// client library is seldom installed). Built outside the unity batches: the X headers' names are not for other
// sources.
#include "plugin/WindowOwner.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The connection's fields and the library's request functions' types, after everything else: the header's macros
// are Xlib's own.
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>

namespace
{

juce::X11Symbols& x()
{
   return *juce::X11Symbols::getInstance();
}

// ---- The properties of the window and its ancestors ----

/** A property of the window, read whole up to 256 bytes, with its format (8, 16 or 32 bits a value); none when the
 *  window lacks it or it cannot be read. */
class Property
{
public:
   Property(::Display* connection, ::Window window, ::Atom property)
   {
      ::Atom type = None;
      unsigned long after = 0;
      if (property == None ||
          x().xGetWindowProperty(connection, window, property, 0, 64, False, AnyPropertyType, &type, &format, &count,
                                 &after, &data) != Success ||
          data == nullptr || count == 0)
         format = 0;
   }
   ~Property()
   {
      if (data != nullptr) x().xFree(data);
   }
   Property(const Property&) = delete;
   Property& operator=(const Property&) = delete;

   bool isSet() const { return format != 0; }

   /** Its first value when its values are of 32 bits (which Xlib hands over as longs). */
   std::optional<unsigned long> number() const
   {
      if (format != 32) return std::nullopt;
      return static_cast<unsigned long>(reinterpret_cast<const long*>(data)[0]) & 0xffffffffUL;
   }

   /** Its text (up to the first NUL) when its values are of 8 bits. */
   std::optional<std::string> text() const
   {
      if (format != 8) return std::nullopt;
      const auto* characters = reinterpret_cast<const char*>(data);
      return std::string(characters, ::strnlen(characters, count));
   }

private:
   int format = 0;
   unsigned long count = 0;
   unsigned char* data = nullptr;
};

/** The machine names name one machine: alike but for case, or one the other's first label (a short name). */
bool sameMachine(const std::string& one, const std::string& other)
{
   const auto firstLabel = [](const std::string& name) { return name.substr(0, name.find('.')); };
   return ::strcasecmp(one.c_str(), other.c_str()) == 0 || ::strcasecmp(firstLabel(one).c_str(), other.c_str()) == 0 ||
          ::strcasecmp(one.c_str(), firstLabel(other).c_str()) == 0;
}

/** Whose the window is by the properties of the window and its ancestors up to its top-level window: empty when they
 *  say it is this process's or say nothing. */
std::string whoseByProperties(::Display* connection, ::Window window)
{
   const ::Atom processAtom = x().xInternAtom(connection, "_NET_WM_PID", True); // none made: no window has it
   const ::Atom stateAtom = x().xInternAtom(connection, "WM_STATE", True);
   constexpr int deepest = 64; // a bound for the walk; hosts' windows are a few levels deep
   ::Window current = window;
   for (int depth = 0; depth < deepest; ++depth)
   {
      const std::optional<unsigned long> process = Property(connection, current, processAtom).number();
      const std::optional<std::string> machine = Property(connection, current, XA_WM_CLIENT_MACHINE).text();
      if (process || machine)
      {
         char host[256] = {};
         (void)::gethostname(host, sizeof host - 1);
         if (machine && !sameMachine(*machine, host)) return "a program's on machine " + *machine;
         if (process && *process != static_cast<unsigned long>(::getpid()))
            return "another program's (process " + std::to_string(*process) + " on this machine)";
         return {};
      }
      if (Property(connection, current, stateAtom).isSet()) return {}; // a top-level window that says nothing
      ::Window root = None;
      ::Window parent = None;
      ::Window* children = nullptr;
      unsigned count = 0;
      if (x().xQueryTree(connection, current, &root, &parent, &children, &count) == 0) return {};
      if (children != nullptr) x().xFree(children);
      if (parent == None || parent == root) return {};
      current = parent;
   }
   return {};
}

// ---- The server's record of its clients' processes (X-Resource 1.2, QueryClientIds) ----

/** The library's own request functions, from the X library that the framework loaded; none when it has not. */
class XlibRequests
{
public:
   XlibRequests() : library(::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD))
   {
      if (library == nullptr) return;
      getRequest = reinterpret_cast<GetRequest>(::dlsym(library, "_XGetRequest"));
      reply = reinterpret_cast<Reply>(::dlsym(library, "_XReply"));
      read = reinterpret_cast<Read>(::dlsym(library, "_XRead"));
      eat = reinterpret_cast<Eat>(::dlsym(library, "_XEatDataWords"));
   }
   ~XlibRequests()
   {
      if (library != nullptr) ::dlclose(library);
   }
   XlibRequests(const XlibRequests&) = delete;
   XlibRequests& operator=(const XlibRequests&) = delete;

   bool found() const { return getRequest != nullptr && reply != nullptr && read != nullptr && eat != nullptr; }

   using GetRequest = void* (*)(::Display*, CARD8, size_t);
   using Reply = Status (*)(::Display*, xReply*, int, Bool);
   using Read = int (*)(::Display*, char*, long);
   using Eat = void (*)(::Display*, unsigned long);

   GetRequest getRequest = nullptr;
   Reply reply = nullptr;
   Read read = nullptr;
   Eat eat = nullptr;

private:
   void* const library;
};

/** The processes of the clients that made the two resources, as the server numbers processes; 0 for one it knows
 *  none of (or when it cannot be asked). */
std::pair<unsigned long, unsigned long> clientProcesses(::Display* connection, unsigned long one, unsigned long other)
{
   int opcode = 0;
   int firstEvent = 0;
   int firstError = 0;
   if (x().xQueryExtension(connection, "X-Resource", &opcode, &firstEvent, &firstError) == 0) return {};
   const XlibRequests requests;
   if (!requests.found()) return {};

   const CARD32 specs[] = {static_cast<CARD32>(one), X_XResLocalClientPIDMask, static_cast<CARD32>(other),
                           X_XResLocalClientPIDMask};
   constexpr unsigned long kept = 64; // words of the reply read; two answers take eight
   std::vector<CARD32> words;
   ::Display* const dpy = connection; // the name the library's macros use
   LockDisplay(dpy);
   auto* request = static_cast<xXResQueryClientIdsReq*>(
       requests.getRequest(dpy, static_cast<CARD8>(opcode), sz_xXResQueryClientIdsReq + sizeof specs));
   request->XResReqType = X_XResQueryClientIds;
   request->numSpecs = 2;
   std::memcpy(request + 1, specs, sizeof specs);
   xXResQueryClientIdsReply header{};
   if (requests.reply(dpy, reinterpret_cast<xReply*>(&header), 0, False) != 0) // a server before 1.2: an error
   {
      words.resize(std::min<unsigned long>(header.length, kept));
      requests.read(dpy, reinterpret_cast<char*>(words.data()), static_cast<long>(words.size() * 4));
      if (header.length > kept) requests.eat(dpy, header.length - kept);
   }
   UnlockDisplay(dpy);
   SyncHandle();

   // Each answer: its client's id bits, what it tells (the process), the length of the value in bytes, the value.
   const unsigned long clientBits = ~connection->resource_mask;
   std::pair<unsigned long, unsigned long> processes{0, 0};
   for (size_t at = 0; at + 3 <= words.size();)
   {
      const CARD32 client = words[at];
      const CARD32 told = words[at + 1];
      const CARD32 bytes = words[at + 2];
      const size_t valueWords = (static_cast<size_t>(bytes) + 3) / 4;
      if (at + 3 + valueWords > words.size()) break;
      if ((told & X_XResLocalClientPIDMask) != 0 && bytes == 4)
      {
         if (client == (one & clientBits)) processes.first = words[at + 3];
         if (client == (other & clientBits)) processes.second = words[at + 3];
      }
      at += 3 + valueWords;
   }
   return processes;
}

} // namespace

std::string WindowOwner::anotherProgramsWindow(void* connection, unsigned long window)
{
   auto* display = static_cast<::Display*>(connection);
   std::string whose = whoseByProperties(display, static_cast<::Window>(window));
   if (whose.empty())
   {
      // The check's own connection stands for this process: an id of its own client, made without a request.
      const auto [maker, us] = clientProcesses(display, window, display->resource_base);
      if (maker != 0 && us != 0 && maker != us)
         whose = "another program's (process " + std::to_string(maker) + " as its X server numbers processes)";
   }
   return whose;
}
