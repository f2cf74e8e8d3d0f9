// Helpers of the automation chain tests: a transmitter that keeps what it is handed, a subscriber that writes
// down every callback as a line of text, and small builders for filters, nodes and replies.
#ifndef TESTS_QORVCOMMON_AUTOMATION_AUTOMATIONCHAINTESTSUPPORT_H
#define TESTS_QORVCOMMON_AUTOMATION_AUTOMATIONCHAINTESTSUPPORT_H

#include <string>
#include <vector>

#include "corvid/regex/StringQueryFilter.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/gateways/INetworkInterfaces.h"
#include "qorvcommon/util/PointerTags.h"
#include "support/RecordingAutomationGateway.h"

namespace automation_test
{

using namespace corvid;
using namespace qorvcommon;

/** Keeps every message handed to it and every batch name it is told. */
class CapturingTransmitter : public INetworkTransmitter
{
public:
   status_t SendMessageToNetwork(const MessageRef& msg, void* cookie) override
   {
      if (result.IsError()) return result;
      sent.push_back(msg);
      cookies.push_back(cookie);
      return B_NO_ERROR;
   }
   bool IsOutputQueueEmpty(void*) const override { return true; }
   void SetDataIsPending(void*) override {}
   void CurrentBatchNameChanged(const String& name) override { batchNames.push_back(name.Cstr()); }

   std::vector<MessageRef> sent;
   std::vector<void*> cookies;
   std::vector<std::string> batchNames;
   status_t result = B_NO_ERROR; // what every send answers
};

/** Writes each callback down as one line. */
class LoggingSubscriber : public IAutomationSubscriber
{
public:
   explicit LoggingSubscriber(IAutomationUpdateGateway* gateway = nullptr) : IAutomationSubscriber(gateway) {}

   status_t MiscMessageReceivedFromGateway(const MessageRef& msg) override
   {
      Log("misc " + std::to_string(msg()->GetNumValuesInName("tag")));
      misc.push_back(msg);
      return B_NO_ERROR;
   }
   void AutomationUpdateBatchBeginning() override { Log("begin"); }
   void AutomationEntryUpdated(const String& path, const MessageRef& node) override
   {
      Log("entry " + std::string(path.Cstr()) + (node() ? " set" : " null"));
   }
   void AutomationNodesRequestReturned(const String& tag, const MessageRef& results) override
   {
      Log("returned " + std::string(tag.Cstr()) + " " + std::to_string(results()->GetNumNames()));
      lastResults = results;
   }
   void AutomationUpdateBatchEnding() override { Log("end"); }
   void AutomationGatewayConnectionStateChanged() override { Log("connection"); }
   void AutomationGatewayShuttingDown() override
   {
      Log("shutdown");
      IAutomationSubscriber::AutomationGatewayShuttingDown();
   }
   void NodeIndexCleared(const String& path) override { Log("cleared " + std::string(path.Cstr())); }
   void NodeIndexEntryInserted(const String& path, uint32 index, const String& key) override
   {
      Log("inserted " + std::string(path.Cstr()) + " " + std::to_string(index) + " " + key.Cstr());
   }
   void NodeIndexEntryRemoved(const String& path, uint32 index, const String& key) override
   {
      Log("removed " + std::string(path.Cstr()) + " " + std::to_string(index) + " " + key.Cstr());
   }
   void ServerPonged(const String& tag) override { Log("pong " + std::string(tag.Cstr())); }
   void StatusUpdateReceived(const MessageRef&) override { Log("status"); }

   /** The lines logged so far, and forgets them. */
   std::vector<std::string> Take()
   {
      std::vector<std::string> ret;
      ret.swap(lines);
      return ret;
   }

   std::vector<std::string> lines;
   std::vector<MessageRef> misc;
   MessageRef lastResults;

private:
   void Log(const std::string& line) { lines.push_back(line); }
};

/** A filter that accepts nodes whose string "name" is the given text. */
inline ConstRef<QueryFilter> NameIs(const char* name)
{
   return ConstRef<QueryFilter>(new StringQueryFilter("name", StringQueryFilter::OP_EQUAL_TO, name));
}

/** A node whose string "name" is the given text. */
inline MessageRef Node(const char* name)
{
   MessageRef m = GetMessageFromPool(0);
   (void)m()->AddString("name", name);
   return m;
}

inline std::string Text(const void* p)
{
   return PointerToASCII(p).Cstr();
}

/** The names of the message's fields, in order, joined by '|'. */
inline std::string FieldNames(const Message& m)
{
   std::string ret;
   for (MessageFieldNameIterator it(m); it.HasData(); it++)
   {
      if (!ret.empty()) ret += '|';
      ret += it.GetFieldName().Cstr();
   }
   return ret;
}

inline std::string StringField(const Message& m, const char* name, uint32 index = 0)
{
   String s;
   return m.FindString(name, index, s).IsOK() ? std::string(s.Cstr()) : std::string("<none>");
}

/** Also notes the subscription source tag each add was made under. */
class SourceTagRecordingGateway : public qorvcommon_test::RecordingAutomationGateway
{
public:
   status_t AddAutomationSubscription(const String& path, const ConstRef<QueryFilter>& f, IAutomationSubscriber* s,
                                      bool quietly) override
   {
      sourceTags.push_back(GetSubscriptionSourceTag().Cstr());
      addFilters.push_back(f);
      return RecordingAutomationGateway::AddAutomationSubscription(path, f, s, quietly);
   }

   /** The recorded calls, without queries and registration, as "name text". */
   std::vector<std::string> Commands() const
   {
      std::vector<std::string> ret;
      for (const Call& c : calls)
         if ((c.name != "IsConnected") && (c.name != "RegisterSubscriber") && (c.name != "UnregisterSubscriber"))
            ret.push_back(c.text.empty() ? c.name : (c.name + " " + c.text));
      return ret;
   }

   std::vector<std::string> sourceTags;
   std::vector<ConstRef<QueryFilter>> addFilters; // kept alive: a merged filter lives only as long as the call
};

} // namespace automation_test

#endif
