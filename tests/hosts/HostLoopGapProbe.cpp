// How long a GLib host's own main loop stands still (jalv's, say), measured from inside the host: preloaded into it
// (LD_PRELOAD) with TESSERIX_LOOP_GAP_DIR naming a folder, it adds a 10 ms timeout to the default main context. Once
// the loop runs the timeout, it makes the file "running" there; from when the file "start" appears it keeps the
// longest time between two runs of the timeout, and when "stop" appears it writes "result" (the longest gap in
// milliseconds and the number of runs measured) and removes the timeout. Without the variable it does nothing.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr guint TICK_MS = 10;

// Plain values only: the constructor below may run before this file's dynamic initialisation.
const char* folder = nullptr;
bool measuring = false;
bool saidRunning = false;
gint64 lastRun = 0;
gint64 longestGap = 0;
long runsMeasured = 0;

std::string pathOf(const char* name)
{
   return std::string(folder) + "/" + name;
}

bool present(const char* name)
{
   return access(pathOf(name).c_str(), F_OK) == 0;
}

/** Written whole under another name, then renamed: a reader never sees half of it. */
void writeFile(const char* name, const std::string& text)
{
   const std::string part = pathOf(name) + ".part";
   FILE* file = std::fopen(part.c_str(), "w");
   if (file == nullptr) return;
   std::fputs(text.c_str(), file);
   if (std::fclose(file) == 0) (void)std::rename(part.c_str(), pathOf(name).c_str());
}

gboolean onTimeout(gpointer)
{
   const gint64 now = g_get_monotonic_time();
   if (!saidRunning)
   {
      writeFile("running", "");
      saidRunning = true;
   }
   if (!measuring)
   {
      measuring = present("start");
      lastRun = now;
      return G_SOURCE_CONTINUE;
   }
   longestGap = std::max(longestGap, now - lastRun);
   lastRun = now;
   runsMeasured++;
   if (!present("stop")) return G_SOURCE_CONTINUE;
   char text[96];
   std::snprintf(text, sizeof(text), "%.1f %ld\n", static_cast<double>(longestGap) / 1000.0, runsMeasured);
   writeFile("result", text);
   return G_SOURCE_REMOVE;
}

__attribute__((constructor)) void addProbe()
{
   folder = std::getenv("TESSERIX_LOOP_GAP_DIR");
   if ((folder == nullptr) || (*folder == '\0')) return;
   (void)g_timeout_add(TICK_MS, onTimeout, nullptr);
}

} // namespace
