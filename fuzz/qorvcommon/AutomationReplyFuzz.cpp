// Reads arbitrary bytes as a flat message and hands it, as a reply of the system, to the network automation
// gateway of both dialects and to a whole automation chain. What the gateway delivers must be exactly what the
// reply holds: the paths cut back as the dialect says, the index entries whose numbers read cleanly, answers and
// pongs only under the subscriber's own mark. A "!TRid" or "tag" that starts with '@' gets the subscriber's mark
// in place of the '@', so that the accepting paths are reached too.
#include <string>
#include <vector>

#include "BatchCheckingSubscriber.h"
#include "FuzzSupport.h"
#include "corvid/regex/PathClauses.h"
#include "qorvcommon/automation/CompleteAutomationUpdateGateway.h"
#include "qorvcommon/util/PointerTags.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class NullTransmitter : public INetworkTransmitter
{
public:
   status_t SendMessageToNetwork(const MessageRef&, void*) override { return B_NO_ERROR; }
   bool IsOutputQueueEmpty(void*) const override { return true; }
   void SetDataIsPending(void*) override {}
};

/** Records what it is given and checks the batch brackets. */
class CheckingSubscriber : public BatchCheckingSubscriber
{
public:
   void AutomationEntryUpdated(const String& path, const MessageRef& node) override
   {
      BatchCheckingSubscriber::AutomationEntryUpdated(path, node);
      entries.push_back(std::string(path.Cstr()) + (node() ? "+" : "-"));
   }
   void NodeIndexCleared(const String& path) override { Index(path, 'c', 0, String()); }
   void NodeIndexEntryInserted(const String& path, uint32 index, const String& key) override
   {
      Index(path, 'i', index, key);
   }
   void NodeIndexEntryRemoved(const String& path, uint32 index, const String& key) override
   {
      Index(path, 'r', index, key);
   }
   void AutomationNodesRequestReturned(const String& tag, const MessageRef& results) override
   {
      FUZZ_CHECK(inBatch || !repliesInBatch);
      FUZZ_CHECK(results() != nullptr);
      answers.push_back(tag.Cstr());
   }
   void ServerPonged(const String& tag) override
   {
      FUZZ_CHECK(inBatch || !repliesInBatch);
      pongs.push_back(tag.Cstr());
   }
   status_t MiscMessageReceivedFromGateway(const MessageRef&) override { return B_NO_ERROR; }

   bool repliesInBatch = true; // the network gateway brackets answers and pongs; the basic gateway does not
   std::vector<std::string> entries, indexes, answers, pongs;

private:
   void Index(const String& path, char kind, uint32 index, const String& key)
   {
      FUZZ_CHECK(inBatch);
      indexes.push_back(std::string(path.Cstr()) + " " + kind + std::to_string(index) + ":" + key.Cstr());
   }
};

/** The user-space form of a reply path, worked out here on its own; false when it has none. */
bool UserPath(bool plain, const std::string& path, std::string& ret)
{
   if (plain)
   {
      ret = path;
      return true;
   }
   if (GetPathDepth(path.c_str()) < 4) return false;
   size_t pos = 0;
   for (int slashes = 0; slashes < 3; slashes++)
   {
      pos = path.find('/', pos);
      if (pos == std::string::npos) return false;
      pos++;
   }
   if (path.compare(pos, 6, "csproj") != 0) return false;
   const size_t slash = path.find('/', pos);
   if (slash == std::string::npos) return false;
   ret = path.substr(slash + 1);
   return true;
}

/** The index entry as the gateway must read it; false when it is to be dropped. */
bool IndexEntry(const std::string& s, std::string& ret)
{
   if (s.empty()) return false;
   const size_t colon = s.find(':');
   const std::string key = (colon == std::string::npos) ? std::string() : s.substr(colon + 1);
   if (s[0] == 'c')
   {
      ret = "c0:"; // a clear carries no key
      return true;
   }
   if ((s[0] != 'i') && (s[0] != 'r')) return false;
   const std::string digits = s.substr(1, (colon == std::string::npos) ? std::string::npos : colon - 1);
   if ((digits.empty()) || (digits.size() > 10) || (digits.find_first_not_of("0123456789") != std::string::npos))
      return false;
   const unsigned long long v = std::stoull(digits);
   if (v > NetworkAutomationUpdateGateway::MAX_INDEX_VALUE) return false;
   ret = std::string(1, s[0]) + std::to_string(v) + ":" + key;
   return true;
}

