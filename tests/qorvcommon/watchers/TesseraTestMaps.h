// Archived map objects and a recording holder for the Tessera watcher tests.
#ifndef TESTS_QORVCOMMON_WATCHERS_TESSERATESTMAPS_H
#define TESTS_QORVCOMMON_WATCHERS_TESSERATESTMAPS_H

#include <string>
#include <utility>
#include <vector>

#include "qorvcommon/watchers/TesseraWatcher.h"

namespace tessera_test
{

using namespace corvid;
using namespace qorvcommon;

using Entries = std::vector<std::pair<std::string, MessageRef>>;

struct NodePlace
{
   float32 x = 0.0f;
   float32 y = 0.0f;
   int32 type = 1;
   int16 output = -1;
   uint16 category = TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT;
   float32 attenuation = 0.0f;
};

inline MessageRef Archive(const CoreDBObject& o)
{
   MessageRef m = GetMessageFromPool();
   if (m() && o.SaveToArchive(*m()).IsError()) m.Reset();
   return m;
}

inline MessageRef Node(const NodePlace& s)
{
   CoreTesseraNode n;
   n.SetPosition(Point(s.x, s.y));
   n.SetNodeType(s.type);
   n.SetOutputIndex(s.output);
   n.SetOutputCategory(s.category);
   n.SetAttenuation(s.attenuation);
   return Archive(n);
}

/** A type-1 speaker on an Output. */
inline MessageRef Speaker(float32 x, float32 y, int16 output)
{
   return Node({x, y, 1, output});
}

inline MessageRef Link(int32 target, float32 weight)
{
   CoreTesseraLink l;
   l.SetTargetNodeID(target);
   l.SetWeight(weight);
   return Archive(l);
}

inline MessageRef Triset(int32 a, int32 b, int32 c, const char* name = "")
{
   CoreTriset t(a, b, c);
   t.SetName(name);
   return Archive(t);
}

inline std::string NodePath(uint32 map, int32 node)
{
   return "default/maps/" + std::to_string(map) + "/nodes/" + std::to_string(node);
}
inline std::string LinkPath(uint32 map, int32 node, int32 link)
{
   return NodePath(map, node) + "/" + std::to_string(link);
}
inline std::string SetPath(uint32 map, int32 set)
{
   return "default/maps/" + std::to_string(map) + "/sets/" + std::to_string(set);
}

/** Feeds the entries straight to a watcher (as one gateway batch would, without its ends). */
inline void Feed(TesseraWatcher& w, const Entries& entries)
{
   for (const auto& e : entries) w.AutomationEntryUpdated(e.first.c_str(), e.second);
}

/** A holder that writes its name to a shared journal each time it is told of a change, and may then leave. */
class JournalHolder : public ITesseraChangeWatcher
{
public:
   JournalHolder(std::vector<std::string>& journal, std::string name) : _journal(journal), _name(std::move(name)) {}
   void WatchedTesseraChanged() override
   {
      _journal.push_back(_name);
      if (leaveFrom) (void)leaveFrom->holders.Remove(this);
   }
   TesseraWatcher* leaveFrom = nullptr;

private:
   std::vector<std::string>& _journal;
   std::string _name;
};

} // namespace tessera_test

#endif
