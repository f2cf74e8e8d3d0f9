// An automation gateway for tests that records every call it receives and answers with values the test chooses.
#ifndef TESTS_SUPPORT_RECORDINGAUTOMATIONGATEWAY_H
#define TESTS_SUPPORT_RECORDINGAUTOMATIONGATEWAY_H

#include <string>
#include <utility>
#include <vector>

#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

namespace qorvcommon_test
{

using namespace corvid;
using namespace qorvcommon;

// Stands in for an automation gateway by appending a Call to one log for each overridden method
// and answering from public fields that the test sets beforehand. Registration is also kept as a
// real table, subscribers, which the Deliver and ChangeConnectionState helpers consult before they
// call back into a subscriber. A test therefore registers a subscriber first, triggers deliveries
// through the helpers, and then inspects the log with Names(), Count() or Holds(). The helpers
// themselves add nothing to the log, but calls that a subscriber makes in response do.
class RecordingAutomationGateway : public IAutomationUpdateGateway
{
public:
   // The pointers are kept for identity checks and own nothing. The object behind one may be gone
   // by the time the test looks, so compare them rather than dereference them.
   struct Call
   {
      std::string name;
      const void* first = nullptr;  // the first pointer-like argument (filter, message, subscriber, queue)
      const void* second = nullptr; // the subscriber, where the call has one besides
      std::string text;             // string arguments joined by '|'
   };

   mutable std::vector<Call> calls; // queries record too
   // Returned by each override that answers with a status_t. The call is logged even when this is
   // an error.
   status_t result = B_NO_ERROR;
   bool connected = true;
   // The answer of IsRegisteredSubscriber(), independent of the subscribers table: registering or
   // unregistering does not change it.
   bool registered = true;
   uint32 addsCounter = 17;

   // Gives the names in call order, so a test can compare a whole sequence at once.
   std::vector<std::string> Names() const
   {
      std::vector<std::string> ret;
      for (const Call& c : calls) ret.push_back(c.name);
      return ret;
   }

   /** Whether this gateway was told to register (and not since to unregister) the subscriber. */
   bool Holds(const void* s) const
   {
      // Replays the log, and the last matching entry wins: register, unregister, register gives
      // true. The match is on the address stored as an IAutomationSubscriber pointer, so with
      // multiple inheritance a pointer to another base of the same object may not match.
      bool held = false;
      for (const Call& c : calls)
      {
         if (c.first != s) continue;
         if (c.name == "RegisterSubscriber") held = true;
         if (c.name == "UnregisterSubscriber") held = false;
      }
      return held;
   }