void CheckNetworkGateway(bool plain, const Message& original)
{
   NullTransmitter tx;
   NetworkAutomationUpdateGateway gw(plain, true, &tx, nullptr);
   CheckingSubscriber sub;
   gw.RegisterSubscriber(&sub);
   const std::string mark = PointerToASCII(static_cast<IAutomationSubscriber*>(&sub)).Cstr();

   MessageRef msg = GetMessageFromPool(original);
   FUZZ_CHECK(msg() != nullptr);
   for (const char* field : {"!TRid", "tag"})
   {
      String s;
      if ((msg()->FindString(field, 0, s).IsOK()) && (s.StartsWith('@')))
         (void)msg()->ReplaceString(false, field, 0, String(mark.c_str()) + s.Substring(1));
   }
   const Message& m = *msg();

   gw.BeginNetworkReceiveBatch(nullptr);
   (void)gw.MessageReceivedFromNetwork(msg, nullptr);
   const uint32 counted = gw.GetUpdateBatchAutomationAddsCounter();
   gw.EndNetworkReceiveBatch(nullptr);
   FUZZ_CHECK(!sub.inBatch);

   std::vector<std::string> entries, indexes;
   std::string user;
   if (m.what == AUTOMATION_REPLY_NODES)
   {
      uint32 expected = m.GetNumNames();
      if ((expected > 0) && (m.GetNumValuesInName("!SnRd") > 0)) expected--;
      FUZZ_CHECK(counted == expected);
      String s;
      for (uint32 i = 0; m.FindString("!SnRd", i, s).IsOK(); i++)
         if (UserPath(plain, s.Cstr(), user)) entries.push_back(user + "-");
      for (MessageFieldNameIterator it(m, B_MESSAGE_TYPE); it.HasData(); it++)
      {
         if (!UserPath(plain, it.GetFieldName().Cstr(), user)) continue;
         MessageRef node;
         for (uint32 i = 0; i < m.GetNumValuesInName(it.GetFieldName()); i++)
            if (m.FindMessage(it.GetFieldName(), i, node).IsOK()) entries.push_back(user + "+");
      }
   }
   else
      FUZZ_CHECK(counted == 0);

   if (m.what == AUTOMATION_REPLY_INDEX)
   {
      for (MessageFieldNameIterator it(m, B_STRING_TYPE); it.HasData(); it++)
      {
         if (!UserPath(plain, it.GetFieldName().Cstr(), user)) continue;
         String s;
         std::string entry;
         for (uint32 i = 0; m.FindString(it.GetFieldName(), i, s).IsOK(); i++)
            if (IndexEntry(std::string(s.Cstr(), s.Length()), entry)) indexes.push_back(user + " " + entry);
      }
   }
   FUZZ_CHECK(sub.entries == entries);
   FUZZ_CHECK(sub.indexes == indexes);

   // Answers and pongs only under this subscriber's mark, with the mark taken off.
   String id;
   const bool mine = (m.what == AUTOMATION_REPLY_SUBTREES) && (m.FindString("!TRid", 0, id).IsOK()) &&
                     (std::string(id.Cstr()).rfind(mark + ":", 0) == 0);
   FUZZ_CHECK(sub.answers.size() == (mine ? 1u : 0u));
   if (mine) FUZZ_CHECK(sub.answers[0] == std::string(id.Cstr()).substr(mark.size() + 1));
   for (const std::string& p : sub.pongs)
   {
      String tag;
      FUZZ_CHECK(m.FindString("tag", 0, tag).IsOK());
      FUZZ_CHECK(std::string(tag.Cstr()) == mark + ":" + p);
   }
}

void CheckChain(const Message& original)
{
   NullTransmitter tx;
   CompleteAutomationUpdateGateway chain(nullptr, false, true, &tx, &tx);
   CheckingSubscriber sub;
   sub.repliesInBatch = false;
   sub.SetAutomationGateway(&chain);
   chain.ConnectedToNetwork(&tx);
   (void)chain.AddAutomationSubscription("*", ConstRef<QueryFilter>(), &sub, false);
   (void)chain.AddAutomationSubscription("*/*", ConstRef<QueryFilter>(), &sub, true);
   (void)chain.SetSubscriberStatusSubscriptionString("*", &sub);

   MessageRef msg = GetMessageFromPool(original);
   FUZZ_CHECK(msg() != nullptr);
   for (int round = 0; round < 2; round++)
   {
      chain.BeginNetworkReceiveBatch(&tx);
      (void)chain.MessageReceivedFromNetwork(msg, &tx);
      chain.EndNetworkReceiveBatch(&tx);
      FUZZ_CHECK(!sub.inBatch);
   }
   chain.GatewayShutdown();
   FUZZ_CHECK(!sub.IsAutomationGatewayValid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   Message msg;
   if (msg.Unflatten(data, static_cast<uint32>(size)).IsError()) return 0;
   CheckNetworkGateway(false, msg);
   CheckNetworkGateway(true, msg);
   CheckChain(msg);
   return 0;
}
