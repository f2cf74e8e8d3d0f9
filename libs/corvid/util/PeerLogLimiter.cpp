/*
 * Decides for each log line whether it may go out, and counts those refused. A line is tested
 * against its address's budget and the shared one, and charged only after passing. Refused lines
 * gather in the address's entry, move to _forgotten when that entry is dropped, and are reported
 * with a later allowed line or by the destructor.
 */
#include "corvid/util/PeerLogLimiter.h"

namespace corvid
{

namespace
{
const char* LinesText(uint64 count)
{
   return (count == 1) ? "line" : "lines";
}
} // namespace

PeerLogLimiter::~PeerLogLimiter()
{
   LeftOut all = _forgotten;
   for (auto it = _peers.GetIterator(); it.HasCurrent(); it++) all.Merge(it.CurrentValue().leftOut);
   if (all.lines > 0)
      LogTime(all.level, "%llu log %s caused by senders' input left out and not yet reported.\n",
              static_cast<unsigned long long>(all.lines), LinesText(all.lines));
}

void PeerLogLimiter::ForgetOldestPeer()
{
   // Merge before removing, as the count goes away with the entry.
   if (_peers.HasItems()) _forgotten.Merge(_peers.GetFirstValue()->leftOut);
   (void)_peers.RemoveFirstEntry();
}

bool PeerLogLimiter::AllowLine(const IPAddress& peer, uint64 now, int logLevel)
{
   Peer* p = _peers.Get(peer);
   if (p != nullptr)
      (void)_peers.MoveToBack(peer);
   else
   {
      // With 256 addresses followed, the 257th replaces the one at the front, which MoveToBack()
      // above keeps the least recently heard.
      if (_peers.GetNumItems() >= PEER_LOG_MAX_PEERS) ForgetOldestPeer();
      p = _peers.PutAndGet(peer, Peer());
   }
   // Out of memory, the address is followed no more: then only the limit of all addresses holds.
   const bool peerWithin = (p == nullptr) || p->budget.IsWithin(now, PEER_LOG_BURST, PEER_LOG_LINES_PER_SECOND);
   // Neither budget is spent before both have agreed, so a line refused by the shared limit costs
   // the address nothing.
   if ((!peerWithin) || (!_all.IsWithin(now, PEER_LOG_ALL_BURST, PEER_LOG_ALL_LINES_PER_SECOND)))
   {
      _numLeftOut++;
      if (p != nullptr)
         p->leftOut.Add(logLevel);
      else
         _forgotten.Add(logLevel);
      return false;
   }
   if (p != nullptr) p->budget.Spend(now, PEER_LOG_LINES_PER_SECOND);
   _all.Spend(now, PEER_LOG_ALL_LINES_PER_SECOND);

   // The lines saying what was left out count against the limits as well.
   if (_forgotten.lines > 0)
   {
      LogTime(_forgotten.level, "%llu log %s caused by senders no longer followed left out.\n",
              static_cast<unsigned long long>(_forgotten.lines), LinesText(_forgotten.lines));
      _forgotten = LeftOut();
      _all.Spend(now, PEER_LOG_ALL_LINES_PER_SECOND);
   }
   if ((p != nullptr) && (p->leftOut.lines > 0))
   {
      LogTime(p->leftOut.level,
              "%llu log %s caused by %s left out (a sender logs at most %u lines at once, then %u a second).\n",
              static_cast<unsigned long long>(p->leftOut.lines), LinesText(p->leftOut.lines), peer.ToString().Cstr(),
              PEER_LOG_BURST, PEER_LOG_LINES_PER_SECOND);
      p->leftOut = LeftOut();
      p->budget.Spend(now, PEER_LOG_LINES_PER_SECOND);
      // An allowed line with both notices has now spent three times from _all and twice from the
      // address's budget.
      _all.Spend(now, PEER_LOG_ALL_LINES_PER_SECOND);
   }
   return true;
}

} // namespace corvid