   void BeginGatewayOperationBatch(const char* n) override
   {
      // S() turns a null name into "(null)", since building a std::string from a null pointer is
      // undefined.
      Add("BeginGatewayOperationBatch", nullptr, nullptr, S(n));
   }
   void EndGatewayOperationBatch(const char* n) override { Add("EndGatewayOperationBatch", nullptr, nullptr, S(n)); }
   status_t SendMessageToGateway(const MessageRef& msg, IUpdateGatewaySubscriber* s) override
   {
      return AddS("SendMessageToGateway", msg(), s);
   }
   void BeginGatewayMessageReceivedBatch() override
   {
      // The base class still does its own batch handling. It runs before the log entry here and
      // after it in EndGatewayMessageReceivedBatch(), so the two entries lie inside the base's
      // begin and end.
      IAutomationUpdateGateway::BeginGatewayMessageReceivedBatch();
      Add("BeginGatewayMessageReceivedBatch");
   }
   void EndGatewayMessageReceivedBatch() override
   {
      Add("EndGatewayMessageReceivedBatch");
      IAutomationUpdateGateway::EndGatewayMessageReceivedBatch();
   }
   void GatewayShutdown() override { Add("GatewayShutdown"); }
   bool IsConnected() const override
   {
      // Logged although the method is const, so code that asks for the state adds entries a strict
      // comparison of Names() must expect.
      Add("IsConnected");
      return connected;
   }
   status_t AddAutomationSubscription(const String& path, const ConstRef<QueryFilter>& f, IAutomationSubscriber* s,
                                      bool quietly) override
   {
      // For path "a" with quietly true the text is "a|quietly". The filter is identified by its
      // address alone, which is null for an empty reference.
      return AddS("AddAutomationSubscription", f(), s, J(path.Cstr(), quietly ? "quietly" : "loudly"));
   }
   status_t RemoveAutomationSubscription(const String& path, const ConstRef<QueryFilter>& f,
                                         IAutomationSubscriber* s) override
   {
      return AddS("RemoveAutomationSubscription", f(), s, path.Cstr());
   }
   status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* s) override
   {
      // With no other pointer argument the subscriber goes into first, which is also where Holds()
      // looks; it tells such entries apart by name.
      return AddS("RemoveAllAutomationSubscriptions", s, nullptr);
   }
   status_t RequestAutomationNodeValues(const String& path, const ConstRef<QueryFilter>& f) override
   {
      return AddS("RequestAutomationNodeValues", f(), nullptr, path.Cstr());
   }
   status_t RequestAutomationNodeSubtrees(const Queue<String>& paths, const Queue<ConstRef<QueryFilter>>& filters,
                                          const String& tag, uint32 maxDepth, IAutomationSubscriber* s) override
   {
      (void)filters;
      // Records the address of the caller's queue, not the paths in it. With tag "t" and maxDepth
      // 3 the text is "t|3".
      return AddS("RequestAutomationNodeSubtrees", &paths, s, J(tag.Cstr(), std::to_string(maxDepth)));
   }
   status_t CancelAutomationNodeSubtreesRequest(const String& tag, IAutomationSubscriber* s) override
   {
      return AddS("CancelAutomationNodeSubtreesRequest", s, nullptr, tag.Cstr());
   }
   status_t UploadAutomationNodeValues(const String& path, const MessageRef& values) override
   {
      return AddS("UploadAutomationNodeValues", values(), nullptr, path.Cstr());
   }
   status_t UploadAutomationNodeValue(const String& path, const MessageRef& value, IAutomationSubscriber* s,
                                      AutomationUploadFlags flags, const char* before, const char* cowKey) override
   {
      // The nested joins yield path, flags, before and cowKey in that order. A null before and a
      // cowKey of "k" make the text end in "|(null)|k".
      return AddS("UploadAutomationNodeValue", value(), s,
                  J(J(J(path.Cstr(), flags.ToHexString().Cstr()), S(before)), S(cowKey)));
   }
   status_t RemoveAutomationNodes(const String& path, const ConstRef<QueryFilter>& f) override
   {
      return AddS("RemoveAutomationNodes", f(), nullptr, path.Cstr());
   }
   status_t UpdateLastInsertedNodes(const MessageRef& nodes) override
   {
      return AddS("UpdateLastInsertedNodes", nodes(), nullptr);
   }
   status_t MoveIndexEntry(const String& path, const char* before) override
   {
      // No pointer is recorded here; path "a" with a null before gives "a|(null)".
      return AddS("MoveIndexEntry", nullptr, nullptr, J(path.Cstr(), S(before)));
   }
   status_t PingServer(const String& tag, bool throughCore, IAutomationSubscriber* s) override
   {
      return AddS("PingServer", s, nullptr, J(tag.Cstr(), throughCore ? "core" : "direct"));
   }
   status_t SetSubscriberStatusSubscriptionString(const String& pattern, IAutomationSubscriber* s) override
   {
      return AddS("SetSubscriberStatusSubscriptionString", s, nullptr, pattern.Cstr());
   }
   uint32 GetUpdateBatchAutomationAddsCounter() const override
   {
      Add("GetUpdateBatchAutomationAddsCounter");
      return addsCounter;
   }
   bool IsRegisteredSubscriber(const IAutomationSubscriber* s) const override
   {
      Add("IsRegisteredSubscriber", s);
      return registered;
   }
   void RegisterSubscriber(IAutomationSubscriber* s) override
   {
      Add("RegisterSubscriber", s);
      // A repeated registration is logged again but enters the table once, so a delivery reaches
      // the subscriber a single time.
      if (!IsInTable(s)) subscribers.push_back(s);
   }
   void UnregisterSubscriber(IAutomationSubscriber* s) override
   {
      Add("UnregisterSubscriber", s);
      // Removes nothing if the subscriber is not in the table; the call has been logged either
      // way.
      std::erase(subscribers, s);
   }

