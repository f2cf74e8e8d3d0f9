/*
 * Carries one subscriber's traffic to an upstream gateway and holds its subscription changes back
 * while an operation batch is open. _depth decides the path: at zero a change goes straight
 * upstream, above zero it lands in _pending. That queue is replayed when the outermost batch ends,
 * and also before messages, requests, uploads, node edits and pings, so that these meet the
 * subscriptions already changed. For subscriptions, requests and pings upstream is given this
 * object as the subscriber, so replies arrive here and pass on only if their tag carries the
 * current subscriber's mark.
 */
#include "qorvcommon/automation/ReducerAutomationUpdateGateway.h"

#include "qorvcommon/automation/AutomationTags.h"

namespace qorvcommon
{

using corvid::B_BAD_ARGUMENT;
using corvid::B_NO_ERROR;
using corvid::ConstRef;
using corvid::MessageRef;
using corvid::QueryFilter;
using corvid::Queue;
using corvid::status_t;
using corvid::String;

void ReducerAutomationUpdateGateway::BeginGatewayOperationBatch(const char* title)
{
   // Only the outermost batch reaches upstream. Begin, Begin, End, End takes _depth through 1, 2,
   // 1, 0, so upstream gets one begin with the first title and one end with the last End's title.
   if (_depth++ == 0) Upstream()->BeginGatewayOperationBatch(title);
}

void ReducerAutomationUpdateGateway::EndGatewayOperationBatch(const char* title)
{
   if (_depth == 0) return; // unbalanced: nothing is open
   // The count is already zero when the flush below runs, so a change made from inside a replayed
   // call no longer counts as batched. The flush precedes the upstream end to keep the replay
   // inside the upstream batch.
   if (--_depth > 0) return;
   (void)FlushPendingSubscriptions();
   Upstream()->EndGatewayOperationBatch(title);
}

status_t ReducerAutomationUpdateGateway::SendMessageToGateway(const MessageRef& msg, IUpdateGatewaySubscriber* sub)
{
   // A failed replay stops the operation: the caller gets the replay's error and the message is
   // not sent. The same holds for the other methods that flush first.
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->SendMessageToGateway(msg, sub);
}

void ReducerAutomationUpdateGateway::GatewayShutdown()
{
   if (IAutomationUpdateGateway* up = Upstream(); IsAutomationGatewayValid())
   {
      up->UnregisterSubscriber(SubscriberPart());
      ForgetAutomationGateway();
   }
   if (IAutomationSubscriber* target = GetProxy())
   {
      // Upstream has been let go by now, and the subscriber is told before it is dropped as the
      // proxy target.
      target->AutomationGatewayShuttingDown();
      SetProxy(nullptr);
   }
}

status_t ReducerAutomationUpdateGateway::AddAutomationSubscription(const String& path,
                                                                   const ConstRef<QueryFilter>& filter,
                                                                   IAutomationSubscriber* sub, bool quietly)
{
   // With no subscriber set, GetProxy() is null, so a null sub passes this test and any other
   // pointer is foreign.
   if (IsForeign(sub)) return B_BAD_ARGUMENT;
   if (_depth == 0)
   {
      Upstream()->SetSubscriptionSourceTag(GetSubscriptionSourceTag());
      return Upstream()->AddAutomationSubscription(path, filter, SubscriberPart(), quietly);
   }

   // Merge into the newest add of the same path and filter object made since the last remove.
   SubscriptionEntry* match = nullptr;
   for (uint32 i = _pending.GetNumItems(); i > 0; i--)
   {
      SubscriptionEntry& e = _pending[i - 1];
      if (e.kind != SubscriptionEntry::KIND_ADD) break;
      if ((e.path == path) && (e.filter() == filter()))
      {
         match = &e;
         break;
      }
   }
   if (match == nullptr)
   {
      match = _pending.AddTailAndGet(SubscriptionEntry(path, filter, SubscriptionEntry::KIND_ADD));
      if (match == nullptr) return corvid::B_OUT_OF_MEMORY;
   }
   // Two adds of one path and filter under source tags x (not quiet) and y (quiet) leave a single
   // entry with tags "x,y" and quiet false: one add that did not ask for quiet decides.
   if (match->tags.Length() > 0) match->tags += ',';
   match->tags += GetSubscriptionSourceTag();
   if (!quietly) match->quiet = false;
   return B_NO_ERROR;
}

status_t ReducerAutomationUpdateGateway::RemoveAutomationSubscription(const String& path,
                                                                      const ConstRef<QueryFilter>& filter,
                                                                      IAutomationSubscriber* sub)
{
   if (IsForeign(sub)) return B_BAD_ARGUMENT;
   if (_depth == 0) return Upstream()->RemoveAutomationSubscription(path, filter, SubscriberPart());
   // Appended without cancelling an earlier add. It also ends the merge search, so add, remove,
   // add of one path stays three entries, replayed in that order.
   return _pending.AddTail(SubscriptionEntry(path, filter, SubscriptionEntry::KIND_REMOVE));
}

status_t ReducerAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber* sub)
{
   if (IsForeign(sub)) return B_BAD_ARGUMENT;
   if (_depth == 0) return Upstream()->RemoveAllAutomationSubscriptions(SubscriberPart());
   // A remove-all overrides the changes held back before it: after five queued adds, only the one
   // entry below is left. It must still be sent, since subscriptions from before the batch may
   // exist upstream.
   _pending.Clear(false);
   return _pending.AddTail(SubscriptionEntry(String(), ConstRef<QueryFilter>(), SubscriptionEntry::KIND_REMOVE_ALL));
}

