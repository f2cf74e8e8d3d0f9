// The address space the OSC receiver dispatches to: containers holding methods (a callback with its context under
// the address pattern it answers to) and child containers, and the callback lists that dispatch builds.
#ifndef QORVCOMMON_OSC_OSCADDRESSSPACE_H
#define QORVCOMMON_OSC_OSCADDRESSSPACE_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"
#include "qorvcommon/osc/OSCMatchWork.h"

namespace qorvcommon
{

class OSCClientKey;
struct OSCMethodCallbackArgs;

/** A method's callback; it must not keep the pointers of its arguments beyond the call. */
using OSCMethodCallback = void (*)(const OSCMethodCallbackArgs& args);

/** What a method's callback is given: itself and its context, the message's bytes after its padded address (the
 *  type-tag string and the arguments) and the key of the client the packet came from. */
struct OSCMethodCallbackArgs
{
   OSCMethodCallback callback;
   void* context;
   corvid::int32 argumentSize;
   const char* arguments;
   const OSCClientKey* clientKey;
};

class OSCMethod : public corvid::RefCountable
{
public:
   OSCMethod() = default;
   OSCMethod(OSCMethodCallback cb, void* ctx, const corvid::String& n) : callback(cb), context(ctx), name(n) {}

   OSCMethodCallback callback = nullptr;
   void* context = nullptr;
   corvid::String name; ///< the whole address pattern that dispatch compares
};

/** One node of the list of callbacks a message matched; pooled. */
class OSCCallbackList : public corvid::RefCountable
{
public:
   OSCMethodCallback callback = nullptr;
   void* context = nullptr;
   corvid::Ref<OSCCallbackList> next;
};

/** A node from the process-wide pool, or null (after the out-of-memory warning). */
corvid::Ref<OSCCallbackList> AllocCallbackListNode(OSCMethodCallback callback, void* context,
                                                   const corvid::Ref<OSCCallbackList>& next);

/** Releases a list node by node (a long list released from its head would recurse once per node). */
void ReleaseCallbackList(corvid::Ref<OSCCallbackList>& head);

class OSCContainer : public corvid::RefCountable
{
public:
   /** The head (the method matched last) and the first node of a list being built. */
   struct OSCCallbackListEnds
   {
      corvid::Ref<OSCCallbackList> newest;
      corvid::Ref<OSCCallbackList> first;
   };

   /** A root: no parent, empty name. */
   OSCContainer() = default;
   /** A child of parent (which must outlive it); it is not entered into the parent's table here. */
   OSCContainer(OSCContainer* parent, const corvid::String& name, const corvid::String& auxiliaryText);
   ~OSCContainer() override;

   OSCContainer(const OSCContainer&) = delete;
   OSCContainer& operator=(const OSCContainer&) = delete;

   /** Enters a method under its name, replacing one of the same name. */
   corvid::status_t AddMethod(const corvid::Ref<OSCMethod>& method);
   /** Removes the method of that name; B_DATA_NOT_FOUND when there is none. */
   corvid::status_t RemoveMethod(const char* name);
   /** Enters a child under its name, replacing one of the same name. */
   corvid::status_t AddChild(const corvid::Ref<OSCContainer>& child);

   const corvid::String& GetName() const { return name; }
   OSCContainer* GetParent() const { return parent; }

   /** The container's address ("/" for the root, parent's + name + "/" for a child) into out; false (logged, out
    *  empty) when it does not fit in size bytes, and for a size of 1 or less. */
   bool GetAddressString(char* out, corvid::int32 size) const;
   /** The address's length; written into out only when it fits in room characters. */
   corvid::int32 GetAddressStringAux(char* out, corvid::int32 room) const;

   /** Gives every method here and below whose context is oldContext the new one. */
   void RecursiveChangeMethodContexts(void* oldContext, void* newContext);

   /** The callbacks of the methods of this container that the address matches, the method matched last first;
    *  null when none matches, when the address does not begin with '/' (logged) and when matching it spends the
    *  work (then none of the methods is given, so that none runs). The work is charged kind by kind
    *  (OSCMatchWorkKind: the address, its bytes, the methods visited and matched, the automaton's steps);
    *  the caller that gives it reports a spent one (the receiver: in the packet's line). Without work the call has a
    *  budget of OSC_PACKET_MATCH_WORK of its own and logs when it is spent. */
   corvid::Ref<OSCCallbackList> DispatchMessage(const char* address, OSCMatchWork* work = nullptr) const;
   /** The same without the check of the leading '/' and with the two ends of the list. */
   OSCCallbackListEnds DispatchSubMessage(const char* pattern, OSCMatchWork& work) const;
   void MethodMatched(const OSCMethod& method, OSCCallbackListEnds& ends) const;

private:
   corvid::String GetAddressText() const;
   /** DispatchMessage() without work: with a budget of its own, logged when spent (out of line, so that the call with
    *  the receiver's work keeps a small frame). */
   [[gnu::noinline]] corvid::Ref<OSCCallbackList> DispatchWithOwnWork(const char* address) const;
   /** Adds the methods that a pattern with wildcard characters (of that length) matches, within the work. */
   void MatchMethods(const char* pattern, corvid::uint64 length, OSCMatchWork& work, OSCCallbackListEnds& ends) const;

   OSCContainer* parent = nullptr;
   corvid::String name;
   corvid::String auxiliaryText;
   corvid::Hashtable<const char*, corvid::Ref<OSCContainer>> children;
   corvid::Hashtable<const char*, corvid::Ref<OSCMethod>> methods;
};

using OSCContainerRef = corvid::Ref<OSCContainer>;

} // namespace qorvcommon

#endif