   // Deliveries a test makes as the gateway would: they go to the subscriber only while it is registered here.

   /** The registered subscribers, in registration order. */
   std::vector<IAutomationSubscriber*> subscribers;

   // Looks at the table without logging, so the delivery helpers can use it and leave the recorded
   // sequence unchanged.
   bool IsInTable(const IAutomationSubscriber* s) const
   {
      for (const IAutomationSubscriber* t : subscribers)
         if (t == s) return true;
      return false;
   }

   /** How many calls of that name were recorded. */
   size_t Count(const std::string& name) const
   {
      size_t n = 0;
      for (const Call& c : calls) n += (c.name == name) ? 1 : 0;
      return n;
   }

   /** One update batch to the subscriber: its beginning, each (path, node) in order (a null node: removed), its
    *  end. */
   void DeliverBatch(IAutomationSubscriber* s, const std::vector<std::pair<std::string, MessageRef>>& entries)
   {
      // An unregistered subscriber gets nothing, not even the beginning of the batch. With empty
      // entries a registered one still gets the beginning and the end.
      if (!IsInTable(s)) return;
      s->AutomationUpdateBatchBeginning();
      for (const auto& e : entries) s->AutomationEntryUpdated(e.first.c_str(), e.second);
      s->AutomationUpdateBatchEnding();
   }

   /** The pong of the subscriber's ping with that tag. */
   void DeliverPong(IAutomationSubscriber* s, const char* tag)
   {
      if (IsInTable(s)) s->ServerPonged(tag);
   }

   /** Stores the new connection state, then tells every registered subscriber. */
   void ChangeConnectionState(bool isConnected)
   {
      // Set before the callbacks, so a subscriber that asks IsConnected() from inside one gets the
      // new state.
      connected = isConnected;
      // A callback may register or unregister subscribers, which would invalidate iteration over
      // the table itself. The check before each call skips those removed meanwhile: if the first
      // one unregisters the second, the second is not told. Subscribers added during the loop are
      // not told either.
      const std::vector<IAutomationSubscriber*> copy = subscribers;
      for (IAutomationSubscriber* s : copy)
         if (IsInTable(s)) s->AutomationGatewayConnectionStateChanged();
   }

   /** Tells every registered subscriber that the gateway goes away, and forgets them. */
   void ShutDownSubscribers()
   {
      const std::vector<IAutomationSubscriber*> copy = subscribers;
      // Emptied before the callbacks, so an UnregisterSubscriber() made from one finds nothing to
      // erase. The loop below does not check the table again, so each subscriber must stay alive
      // until its own call.
      subscribers.clear();
      for (IAutomationSubscriber* s : copy) s->AutomationGatewayShuttingDown();
   }

private:
   static std::string S(const char* t) { return t ? t : "(null)"; }
   static std::string J(const std::string& a, const std::string& b) { return a + "|" + b; }
   // Const so that the query overrides can log too, which is why calls is mutable.
   void Add(const char* name, const void* a = nullptr, const void* b = nullptr, const std::string& t = "") const
   {
      calls.push_back({name, a, b, t});
   }
   // Logs and then answers with result, for the overrides that return a status.
   status_t AddS(const char* name, const void* a, const void* b, const std::string& t = "")
   {
      Add(name, a, b, t);
      return result;
   }
};

} // namespace qorvcommon_test

#endif
