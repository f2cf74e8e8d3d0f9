/*
 * Matches an OSC address against the methods entered in one container and gives back the callbacks
 * to run as a linked list. An address without wildcard characters is a single table lookup; one
 * with them goes through a matcher tried on the methods' names one after another. DispatchMessage
 * checks the address and settles whose budget is used, DispatchSubMessage picks the way of
 * matching, and MethodMatched puts a node in front of the list. Child containers take no part in
 * dispatch.
 */
#include "qorvcommon/osc/OSCAddressSpace.h"

#include <cstring>

#include "corvid/util/ObjectPool.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCPatternMatch.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
ObjectPool<OSCCallbackList>& GetCallbackNodePool()
{
   static ProcessWide<ObjectPool<OSCCallbackList>> pool;
   return pool.Get();
}

} // namespace

Ref<OSCCallbackList> AllocCallbackListNode(OSCMethodCallback callback, void* context, const Ref<OSCCallbackList>& next)
{
   Ref<OSCCallbackList> node(GetCallbackNodePool().ObtainObject());
   if (node() == nullptr) return node; // the pool has warned
   node()->callback = callback;
   node()->context = context;
   node()->next = next;
   return node;
}

void ReleaseCallbackList(Ref<OSCCallbackList>& head)
{
   // The successor is held before the link is cut, so a node that is freed has no next left to
   // release and the depth of calls stays constant. Anyone else still holding a node of this list
   // finds it cut off from the rest.
   Ref<OSCCallbackList> node = head;
   head.Reset();
   while (node())
   {
      Ref<OSCCallbackList> next = node()->next;
      node()->next.Reset();
      node = next;
   }
}

OSCContainer::OSCContainer(OSCContainer* parentContainer, const String& containerName, const String& aux)
    : parent(parentContainer), name(containerName), auxiliaryText(aux)
{
}

OSCContainer::~OSCContainer() = default;

status_t OSCContainer::AddMethod(const Ref<OSCMethod>& method)
{
   if (method() == nullptr) return B_BAD_ARGUMENT;
   // The key points into the method's own name: the old entry (and its key) goes before the new one comes in.
   (void)methods.Remove(method()->name.Cstr());
   // The name must not change while the method is in the table, since the key is the name's own
   // characters; the table's reference keeps them alive.
   return methods.Put(method()->name.Cstr(), method);
}

