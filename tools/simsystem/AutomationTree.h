// The automation database of the simulated system: a tree of nodes (path -> message), the links' subscriptions
// to path patterns, and the index nodes whose entries keep their order.
#ifndef SIMSYSTEM_AUTOMATIONTREE_H
#define SIMSYSTEM_AUTOMATIONTREE_H

#include "corvid/regex/StringMatcher.h"
#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "simsystem/ILinkSender.h"

namespace simsystem
{

/** The most nodes the tree keeps and the most subscriptions one link may hold. */
inline constexpr uint32 MAX_AUTOMATION_NODES = 100000;
inline constexpr uint32 MAX_AUTOMATION_SUBSCRIPTIONS = 10000;

class AutomationTree
{
public:
   AutomationTree() = default;

   void SetSender(ILinkSender* sender) { _sender = sender; }

   /** Handles one message of an automation link (pings excepted: the link answers those). B_BAD_DATA for an
    *  unknown what-code or a malformed request, B_BAD_ARGUMENT when a limit is hit. */
   status_t HandleMessage(uint32 sessionID, const MessageRef& msg);

   void ForgetLink(uint32 sessionID);

   /** Stores or replaces a node and tells the subscribed links (all but skipSessionID). */
   status_t PutNode(const String& path, const MessageRef& data, uint32 skipSessionID = 0);

   /** Removes the node and everything below it and tells the subscribed links. */
   status_t RemoveNodes(const String& path, uint32 skipSessionID = 0);

   MessageRef GetNode(const String& path) const { return _nodes.GetWithDefault(path); }
   uint32 GetNumNodes() const { return _nodes.GetNumItems(); }

private:
   status_t HandleOne(uint32 sessionID, const Message& msg, uint32 depth);
   status_t Subscribe(uint32 sessionID, const Message& msg);
   status_t Unsubscribe(uint32 sessionID, const Message& msg);
   status_t AnswerQuery(uint32 sessionID, const Message& msg);
   status_t AnswerSubtrees(uint32 sessionID, const Message& msg);
   status_t Upload(uint32 sessionID, const Message& msg, bool suppressReply);
   status_t InsertIndexEntry(uint32 sessionID, const Message& msg, bool suppressReply);
   status_t AddMatchingNodes(const StringMatcher& matcher, bool subtrees, const String& root, Message& reply) const;
   void Notify(const String& path, const MessageRef& data, uint32 skipSessionID);
   status_t Send(uint32 sessionID, const MessageRef& msg);

   ILinkSender* _sender = nullptr;
   Hashtable<String, MessageRef> _nodes;
   Hashtable<String, Queue<String>> _indices; // index path -> entry keys in order
   Hashtable<uint32, Hashtable<String, StringMatcher>> _subscriptions;
   Hashtable<uint32, Void> _coreDialectLinks; // links whose paths carry the core dialect's prefix
   uint32 _nextEntryKey = 1;
};

} // namespace simsystem

#endif
