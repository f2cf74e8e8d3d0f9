// The URID map feature that our LV2 test hosts give a plug-in: each URI gets the next number on first sight.
#pragma once

#include <map>
#include <string>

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