status_t ReducerAutomationUpdateGateway::RequestAutomationNodeValues(const String& path,
                                                                     const ConstRef<QueryFilter>& filter)
{
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->RequestAutomationNodeValues(path, filter);
}

status_t ReducerAutomationUpdateGateway::RequestAutomationNodeSubtrees(const Queue<String>& paths,
                                                                       const Queue<ConstRef<QueryFilter>>& filters,
                                                                       const String& tag, uint32 maxDepth,
                                                                       IAutomationSubscriber* sub)
{
   // A foreign caller gets B_NO_ERROR here, unlike the bad-argument answer of the subscription
   // methods, and nothing is replayed or sent.
   if (IsForeign(sub)) return B_NO_ERROR;
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->RequestAutomationNodeSubtrees(paths, filters, MakeMarkedTag(sub, tag), maxDepth,
                                                    SubscriberPart());
}

status_t ReducerAutomationUpdateGateway::CancelAutomationNodeSubtreesRequest(const String& tag,
                                                                             IAutomationSubscriber* sub)
{
   if (IsForeign(sub)) return B_NO_ERROR;
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   // The tag needs the same mark as in the request, because upstream was given the marked form
   // there.
   return Upstream()->CancelAutomationNodeSubtreesRequest(MakeMarkedTag(sub, tag), SubscriberPart());
}

status_t ReducerAutomationUpdateGateway::UploadAutomationNodeValues(const String& path, const MessageRef& values)
{
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->UploadAutomationNodeValues(path, values);
}

status_t ReducerAutomationUpdateGateway::UploadAutomationNodeValue(const String& path, const MessageRef& value,
                                                                   IAutomationSubscriber* sub,
                                                                   AutomationUploadFlags flags, const char* before,
                                                                   const char* cowKey)
{
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->UploadAutomationNodeValue(path, value, sub, flags, before, cowKey);
}

status_t ReducerAutomationUpdateGateway::RemoveAutomationNodes(const String& path, const ConstRef<QueryFilter>& filter)
{
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->RemoveAutomationNodes(path, filter);
}

status_t ReducerAutomationUpdateGateway::UpdateLastInsertedNodes(const MessageRef& nodes)
{
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->UpdateLastInsertedNodes(nodes);
}

status_t ReducerAutomationUpdateGateway::MoveIndexEntry(const String& path, const char* before)
{
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->MoveIndexEntry(path, before);
}

