// What our LV2 test hosts give a plug-in: a URID map (each URI gets the next number on first sight) and bounded
// block lengths with their options. Not copyable: the features point into the object.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

struct UridMap
{
   std::map<std::string, LV2_URID> ids;

   static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
   {
      auto& ids = static_cast<UridMap*>(handle)->ids;
      const auto found = ids.find(uri);
      if (found != ids.end()) return found->second;
      const auto id = static_cast<LV2_URID>(ids.size() + 1);
      ids.emplace(uri, id);
      return id;
   }
};

class Lv2HostFeatures
{
public:
   static constexpr std::int32_t maxBlock = 512;
   static constexpr std::int32_t minBlock = 1;
   static constexpr std::int32_t sequenceBytes = 65536;

   Lv2HostFeatures() = default;
   Lv2HostFeatures(const Lv2HostFeatures&) = delete;
   Lv2HostFeatures& operator=(const Lv2HostFeatures&) = delete;

   LV2_URID map(const char* uri) { return UridMap::map(&uridMap, uri); }

   /** The null-terminated feature list for instantiate(). */
   const LV2_Feature* const* get() const { return features; }

private:
   UridMap uridMap;
   LV2_URID_Map mapData{&uridMap, UridMap::map};
   const LV2_URID atomInt = map(LV2_ATOM__Int);
   const LV2_Options_Option options[4] = {
       {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), atomInt, &maxBlock},
       {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), atomInt, &minBlock},
       {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__sequenceSize), sizeof(std::int32_t), atomInt, &sequenceBytes},
       {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
   };
   const LV2_Feature mapFeature{LV2_URID__map, &mapData};
   const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
   const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
   const LV2_Feature* features[4] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
};
