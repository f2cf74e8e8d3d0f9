/*
 * Registers a pool maker for each address set and value set kind under its type code, so that sets
 * can be built from a code alone. Naming the classes in one table also makes the linker pull in
 * their object files. A new kind that has to be readable from its code needs a row here.
 */
#include "qorvcommon/sets/EverySetKind.h"

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/FilterValueSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/NegateValueSet.h"
#include "qorvcommon/sets/SetKindRegistry.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;

namespace qorvcommon
{

void RegisterEverySetKind()
{
   // The initializer of a function-local static runs once, and concurrent callers wait for it to
   // finish, so the table is complete when any call returns. The bool only carries that guarantee.
   static const bool _registered = []
   {
      const struct
      {
         SetFamily family;
         uint32 typeCode;
         SetPoolMaker maker;
      } kinds[] = {
          {SetFamily::ADDRESS_SETS, LIST_ADDRESS_SET_TYPE_CODE, MakeSetPool<ListAddressSet>},
          {SetFamily::ADDRESS_SETS, BLOCK_ADDRESS_SET_TYPE_CODE, MakeSetPool<BlockAddressSet>},
          {SetFamily::ADDRESS_SETS, TABLE_ADDRESS_SET_TYPE_CODE, MakeSetPool<TableAddressSet<ControlPointValue>>},
          {SetFamily::ADDRESS_SETS, MULTI_ADDRESS_SET_TYPE_CODE, MakeSetPool<MultiAddressSet>},
          {SetFamily::ADDRESS_SETS, SINGLE_ADDRESS_SET_TYPE_CODE, MakeSetPool<SingleAddressSet>},
          {SetFamily::ADDRESS_SETS, FILTER_ADDRESS_SET_TYPE_CODE, MakeSetPool<FilterAddressSet>},
          {SetFamily::VALUE_SETS, LIST_VALUE_SET_TYPE_CODE, MakeSetPool<ListValueSet>},
          {SetFamily::VALUE_SETS, TABLE_VALUE_SET_TYPE_CODE, MakeSetPool<TableValueSet<ControlPointAddress>>},
          {SetFamily::VALUE_SETS, MULTI_VALUE_SET_TYPE_CODE, MakeSetPool<MultiValueSet>},
          {SetFamily::VALUE_SETS, SINGLE_VALUE_SET_TYPE_CODE, MakeSetPool<SingleValueSet>},
          {SetFamily::VALUE_SETS, FILTER_VALUE_SET_TYPE_CODE, MakeSetPool<FilterValueSet>},
          {SetFamily::VALUE_SETS, NEGATE_VALUE_SET_TYPE_CODE, MakeSetPool<NegateValueSet>},
      };
      // The filter kinds also register the same code and maker from static objects in their own
      // files, so a row may repeat an earlier registration; the result is dropped and the loop
      // goes on.
      for (const auto& k : kinds) (void)RegisterSetKind(k.family, k.typeCode, k.maker);
      return true;
   }();
   (void)_registered;
}

} // namespace qorvcommon
