/*
 * Serves the automation protocol from three tables: nodes by path, path patterns by link, and
 * ordered entry keys by index path. A message enters at HandleMessage, which strips core dialect
 * paths, and HandleOne picks the handler by what-code. Node changes go through PutNode and
 * RemoveNodes, which tell the subscribed links through Notify. Replies and notes leave through
 * Send, which fails until a sender is set and restores the prefix for core dialect links. Handlers
 * pass the writer's session ID down as the link to skip, or 0 to skip none.
 */
#include "simsystem/AutomationTree.h"

#include "corvid/util/SysLog.h"
#include "simsystem/AutomationDialect.h"

namespace simsystem
{

// What-codes of the automation protocol, plain and core dialect.
enum : uint32
{
   AUT_SUBSCRIBE = 0x21506331,       // '!Pc1'
   AUT_UNSUBSCRIBE = 0x21506333,     // '!Pc3'
   AUT_SET_NODE = 0x21506334,        // '!Pc4'
   AUT_QUERY = 0x21506335,           // '!Pc5'
   AUT_REMOVE = 0x21506336,          // '!Pc6'
   AUT_INSERT_INDEX = 0x21506338,    // '!Pc8'
   AUT_BATCH = 0x2150633D,           // '!Pc='
   AUT_MOVE_INDEX = 0x2150633F,      // '!Pc?'
   AUT_SUBTREES = 0x21506343,        // '!PcC'
   AUT_CANCEL_SUBTREES = 0x21506344, // '!PcD'
   CORE_UPLOAD = 0x43756549,         // 'CueI'
   CORE_SET_NODE = 0x43756542,       // 'CueB'
   CORE_INSERT_INDEX = 0x43756543,   // 'CueC'
   CORE_MOVE_INDEX = 0x43756544,     // 'CueD'
   CORE_REMOVE = 0x43756548,         // 'CueH'
   CORE_STATUS_PATTERN = 0x4375657D, // 'Cue}'
   AUT_RESULT_NODES = 0x21507232,    // '!Pr2'
   AUT_RESULT_INDEX = 0x21507234,    // '!Pr4'
   AUT_RESULT_SUBTREES = 0x21507237, // '!Pr7'
};

static const char* const SUBSCRIBE_PREFIX = "SUBSCRIBE:";
// The outermost message has depth 0, so a batch inside a batch is still opened, while a third one
// nested in those, at depth 2, is refused.
static const uint32 MAX_BATCH_DEPTH = 2;

status_t AutomationTree::HandleMessage(uint32 sessionID, const MessageRef& msg)
{
   if (msg() == nullptr) return B_BAD_ARGUMENT;
   // The paths are stripped in place before dispatch, so the handlers work on plain paths. One
   // such message marks the link until ForgetLink, and Send gives it prefixed paths from then on.
   if ((StripCoreDialectPaths(*msg())) && (_coreDialectLinks.Put(sessionID, Void()).IsError())) return B_OUT_OF_MEMORY;
   return HandleOne(sessionID, *msg(), 0);
}

status_t AutomationTree::HandleOne(uint32 sessionID, const Message& msg, uint32 depth)
{
   bool b = false;
   // The presence of one of these fields is enough; the value read into b plays no part.
   // Suppressing spares only the sender its notes, the other subscribed links still get theirs.
   const bool suppress =
       msg.FindBool("!SnQ2", b).IsOK() || msg.FindBool("!SnQ3", b).IsOK() || msg.FindBool("suppressreply", b).IsOK();
   switch (msg.what)
   {
   case AUT_SUBSCRIBE:
      return Subscribe(sessionID, msg);
   case AUT_UNSUBSCRIBE:
      return Unsubscribe(sessionID, msg);
   case AUT_QUERY:
      return AnswerQuery(sessionID, msg);
   case AUT_SUBTREES:
      return AnswerSubtrees(sessionID, msg);
   case AUT_CANCEL_SUBTREES:
      return B_NO_ERROR; // answered at once: nothing left to cancel
   case CORE_UPLOAD:
   case AUT_SET_NODE:
   case CORE_SET_NODE:
      return Upload(sessionID, msg, suppress);
   case AUT_INSERT_INDEX:
   case CORE_INSERT_INDEX:
      return InsertIndexEntry(sessionID, msg, suppress);
   case AUT_REMOVE:
   case CORE_REMOVE:
   {
      String path;
      if (msg.FindString("!SnKy", path).IsError()) return B_BAD_DATA;
      // The path is compared literally here, not as a pattern as in a query.
      return RemoveNodes(path, suppress ? sessionID : 0);
   }
   case AUT_BATCH:
   {
      if (depth >= MAX_BATCH_DEPTH) return B_BAD_DATA;
      MessageRef sub;
      for (uint32 i = 0; msg.FindMessage("!SnKy", i, sub).IsOK(); i++)
      {
         // The result of each part is dropped: a part that fails does not stop the ones after it,
         // and the batch itself still succeeds.
         if (sub()) (void)HandleOne(sessionID, *sub(), depth + 1);
      }
      return B_NO_ERROR;
   }
   case AUT_MOVE_INDEX:
   case CORE_MOVE_INDEX:
   case CORE_STATUS_PATTERN:
      return B_NO_ERROR; // accepted, not simulated
   default:
      return B_BAD_DATA;
   }
}

// Only what concerns the link goes; nodes and index entries it put in stay in the tree.
void AutomationTree::ForgetLink(uint32 sessionID)
{
   (void)_subscriptions.Remove(sessionID);
   (void)_coreDialectLinks.Remove(sessionID);
}

// Each field named "SUBSCRIBE:" plus a pattern adds one subscription, and the nodes that match it
// now are gathered into a single reply. A failure part way keeps the patterns already added.
status_t AutomationTree::Subscribe(uint32 sessionID, const Message& msg)
{
   Hashtable<String, StringMatcher>* subs = _subscriptions.GetOrPut(sessionID);
   if (subs == nullptr) return B_OUT_OF_MEMORY;
   bool quietly = false;
   (void)msg.FindBool("!SnQs", quietly);
   MessageRef reply = GetMessageFromPool(AUT_RESULT_NODES);
   if (reply() == nullptr) return B_OUT_OF_MEMORY;
   status_t ret;
   for (MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++)
   {
      const String& name = it.GetFieldName();
      if (!name.StartsWith(SUBSCRIBE_PREFIX)) continue;
      const String path = name.Substring(static_cast<uint32>(strlen(SUBSCRIBE_PREFIX)));
      // A pattern the link already holds may be sent again at the limit, since it only replaces
      // its own entry.
      if (!subs->ContainsKey(path) && (subs->GetNumItems() >= MAX_AUTOMATION_SUBSCRIPTIONS)) return B_BAD_ARGUMENT;
      StringMatcher matcher;
      if ((ret = matcher.SetPattern(path)).IsError()) return B_BAD_DATA;
      if ((ret = subs->Put(path, matcher)).IsError()) return ret;
      if ((!quietly) && (ret = AddMatchingNodes(matcher, false, path, *reply())).IsError()) return ret;
   }
   // A quiet subscriber gets neither the current nodes nor the index order, only later changes.
   if (quietly) return B_NO_ERROR;
   if ((ret = Send(sessionID, reply)).IsError()) return ret;

   // A new subscriber of an index learns its whole order: cleared, then every entry in place.
   MessageRef order = GetMessageFromPool(AUT_RESULT_INDEX);
   if (order() == nullptr) return B_OUT_OF_MEMORY;
   for (auto [indexPath, keys] : _indices)
   {
      bool wanted = false;
      // All patterns of the link are tried, not just the new ones, so an index followed earlier is
      // sent again. With the keys I1 and I2 its strings are "c", "i0:I1" and "i1:I2"; the leading
      // "c" makes the repetition harmless.
      for (auto [pattern, matcher] : *subs) wanted = wanted || matcher.Match(indexPath);
      if (!wanted) continue;
      if ((ret = order()->AddString(indexPath, "c")).IsError()) return ret;
      for (uint32 i = 0; i < keys.GetNumItems(); i++)
         if ((ret = order()->AddString(indexPath, String("i%1:%2").Arg(i).Arg(keys[i]))).IsError()) return ret;
   }
   return order()->HasNames() ? Send(sessionID, order) : B_NO_ERROR;
}

status_t AutomationTree::Unsubscribe(uint32 sessionID, const Message& msg)
{
   String key;
   if (msg.FindString("!SnKy", key).IsError() || !key.StartsWith(SUBSCRIBE_PREFIX)) return B_BAD_DATA;
   Hashtable<String, StringMatcher>* subs = _subscriptions.Get(sessionID);
   if (subs == nullptr) return B_NO_ERROR;
   // The rest of the key is itself a pattern, matched against the text of the stored patterns, so
   // one request can end several subscriptions.
   const StringMatcher which(key.Substring(static_cast<uint32>(strlen(SUBSCRIBE_PREFIX))));
   // The hits are collected first so that the table does not change while it is walked.
   Queue<String> gone;
   for (auto [path, matcher] : *subs)
   {
      if (which.Match(path)) (void)gone.AddTail(path);
   }
   for (uint32 i = 0; i < gone.GetNumItems(); i++) (void)subs->Remove(gone[i]);
   return B_NO_ERROR;
}

// Answers like a subscription but keeps nothing; the reply goes out even when no node matches.
status_t AutomationTree::AnswerQuery(uint32 sessionID, const Message& msg)
{
   String path;
   if (msg.FindString("!SnKy", path).IsError()) return B_BAD_DATA;
   MessageRef reply = GetMessageFromPool(AUT_RESULT_NODES);
   if (reply() == nullptr) return B_OUT_OF_MEMORY;
   status_t ret;
   if ((ret = AddMatchingNodes(StringMatcher(path), false, path, *reply())).IsError()) return ret;
   return Send(sessionID, reply);
}

// Takes several roots, item by item, into one reply. The tag is copied back so that the client can
// pair the reply with its request; without one it is empty.
status_t AutomationTree::AnswerSubtrees(uint32 sessionID, const Message& msg)
{
   String tag;
   (void)msg.FindString("!TRid", tag);
   MessageRef reply = GetMessageFromPool(AUT_RESULT_SUBTREES);
   if ((reply() == nullptr) || reply()->AddString("!TRid", tag).IsError()) return B_OUT_OF_MEMORY;
   status_t ret;
   String root;
   for (uint32 i = 0; msg.FindString("!SnKy", i, root).IsOK(); i++)
   {
      if ((ret = AddMatchingNodes(StringMatcher(root), true, root, *reply())).IsError()) return ret;
   }
   return Send(sessionID, reply);
}

status_t AutomationTree::AddMatchingNodes(const StringMatcher& matcher, bool subtrees, const String& root,
                                          Message& reply) const
{
   // The slash keeps siblings out: below "a/b" comes "a/b/c", but not "a/bc". The root is compared
   // as literal text here, while the matcher covers the root itself.
   const String rootSlash = root + "/";
   status_t ret;
   for (auto [path, data] : _nodes)
   {
      const bool hit = matcher.Match(path) || (subtrees && path.StartsWith(rootSlash));
      if (hit && data() && (ret = reply.AddMessage(path, data)).IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t AutomationTree::Upload(uint32 sessionID, const Message& msg, bool suppressReply)
{
   status_t ret;
   for (MessageFieldNameIterator it = msg.GetFieldNameIterator(B_MESSAGE_TYPE); it.HasData(); it++)
   {
      const String& path = it.GetFieldName();
      // Names that begin with '!' are the protocol's own fields, not paths.
      if (path.StartsWith('!')) continue;
      MessageRef data;
      // Several messages under one path are stored in turn: each one is notified and the last one
      // stays.
      for (uint32 i = 0; msg.FindMessage(path, i, data).IsOK(); i++)
      {
         if ((ret = PutNode(path, data, suppressReply ? sessionID : 0)).IsError()) return ret;
      }
   }
   return B_NO_ERROR;
}

// Stores one new entry: the first message field that can be read is used and the method returns
// from inside the loop. The field's name is the key to insert before.
status_t AutomationTree::InsertIndexEntry(uint32 sessionID, const Message& msg, bool suppressReply)
{
   String indexPath;
   if (msg.FindString("!SnKy", indexPath).IsError()) return B_BAD_DATA;
   for (MessageFieldNameIterator it = msg.GetFieldNameIterator(B_MESSAGE_TYPE); it.HasData(); it++)
   {
      const String& before = it.GetFieldName();
      MessageRef data;
      if (msg.FindMessage(before, data).IsError()) continue;
      Queue<String>* keys = _indices.GetOrPut(indexPath);
      if (keys == nullptr) return B_OUT_OF_MEMORY;
      // An unknown key leaves this start value, which appends. With the keys I1, I2 and the name
      // "I2", the index is 1, and a new I3 gives I1, I3, I2 and the note "i1:I3".
      uint32 index = keys->GetNumItems();
      for (uint32 i = 0; i < keys->GetNumItems(); i++)
      {
         if ((*keys)[i] == before)
         {
            index = i;
            break;
         }
      }
      // The counter is shared by all indices, so two indices do not hand out the same key.
      const String key = String("I%1").Arg(_nextEntryKey++);
      status_t ret;
      // The node goes in before the key, so a refusal at the node limit leaves no key without a
      // node. Subscribers thus hear of the node before its place.
      if ((ret = PutNode(indexPath + "/" + key, data, suppressReply ? sessionID : 0)).IsError()) return ret;
      if ((ret = keys->InsertItemAt(index, key)).IsError()) return ret;

      // The index note goes to every link subscribed to the index node or below it.
      const String entryText = String("i%1:%2").Arg(index).Arg(key);
      for (auto [linkID, subs] : _subscriptions)
      {
         if (suppressReply && (linkID == sessionID)) continue;
         bool wants = false;
         for (auto [pattern, matcher] : subs)
            wants = wants || matcher.Match(indexPath) || matcher.Match(indexPath + "/" + key);
         if (!wants) continue;
         MessageRef note = GetMessageFromPool(AUT_RESULT_INDEX);
         if ((note() == nullptr) || note()->AddString(indexPath, entryText).IsError()) return B_OUT_OF_MEMORY;
         (void)Send(linkID, note);
      }
      return B_NO_ERROR;
   }
   return B_BAD_DATA;
}

status_t AutomationTree::PutNode(const String& path, const MessageRef& data, uint32 skipSessionID)
{
   if ((data() == nullptr) || path.IsEmpty()) return B_BAD_ARGUMENT;
   // Replacing a node is still possible when the tree is full; only a new path is refused.
   if (!_nodes.ContainsKey(path) && (_nodes.GetNumItems() >= MAX_AUTOMATION_NODES)) return B_BAD_ARGUMENT;
   status_t ret;
   if ((ret = _nodes.Put(path, data)).IsError()) return ret;
   Notify(path, data, skipSessionID);
   return B_NO_ERROR;
}

status_t AutomationTree::RemoveNodes(const String& path, uint32 skipSessionID)
{
   const String below = path + "/";
   // The paths are copied out first, as removing changes the table being walked. No match is not
   // an error.
   Queue<String> gone;
   for (auto [nodePath, data] : _nodes)
   {
      if ((nodePath == path) || nodePath.StartsWith(below)) (void)gone.AddTail(nodePath);
   }
   for (uint32 i = 0; i < gone.GetNumItems(); i++)
   {
      (void)_nodes.Remove(gone[i]);
      // The null data makes Notify announce a removal; each removed node gets its own note.
      Notify(gone[i], MessageRef(), skipSessionID);
   }
   (void)_indices.Remove(path);
   return B_NO_ERROR;
}

void AutomationTree::Notify(const String& path, const MessageRef& data, uint32 skipSessionID)
{
   for (auto [linkID, subs] : _subscriptions)
   {
      if (linkID == skipSessionID) continue;
      bool wants = false;
      for (auto [pattern, matcher] : subs) wants = wants || matcher.Match(path);
      if (!wants) continue;
      // Each link gets a message of its own, because Send may rewrite the paths in it. A link with
      // several matching patterns still gets one note.
      MessageRef note = GetMessageFromPool(AUT_RESULT_NODES);
      if (note() == nullptr) return;
      const status_t ret = data() ? note()->AddMessage(path, data) : note()->AddString("!SnRd", path);
      if (ret.IsOK()) (void)Send(linkID, note);
   }
}

status_t AutomationTree::Send(uint32 sessionID, const MessageRef& msg)
{
   if (_sender == nullptr) return B_BAD_OBJECT;
   status_t ret;
   // The prefix is added in place, so msg must not be shared with other links.
   if ((msg()) && (_coreDialectLinks.ContainsKey(sessionID)) && ((ret = AddCoreDialectPaths(*msg())).IsError()))
      return ret;
   return _sender->SendToLink(sessionID, msg);
}

} // namespace simsystem