status_t OSCContainer::RemoveMethod(const char* methodName)
{
   return methods.Remove(methodName).IsOK() ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

status_t OSCContainer::AddChild(const Ref<OSCContainer>& child)
{
   if (child() == nullptr) return B_BAD_ARGUMENT;
   (void)children.Remove(child()->name.Cstr());
   return children.Put(child()->name.Cstr(), child);
}

String OSCContainer::GetAddressText() const
{
   // Walked without recursion: from this container up to the root, each name put in front.
   String ret;
   // The root ends the walk before its name is used. For a container b in a in the root, ret
   // becomes "b/", then "a/b/", and the result is "/a/b/".
   for (const OSCContainer* c = this; c->parent != nullptr; c = c->parent) ret = c->name + "/" + ret;
   return "/" + ret;
}

int32 OSCContainer::GetAddressStringAux(char* out, int32 room) const
{
   const String text = GetAddressText();
   const int32 length = (text.Length() > INT32_MAX - 1) ? (INT32_MAX - 1) : static_cast<int32>(text.Length());
   // The copy takes the closing NUL along, so out needs room + 1 bytes; GetAddressString therefore
   // passes size - 1.
   if ((out != nullptr) && (room >= 0) && (length <= room)) memcpy(out, text.Cstr(), static_cast<size_t>(length) + 1);
   return length;
}

bool OSCContainer::GetAddressString(char* out, int32 size) const
{
   if ((out == nullptr) || (size <= 1)) return false;
   const int32 length = GetAddressStringAux(out, size - 1);
   // For "/a/b/" and a size of 5, room is 4 and length 5: nothing was copied, and the log asks for
   // 6.
   if (length >= size)
   {
      LogTime(LOG_LEVEL_ERRORS, "Address string too long (room for %d chars; need %d)\n", size, length + 1);
      out[0] = '\0';
      return false;
   }
   return true;
}

void OSCContainer::RecursiveChangeMethodContexts(void* oldContext, void* newContext)
{
   for (auto it = methods.GetIterator(); it.HasCurrent(); it++)
   {
      OSCMethod* m = it.CurrentValue()();
      if ((m) && (m->context == oldContext)) m->context = newContext;
   }
   for (auto it = children.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentValue()()) it.CurrentValue()()->RecursiveChangeMethodContexts(oldContext, newContext);
}

Ref<OSCCallbackList> OSCContainer::DispatchMessage(const char* address, OSCMatchWork* work) const
{
   if ((address == nullptr) || (address[0] != '/'))
   {
      LogTime(LOG_LEVEL_ERRORS, "Invalid address: \"%s\" does not begin with /\n", address ? address : "");
      return Ref<OSCCallbackList>();
   }
   if (work != nullptr) return DispatchSubMessage(address, *work).newest;
   return DispatchWithOwnWork(address);
}

Ref<OSCCallbackList> OSCContainer::DispatchWithOwnWork(const char* address) const
{
   OSCMatchWork own;
   Ref<OSCCallbackList> list = DispatchSubMessage(address, own).newest;
   if (own.IsSpent())
      LogTime(LOG_LEVEL_ERRORS, "Message pattern \"%.80s\" takes more than %s to match; message dropped\n", address,
              DescribeMatchWorkLimit(own).Cstr());
   return list;
}

OSCContainer::OSCCallbackListEnds OSCContainer::DispatchSubMessage(const char* pattern, OSCMatchWork& work) const
{
   OSCCallbackListEnds ends;
   // Without wildcard characters plain is the whole length. For "/a/b" it is 4, so the lookup is
   // charged 1035 + 2 * 3 * 5 = 1065 units, and a match 708 more.
   const size_t plain = strcspn(pattern, "*?[]{}"); // as DoesOSCPatternContainWildCardCharacters, with the length
   if (pattern[plain] != '\0')
      MatchMethods(pattern, strlen(pattern), work, ends);
   else if (ChargeOSCExactAddress(work, plain))
   {
      const Ref<OSCMethod>* m = methods.Get(pattern);
      if ((m) && ((*m)()) && (work.Charge(OSC_WORK_MATCHED, 1))) MethodMatched(*(*m)(), ends);
   }
   return ends;
}

void OSCContainer::MatchMethods(const char* pattern, uint64 length, OSCMatchWork& work, OSCCallbackListEnds& ends) const
{
   // Read for wildcard characters, then once into the automaton for all the methods; visiting a method, every step of
   // its match and its node in the list of callbacks are charged too, and the work may run out in the middle of the
   // table: then no method is given.
   if ((!work.Charge(OSC_WORK_ADDRESS, 1)) || (!work.Charge(OSC_WORK_BYTE, length + 1))) return;
   OSCPatternMatcher matcher(pattern, &work);
   for (auto it = methods.GetIterator(); it.HasCurrent(); it++)
   {
      if (!work.Charge(OSC_WORK_METHOD, 1)) break;
      const OSCMethod* m = it.CurrentValue()();
      if ((m) && (matcher.Match(m->name.Cstr())) && (work.Charge(OSC_WORK_MATCHED, 1))) MethodMatched(*m, ends);
   }
   // The refusal may come from the matcher or from the last method's match, where no further turn
   // of the loop would notice it. Dropping the partial list keeps an address that ran out of work
   // from running just some of its methods.
   if (work.IsSpent())
   {
      ReleaseCallbackList(ends.newest);
      ends.first.Reset();
   }
}

void OSCContainer::MethodMatched(const OSCMethod& method, OSCCallbackListEnds& ends) const
{
   Ref<OSCCallbackList> node = AllocCallbackListNode(method.callback, method.context, ends.newest);
   if (node() == nullptr)
   {
      LogTime(LOG_LEVEL_CRITICAL, "No memory for callback node; not invoking %s\n", method.name.Cstr());
      return;
   }
   // The first node stays the tail, as later ones go in front: after x and then y match, newest is
   // y, y's next is x and first is x.
   if (ends.first() == nullptr) ends.first = node;
   ends.newest = node;
}

} // namespace qorvcommon
