// Which set kind each type code makes. Every kind of this area registers its maker in its own source file, with a
// SetKindRegistration at file scope (the list value kind, which lives beside the values, is registered by
// RegisterEverySetKind() alone); the factories consult the registry the first time a code is requested, so a code
// nobody registered is unknown to them.
#ifndef QORVCOMMON_SETS_SETKINDREGISTRY_H
#define QORVCOMMON_SETS_SETKINDREGISTRY_H

#include "corvid/util/AbstractObjectRecycler.h"
#include "corvid/util/ObjectPool.h"

namespace qorvcommon
{

/** Makes a new, empty pool of one set kind (null when out of memory); its owner deletes it. */
using SetPoolMaker = corvid::AbstractObjectManager* (*)();

/** The maker of every kind: a pool of slabs of at most 4096 bytes. */
template <typename Kind>
corvid::AbstractObjectManager* MakeSetPool()
{
   return newnothrow corvid::ObjectPool<Kind, 4096>();
}

enum class SetFamily
{
   ADDRESS_SETS,
   VALUE_SETS
};

/** Records the maker for a type code of a family; a later registration of the same code replaces the earlier one.
 *  B_OUT_OF_MEMORY when the registry is full. Meant for static initialisation. */
corvid::status_t RegisterSetKind(SetFamily family, corvid::uint32 typeCode, SetPoolMaker maker);

/** The maker registered for the code in that family, or null. */
SetPoolMaker FindSetKind(SetFamily family, corvid::uint32 typeCode);

/** Put one at file scope beside a kind's implementation:
 *  static const SetKindRegistration _registration(SetFamily::ADDRESS_SETS, 'csi1', MakeSetPool<ListAddressSet>); */
class SetKindRegistration
{
public:
   SetKindRegistration(SetFamily family, corvid::uint32 typeCode, SetPoolMaker maker)
   {
      (void)RegisterSetKind(family, typeCode, maker);
   }
};

} // namespace qorvcommon

#endif
