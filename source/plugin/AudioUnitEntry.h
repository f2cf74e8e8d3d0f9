// The Audio Unit entry points of the plug-in, in our own C form: an Audio Unit host finds the factory (and, in
// older hosts, the component entry) by name, and both create the processor through createPluginFilter(). The
// framework's Audio Unit wrapper is not available on this platform, so these stand in for it.
#pragma once

#include <cstdint>

extern "C"
{

   typedef std::int32_t TesserixAUStatus;

   enum : TesserixAUStatus
   {
      kTesserixAUNoErr = 0,
      kTesserixAUParamErr = -50,
      kTesserixAUBadSelector = static_cast<TesserixAUStatus>(0x80008002),
      kTesserixAUOutOfMemory = -108,
   };

   /** What a host gets from the factory: the call table first, as the host expects it. */
   struct TesserixAUPlugInInterface
   {
      TesserixAUStatus (*Open)(void* self, void* componentInstance);
      TesserixAUStatus (*Close)(void* self);
      void* (*Lookup)(std::int16_t selector);
      void* reserved;
   };

   /** Component entry selectors. */
   enum : std::int16_t
   {
      kTesserixAUOpenSelect = -1,
      kTesserixAUCloseSelect = -2,
      kTesserixAUCanDoSelect = -3,
      kTesserixAUVersionSelect = -4,
   };

   /** The parameters of one component entry call. Open: params[0] is the component instance, and the entry puts
    *  the new instance's storage into params[1]. Close and the other calls: the storage comes as the entry's
    *  second argument. Can-do: params[0] holds the selector asked about. */
   struct TesserixAUComponentParameters
   {
      std::uint8_t flags;
      std::uint8_t paramSize;
      std::int16_t what;
      void* params[2];
   };

   /** Returns a new interface whose Open creates the processor and whose Close destroys it and the interface, or
    *  null when there is no memory. Message thread. */
   __attribute__((visibility("default"))) void* Tesserix_PluginAUFactory(const void* componentDescription);

   /** The component entry of older hosts. Message thread. */
   __attribute__((visibility("default"))) TesserixAUStatus Tesserix_PluginAUEntry(TesserixAUComponentParameters* params,
                                                                                  void* storage);

   /** The processor that an opened interface holds, or null. */
   __attribute__((visibility("default"))) void* Tesserix_PluginAUProcessor(void* self);

   /** The version that the component entry reports. */
   constexpr std::int32_t kTesserixAUVersion = 0x00010200;
}
