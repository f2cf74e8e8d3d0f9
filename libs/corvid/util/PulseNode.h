// Timed callbacks: every object that wants to run at a time of its own choosing is a PulseNode.
#ifndef CORVID_UTIL_PULSENODE_H
#define CORVID_UTIL_PULSENODE_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

/** A node of a pulse tree. The driver (an event loop) asks each root for its earliest wanted time with
 *  GetPulseTimeAux(), waits until then, and calls PulseAux() on the roots that are due. A node keeps its
 *  children in three intrusive lists (timed and sorted, idle, dirty), so that only children whose times
 *  changed are asked again and the earliest time of a subtree is one comparison away.
 *  A tree belongs to one thread; nothing here locks.
 */
class PulseNode
{
public:
   /** The argument of GetPulseTime() and Pulse(). */
   class PulseArgs
   {
   public:
      PulseArgs(uint64 callTime, uint64 scheduledTime) : _callTime(callTime), _scheduledTime(scheduledTime) {}

      /** The time at which the driver asks (GetPulseTime) or pulses (Pulse). */
      uint64 GetCallTime() const { return _callTime; }

      /** GetPulseTime: the node's previous answer (never when none); Pulse: the time the node asked for. */
      uint64 GetScheduledTime() const { return _scheduledTime; }

   private:
      uint64 _callTime;
      uint64 _scheduledTime;
   };

   PulseNode() = default;

   /** Detaches this node from its parent, then detaches its children (they survive as roots). */
   virtual ~PulseNode();

   PulseNode(const PulseNode&) = delete;
   PulseNode& operator=(const PulseNode&) = delete;

   /** The next time this node wants Pulse() called, or CORVID_TIME_NEVER. Overrides combine their answer
    *  with the base class's (the earlier wins). */
   virtual uint64 GetPulseTime(const PulseArgs& args);

   /** Called once the time returned by GetPulseTime() has been reached. */
   virtual void Pulse(const PulseArgs& args);

   /** Asks the tree to call GetPulseTime() again before the next wait. With clearPrevResult the next call
    *  sees never as its scheduled time. Does nothing while a recomputation is already pending. */
   void InvalidatePulseTime(bool clearPrevResult = true);

   /** Makes child a child of this node, taking it from its previous parent first. */
   status_t PutPulseChild(PulseNode* child);

   /** Detaches child; B_BAD_ARGUMENT when it is not a child of this node. */
   status_t RemovePulseChild(PulseNode* child);

   /** Detaches every child. */
   void ClearPulseChildren();

   /** Driver entry point before a wait: lowers inOutMin to this subtree's earliest wanted time. */
   void GetPulseTimeAux(uint64 now, uint64& inOutMin);

   /** Driver entry point after a wait: pulses this node and its children that are due at now, earliest first. */
   void PulseAux(uint64 now);

   PulseNode* GetPulseParent() const { return _parent; }

   /** The earlier of this node's own time and its earliest child's aggregate time. */
   uint64 GetAggregatePulseTime() const { return _aggregatePulseTime; }

   /** The time at which the driver last began to service this node's tree (read from the root). */
   uint64 GetCycleStartTime() const;

   /** Used by the driver to record when it began a cycle. */
   void SetCycleStartTime(uint64 t) { _cycleStartTime = t; }

protected:
   /** Moves a child between this node's lists (0 timed, 1 idle, 2 dirty, -1 none). */
   void ReschedulePulseChild(PulseNode* child, int whichList);

private:
   enum
   {
      LIST_TIMED = 0,
      LIST_IDLE,
      LIST_DIRTY,
      NUM_LISTS
   };

   void UnlinkChild(PulseNode* child);
   void DetachChild(PulseNode* child);

   PulseNode* _parent = nullptr;
   uint64 _aggregatePulseTime = CORVID_TIME_NEVER;
   uint64 _myScheduledTime = CORVID_TIME_NEVER;
   uint64 _cycleStartTime = 0;
   bool _myScheduledTimeValid = false;
   int32 _curList = -1;
   PulseNode* _prevSibling = nullptr;
   PulseNode* _nextSibling = nullptr;
   PulseNode* _firstChild[NUM_LISTS] = {nullptr, nullptr, nullptr};
   PulseNode* _lastChild[NUM_LISTS] = {nullptr, nullptr, nullptr};
};

} // namespace corvid

#endif
