/*
 * Runs an LV2 plug-in's first UI inside an X11 window of the host and checks where the UI's window
 * ended up. The instance feature is filled from getInstance(), which is set only while
 * useAnInstance() runs its callback, so the call belongs in there. A UI that will not instantiate
 * sets the outcome to refused and still returns true; false means that there is no UI or that its
 * window is in the wrong place.
 */
#include "Lv2EditorHost.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

namespace
{

constexpr int editorWidth = 800;
constexpr int editorHeight = 512;

void writeNothing(LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}

// Answers 0, which means success to the UI, although the parent window keeps its size.
int resizeNothing(LV2UI_Feature_Handle, int, int)
{
   return 0;
}

} // namespace

bool plugin_hosts::showLv2Editor(const Lv2Library& library, host_x::HostDisplay& display, EditorOutcome& outcome,
                                 std::string& error)
{
   const auto uiOf = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library.getHandle(), "lv2ui_descriptor"));
   const LV2UI_Descriptor* ui = uiOf != nullptr ? uiOf(0) : nullptr;
   if (ui == nullptr)
   {
      error = "the LV2 binary gives no UI";
      return false;
   }
   const Window parent = display.makeParent(editorWidth, editorHeight);
   // The UI may hold pointers to the map, the resize struct and these features. They are locals,
   // so cleanup() has to run before this function returns.
   UridMap uris;
   LV2_URID_Map map{&uris, UridMap::map};
   LV2UI_Resize resize{nullptr, resizeNothing};
   const LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, library.getInstance()};
   const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))};
   const LV2_Feature mapFeature{LV2_URID__map, &map};
   const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
   const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
   const LV2_Feature* features[] = {&instanceFeature, &parentFeature, &mapFeature,
                                    &resizeFeature,   &idleFeature,   nullptr};
   LV2UI_Widget widget = nullptr;
   LV2UI_Handle handle =
       ui->instantiate(ui, ui->URI, library.getBundle().c_str(), writeNothing, nullptr, &widget, features);
   const auto* idle = ui->extension_data != nullptr
                          ? static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface))
                          : nullptr;
   bool ok = true;
   // The wait is the same after a failed instantiate: the display is drained every 10 ms or so,
   // only without idle calls.
   const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
   while (std::chrono::steady_clock::now() < end)
   {
      if (handle != nullptr && idle != nullptr) (void)idle->idle(handle);
      display.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   }
   if (handle == nullptr)
      outcome = EditorOutcome::refused;
   else
   {
      outcome = EditorOutcome::shown;
      // For an X11 UI the widget is the window's number carried in a pointer, not an address.
      const auto window = static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget));
      if (!display.isChildOf(window, parent))
      {
         error = "the UI handed back a window that is not in the host's window on the host's display";
         ok = false;
      }
      ui->cleanup(handle);
      display.drain();
   }
   return ok;
}
