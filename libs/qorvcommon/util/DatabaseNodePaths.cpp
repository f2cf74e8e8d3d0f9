/*
 * Maps object tokens to database folders and hands out one shared filter for enabled objects.
 */
#include "qorvcommon/util/DatabaseNodePaths.h"

#include <mutex>

#include "corvid/regex/NumericQueryFilter.h"

namespace qorvcommon
{

using namespace corvid;

String GetNodePathForTokenAndID(int16 token, int16 id)
{
   struct Folder
   {
      // Unsigned, because these tokens exceed 0x7FFF and would be negative as int16; the argument
      // is cast to match before comparing.
      uint16 token;
      const char* name;
   };
   static const Folder folders[] = {
       {0x800F, "maps"}, {0x8025, "traj"}, {0x8064, "cuelists"}, {0x8066, "cues"}, {0x8068, "subcues"}};

   if (id < 0) return String();
   for (const Folder& f : folders)
      if (static_cast<uint16>(token) == f.token) return String("default/") + String("%1/%2").Arg(f.name).Arg(id, "%i");
   return String();
}

ConstRef<QueryFilter> GetEnabledItemsOnlyQueryFilter()
{
   // Built in place and never freed by a reference count: every caller shares the one object until exit.
   static Int32QueryFilter* _filter = nullptr;
   static std::once_flag _once;
   std::call_once(_once,
                  []()
                  {
                     static Int32QueryFilter filter("o_per", Int32QueryFilter::OP_EQUAL_TO, 4, 0);
                     // The value is ANDed with 4 and must then equal 4, so other bits are ignored.
                     filter.SetMask(Int32QueryFilter::MASK_OP_AND, 4);
                     // All bits of -1 are set, so an object without the field passes the mask
                     // test.
                     filter.SetDefaultValue(-1);
                     _filter = &filter;
                  });
   return ConstRef<QueryFilter>(_filter, false);
}

} // namespace qorvcommon