status_t ReducerAutomationUpdateGateway::PingServer(const String& tag, bool throughCore, IAutomationSubscriber* sub)
{
   if (IsForeign(sub)) return B_NO_ERROR;
   if (const status_t r = FlushPendingSubscriptions(); r.IsError()) return r;
   return Upstream()->PingServer(MakeMarkedTag(sub, tag), throughCore, SubscriberPart());
}

status_t ReducerAutomationUpdateGateway::SetSubscriberStatusSubscriptionString(const String& pattern,
                                                                               IAutomationSubscriber* sub)
{
   if (IsForeign(sub)) return B_NO_ERROR;
   return Upstream()->SetSubscriberStatusSubscriptionString(pattern, SubscriberPart());
}

void ReducerAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* sub)
{
   // The old subscriber goes first, so its remove-all is sent or queued ahead of the new one's
   // adds. Registering the current subscriber again takes the same path and so drops its
   // subscriptions.
   if (IAutomationSubscriber* old = GetProxy()) UnregisterSubscriber(old);
   SetProxy(sub);
}

void ReducerAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* sub)
{
   // Null needs its own test because it is not foreign when no subscriber is set. The removal
   // comes before SetProxy(nullptr), since afterwards RemoveAllAutomationSubscriptions would turn
   // sub away as foreign.
   if ((sub == nullptr) || IsForeign(sub)) return;
   (void)RemoveAllAutomationSubscriptions(sub);
   SetProxy(nullptr);
}

bool ReducerAutomationUpdateGateway::UnmarkReplyTag(const String& tag, String& retInner) const
{
   const void* who = nullptr;
   if (!SplitMarkedTag(tag, who, retInner)) return false;
   const IAutomationSubscriber* target = GetProxy();
   // Only addresses are compared and the marked pointer is never followed, so a late reply for a
   // subscriber since replaced is dropped without touching that object.
   return (target != nullptr) && (who == static_cast<const void*>(target));
}

void ReducerAutomationUpdateGateway::AutomationNodesRequestReturned(const String& tag, const MessageRef& results)
{
   String inner;
   // The base version is named explicitly, since a plain call would come back to this override.
   if (UnmarkReplyTag(tag, inner)) ProxyAutomationSubscriber::AutomationNodesRequestReturned(inner, results);
}

void ReducerAutomationUpdateGateway::ServerPonged(const String& tag)
{
   String inner;
   if (UnmarkReplyTag(tag, inner)) ProxyAutomationSubscriber::ServerPonged(inner);
}

status_t ReducerAutomationUpdateGateway::FlushPendingSubscriptions()
{
   status_t ret = B_NO_ERROR;
   if (_pending.IsEmpty()) return ret;

   // Replay a private copy, so that changes made from inside an upstream call are not replayed twice.
   Queue<SubscriptionEntry> entries;
   entries.SwapContents(_pending);
   IAutomationUpdateGateway* up = Upstream();
   for (uint32 i = 0; i < entries.GetNumItems(); i++)
   {
      const SubscriptionEntry& e = entries[i];
      status_t r;
      switch (e.kind)
      {
      case SubscriptionEntry::KIND_ADD:
         up->SetSubscriptionSourceTag(e.tags);
         r = up->AddAutomationSubscription(e.path, e.filter, SubscriberPart(), e.quiet);
         break;
      case SubscriptionEntry::KIND_REMOVE:
         r = up->RemoveAutomationSubscription(e.path, e.filter, SubscriberPart());
         break;
      default:
         r = up->RemoveAllAutomationSubscriptions(SubscriberPart());
         break;
      }
      // One failure does not stop the replay: later entries are still tried, a later error
      // replaces an earlier one, and failed entries are not queued again.
      if (r.IsError()) ret = r;
   }
   entries.Clear(false);
   // Swapped only if nothing was queued meanwhile; otherwise the new changes would move into the
   // local queue and be lost with it.
   if (_pending.IsEmpty()) _pending.SwapContents(entries); // keep the storage
   return ret;
}

} // namespace qorvcommon
