// What both set factories share: a table of one pool per requested type code, made on first request from the maker
// that the kind registered, and the reading of an archive into a set taken from that pool.
#ifndef QORVCOMMON_SETS_SETFACTORYCORE_H
#define QORVCOMMON_SETS_SETFACTORYCORE_H

#include "corvid/message/Message.h"
#include "corvid/support/Mutex.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/sets/EverySetKind.h"
#include "qorvcommon/sets/SetKindRegistry.h"

namespace qorvcommon
{

template <typename SetType>
class SetFactoryCore
{
public:
   SetFactoryCore(SetFamily family, const char* unknownCodeLogText) : _family(family), _unknownText(unknownCodeLogText)
   {
   }

   ~SetFactoryCore()
   {
      for (auto iter = _pools.GetIterator(); iter.HasCurrent(); iter++) delete iter.CurrentValue();
      _pools.Clear();
   }

   SetFactoryCore(const SetFactoryCore&) = delete;
   SetFactoryCore& operator=(const SetFactoryCore&) = delete;

   /** The set the archive restores, or null; why (if given) then says what went wrong. */
   corvid::Ref<SetType> GetSet(const corvid::Message& archive, corvid::status_t* why = nullptr)
   {
      corvid::AbstractObjectManager* pool = GetPool(archive.what);
      if (pool == nullptr) return Refused(why, corvid::B_BAD_DATA);
      // Taken and filled outside the lock: nested kinds read their subsets through the factories again.
      void* obj = pool->ObtainObjectGeneric();
      if (obj == nullptr) return Refused(why, corvid::B_OUT_OF_MEMORY);
      corvid::Ref<SetType> ret(dynamic_cast<SetType*>(static_cast<corvid::RefCountable*>(obj)));
      if (ret() == nullptr) return Refused(why, corvid::B_BAD_OBJECT);
      const corvid::status_t read = ret()->SetFromArchive(archive);
      if (read.IsError()) return Refused(why, read);
      return ret;
   }

   corvid::Ref<SetType> GetSet(corvid::uint32 typeCode) { return GetSet(corvid::Message(typeCode)); }

   /** Number of pools made so far. */
   corvid::uint32 GetNumPools() const
   {
      corvid::MutexGuard mg(_mutex);
      return _pools.GetNumItems();
   }

private:
   static corvid::Ref<SetType> Refused(corvid::status_t* why, corvid::status_t status)
   {
      if (why) *why = status;
      return corvid::Ref<SetType>();
   }

   corvid::AbstractObjectManager* GetPool(corvid::uint32 typeCode)
   {
      // An archive may hold any kind, also one that nothing in this program names (and so was never linked).
      RegisterEverySetKind();
      corvid::MutexGuard mg(_mutex);
      corvid::AbstractObjectManager* pool = nullptr;
      if (_pools.Get(typeCode, pool).IsOK()) return pool;

      const SetPoolMaker maker = FindSetKind(_family, typeCode);
      if (maker == nullptr)
      {
         LogTime(corvid::LOG_LEVEL_ERRORS, "%s():  Unknown type code %u\n", _unknownText,
                 static_cast<unsigned>(typeCode));
         return nullptr;
      }
      pool = maker();
      if ((pool != nullptr) && (_pools.Put(typeCode, pool).IsError()))
      {
         delete pool;
         pool = nullptr;
      }
      return pool;
   }

   const SetFamily _family;
   const char* const _unknownText;
   mutable corvid::Mutex _mutex;
   corvid::Hashtable<corvid::uint32, corvid::AbstractObjectManager*> _pools;
};

} // namespace qorvcommon

#endif
