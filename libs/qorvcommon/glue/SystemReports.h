// The reports about one system that wait for the owner of discovery, in the order they were made: a result when the
// system is found or changes, a null one when it is gone.
//
// A target must hear every time a system went away and came back, but a host on the network can make a name come and
// go as often as it likes, so what waits is bounded: a change following a found coalesces into it (a target keeps the
// latest result only), and past MAX_REPORTS the latest round trip cancels out (a report that turns the state back
// drops the report before it, and a found takes over the found then last): the first reports stay, the last one is
// always the system's latest state, and a system that went and came back is told at least one gone and found.
#ifndef QORVCOMMON_GLUE_SYSTEMREPORTS_H
#define QORVCOMMON_GLUE_SYSTEMREPORTS_H

#include "corvid/message/Message.h"

namespace qorvcommon
{

using namespace corvid;

class SystemReports
{
public:
   /** Reports one system keeps waiting at once. */
   static constexpr uint32 MAX_REPORTS = 4;

   /** Adds the report (null: gone) by the rules above. */
   void Add(const MessageRef& result)
   {
      const bool found = (result() != nullptr);
      const bool lastFound = (_num > 0) && (_reports[_num - 1]() != nullptr);
      if ((_num > 0) && (found == lastFound))
      {
         if (found) _reports[_num - 1] = result; // a change of what is already waiting; a second gone says nothing
      }
      else if (_num < MAX_REPORTS)
         _reports[_num++] = result;
      else
      {
         // The reports alternate: the last one and this one are a round trip that cancels out, and a found before
         // them takes the newer result.
         _reports[--_num] = MessageRef();
         if (found) _reports[_num - 1] = result;
      }
   }

   uint32 GetNumReports() const { return _num; }

   /** The report at the index (below GetNumReports()): null for gone. */
   const MessageRef& GetReport(uint32 i) const { return _reports[i]; }

   /** The latest state: the last report (null when none or gone). */
   const MessageRef& GetLatest() const { return _reports[(_num > 0) ? (_num - 1) : 0]; }

   /** Whether a report says the system is gone. */
   bool SaysGone() const
   {
      for (uint32 i = 0; i < _num; i++)
         if (_reports[i]() == nullptr) return true;
      return false;
   }

private:
   MessageRef _reports[MAX_REPORTS];
   uint32 _num = 0;
};

} // namespace qorvcommon

#endif
