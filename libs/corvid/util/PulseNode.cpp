/*
 * Keeps a tree of timed nodes up to date by recomputing only what changed. Invalidating a node
 * puts it on its parent's dirty list, and so on up to the root. GetPulseTimeAux() then descends
 * through the dirty children, asks for new times and files each child as timed or idle. PulseAux()
 * runs what is due and marks it dirty again, so GetPulseTimeAux() must run before a pulsed node
 * can fire once more.
 */
#include "corvid/util/PulseNode.h"

#include <algorithm>

namespace corvid
{

PulseNode::~PulseNode()
{
   if (_parent) _parent->DetachChild(this);
   ClearPulseChildren();
}

uint64 PulseNode::GetPulseTime(const PulseArgs&)
{
   return CORVID_TIME_NEVER;
}

void PulseNode::Pulse(const PulseArgs&) {}

uint64 PulseNode::GetCycleStartTime() const
{
   const PulseNode* root = this;
   while (root->_parent) root = root->_parent;
   return root->_cycleStartTime;
}

void PulseNode::InvalidatePulseTime(bool clearPrevResult)
{
   if (!_myScheduledTimeValid) return; // a recomputation is pending already

   _myScheduledTimeValid = false;
   if (clearPrevResult) _myScheduledTime = CORVID_TIME_NEVER;
   if (_parent) _parent->ReschedulePulseChild(this, LIST_DIRTY);
}

status_t PulseNode::PutPulseChild(PulseNode* child)
{
   if (child->_parent) child->_parent->DetachChild(child);
   child->_parent = this;
   ReschedulePulseChild(child, LIST_DIRTY);
   return B_NO_ERROR;
}

status_t PulseNode::RemovePulseChild(PulseNode* child)
{
   if (child->_parent != this) return B_BAD_ARGUMENT;
   DetachChild(child);
   return B_NO_ERROR;
}

void PulseNode::ClearPulseChildren()
{
   for (int i = 0; i < NUM_LISTS; i++)
      while (_firstChild[i]) DetachChild(_firstChild[i]);
}

void PulseNode::UnlinkChild(PulseNode* child)
{
   const int32 which = child->_curList;
   if ((which < 0) || (which >= NUM_LISTS)) return;

   if (child->_prevSibling) child->_prevSibling->_nextSibling = child->_nextSibling;
   if (child->_nextSibling) child->_nextSibling->_prevSibling = child->_prevSibling;
   if (_firstChild[which] == child) _firstChild[which] = child->_nextSibling;
   if (_lastChild[which] == child) _lastChild[which] = child->_prevSibling;
   // ReschedulePulseChild() sets only the links it needs and relies on the others being null here.
   child->_prevSibling = child->_nextSibling = nullptr;
}

void PulseNode::DetachChild(PulseNode* child)
{
   // Read before unlinking, which changes the list head. Losing a later child cannot change the
   // minimum.
   const bool wasEarliest = (_firstChild[LIST_TIMED] == child);
   UnlinkChild(child);
   child->_curList = -1;
   child->_parent = nullptr;
   child->_myScheduledTimeValid = false;

   // Our aggregate time may now be later than our parent believes.
   if (wasEarliest && _parent) _parent->ReschedulePulseChild(this, LIST_DIRTY);
}

void PulseNode::ReschedulePulseChild(PulseNode* child, int whichList)
{
   // A child already dirty has dirty ancestors, so the climb can stop here. A timed child goes on,
   // because its time may have changed and it must be sorted in again.
   if ((child->_curList == whichList) && (whichList != LIST_TIMED)) return;

   UnlinkChild(child);
   child->_curList = whichList;

   switch (whichList)
   {
   case LIST_DIRTY:
      if (_parent) _parent->ReschedulePulseChild(this, LIST_DIRTY);
      [[fallthrough]];
   case LIST_IDLE:
      child->_nextSibling = _firstChild[whichList];
      if (_firstChild[whichList])
         _firstChild[whichList]->_prevSibling = child;
      else
         _lastChild[whichList] = child;
      _firstChild[whichList] = child;
      break;

   case LIST_TIMED:
   {
      // With 10, 20 and 30 listed, a new 30 is appended behind the old one, while a new 20 stops
      // at the old 20 and goes in front of it.
      const uint64 t = child->_aggregatePulseTime;
      PulseNode* tail = _lastChild[LIST_TIMED];
      if (tail == nullptr)
         _firstChild[LIST_TIMED] = _lastChild[LIST_TIMED] = child;
      else if (t >= tail->_aggregatePulseTime)
      {
         // The common case: timers that move forward go to the end in constant time.
         tail->_nextSibling = child;
         child->_prevSibling = tail;
         _lastChild[LIST_TIMED] = child;
      }
      else
      {
         PulseNode* n = _firstChild[LIST_TIMED];
         while (n->_aggregatePulseTime < t) n = n->_nextSibling; // ends at the tail at the latest
         child->_prevSibling = n->_prevSibling;
         child->_nextSibling = n;
         if (n->_prevSibling)
            n->_prevSibling->_nextSibling = child;
         else
            _firstChild[LIST_TIMED] = child;
         n->_prevSibling = child;
      }
   }
   break;

   default:
      child->_curList = -1;
      break;
   }
}

void PulseNode::GetPulseTimeAux(uint64 now, uint64& inOutMin)
{
   if (!_myScheduledTimeValid)
   {
      _myScheduledTimeValid = true;
      _myScheduledTime = GetPulseTime(PulseArgs(now, _myScheduledTime));
   }

   while (_firstChild[LIST_DIRTY]) _firstChild[LIST_DIRTY]->GetPulseTimeAux(now, inOutMin);

   const uint64 oldAggregate = _aggregatePulseTime;
   const PulseNode* earliest = _firstChild[LIST_TIMED];
   // The dirty children are filed by now, so the list head is the earliest: an own time of 500 and
   // a child's 300 give 300.
   _aggregatePulseTime = earliest ? std::min(_myScheduledTime, earliest->_aggregatePulseTime) : _myScheduledTime;

   // A dirty node moves even when its time is unchanged; otherwise the parent's loop over its
   // dirty list would not end.
   if (_parent && ((_aggregatePulseTime != oldAggregate) || (_curList == LIST_DIRTY)))
      _parent->ReschedulePulseChild(this, (_aggregatePulseTime == CORVID_TIME_NEVER) ? LIST_IDLE : LIST_TIMED);

   if (_aggregatePulseTime < inOutMin) inOutMin = _aggregatePulseTime;
}

void PulseNode::PulseAux(uint64 now)
{
   // The node may have been reached only because a descendant is due, so its own time is checked
   // separately.
   if (_myScheduledTimeValid && (_myScheduledTime <= now))
   {
      Pulse(PulseArgs(now, _myScheduledTime));
      // The time that fired stays in _myScheduledTime unless Pulse() cleared it, so a node due at
      // 1000 but pulsed at 1003 can still answer 2000 next.
      _myScheduledTimeValid = false;
   }

   // Each call moves the child to the dirty list, so the head advances and no child is pulsed
   // twice in this loop.
   while ((_firstChild[LIST_TIMED]) && (_firstChild[LIST_TIMED]->_aggregatePulseTime <= now))
      _firstChild[LIST_TIMED]->PulseAux(now);

   if (_parent) _parent->ReschedulePulseChild(this, LIST_DIRTY);
}

} // namespace corvid
