// Interfaces of object generators and recyclers; every recycler joins one process-wide list.
#ifndef CORVID_UTIL_ABSTRACTOBJECTRECYCLER_H
#define CORVID_UTIL_ABSTRACTOBJECTRECYCLER_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** Hands out ready objects. The address returned is that of the object (of its RefCountable part, for counted
 *  objects: the same address for every type that begins with it). */
class AbstractObjectGenerator
{
public:
   virtual ~AbstractObjectGenerator() = default;
   virtual void* ObtainObjectGeneric() = 0;
};

/** Takes back objects. Every instance is linked into the process-wide list of recyclers while it lives. */
class AbstractObjectRecycler
{
public:
   AbstractObjectRecycler() : AbstractObjectRecycler(true) {}
   virtual ~AbstractObjectRecycler();

   AbstractObjectRecycler(const AbstractObjectRecycler&) = delete;
   AbstractObjectRecycler& operator=(const AbstractObjectRecycler&) = delete;

   /** Takes back an object that this recycler handed out (same address convention as ObtainObjectGeneric()). */
   virtual void RecycleObject(void* object) = 0;

   /** Frees cached objects; returns how many were freed. */
   virtual uint32 FlushCachedObjects() = 0;

   /** Prints a one-line report to stdout. */
   virtual void PrintToStream() const = 0;

   /** Flushes every recycler, starting again at the head whenever one freed something, until a pass frees nothing. */
   static void GlobalFlushAllCachedObjects();

   /** Prints the report of every recycler. */
   static void GlobalPrintRecyclersToStream();

protected:
   /** With joinList false the recycler stays out of the process-wide list. */
   explicit AbstractObjectRecycler(bool joinList);

private:
   bool _inList;
   AbstractObjectRecycler* _prevRecycler = nullptr;
   AbstractObjectRecycler* _nextRecycler = nullptr;
};

/** Both of the above: what a RefCountable's manager points at. */
class AbstractObjectManager : public AbstractObjectGenerator, public AbstractObjectRecycler
{
protected:
   AbstractObjectManager() = default;
   explicit AbstractObjectManager(bool joinList) : AbstractObjectRecycler(joinList) {}
};

} // namespace corvid

#endif
