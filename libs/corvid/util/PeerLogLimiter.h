// A rate limit on the log lines that peers' input causes, one per sender address (a peer is its address, whatever
// its ports): each address may log a short burst, then a few lines a second; the lines left out are counted, and the
// next line of that address that goes out is preceded by one line saying how many were left out (at the gravest
// level among them; it counts against the rate too). All addresses together pass one more, larger limit, so that
// many addresses cannot fill the log either. The clock is the caller's (microseconds, rising; one that goes back
// costs at most a burst's wait), so that whoever owns the limiter decides what time is.
//
// The table of addresses holds at most PEER_LOG_MAX_PEERS, the least recently heard forgotten first (what was left
// out of theirs is added to one count, said before the next line that goes out); it is a library hashtable, whose
// keyed hash keeps made-up addresses from slowing it. A limiter is used by one thread at a time.
#ifndef CORVID_UTIL_PEERLOGLIMITER_H
#define CORVID_UTIL_PEERLOGLIMITER_H

#include "corvid/support/NotCopyable.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/LogLineBudget.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

/** Lines an address may log at once, and then each second. */
inline constexpr uint32 PEER_LOG_BURST = 10;
inline constexpr uint32 PEER_LOG_LINES_PER_SECOND = 2;

/** Lines all addresses of one limiter together may log at once, and then each second. */
inline constexpr uint32 PEER_LOG_ALL_BURST = 40;
inline constexpr uint32 PEER_LOG_ALL_LINES_PER_SECOND = 10;

/** Addresses followed at once. */
inline constexpr uint32 PEER_LOG_MAX_PEERS = 256;

class PeerLogLimiter : private NotCopyable
{
public:
   PeerLogLimiter() = default;
   /** Says what was left out and not yet said, in one line. */
   ~PeerLogLimiter();

   /** Whether a line at that level, caused by the address's input, may be logged at now. When it may and lines were
    *  left out before it, the line saying so is logged first. */
   bool AllowLine(const IPAddress& peer, uint64 now, int logLevel);

   /** Lines left out since the limiter was made. */
   uint64 GetNumLinesLeftOut() const { return _numLeftOut; }
   /** Addresses followed now. */
   uint32 GetNumPeers() const { return _peers.GetNumItems(); }

private:
   /** What was left out and not yet said. */
   struct LeftOut
   {
      void Add(int logLevel) { Merge(LeftOut{1, logLevel}); }
      void Merge(const LeftOut& other)
      {
         if (other.lines == 0) return;
         lines += other.lines;
         if ((level == 0) || (other.level < level)) level = other.level;
      }
      uint64 lines = 0;
      int level = 0; ///< the gravest level among them
   };

   struct Peer
   {
      LogLineBudget budget;
      LeftOut leftOut;
   };

   void ForgetOldestPeer();

   Hashtable<IPAddress, Peer> _peers; ///< least recently heard first
   LogLineBudget _all;
   LeftOut _forgotten; ///< of addresses no longer followed
   uint64 _numLeftOut = 0;
};

/** While it lives, every line its thread logs passes the limiter as a line caused by the peer's input at now. Scopes
 *  nest: the innermost decides. */
class PeerLogScope : public LogLineGate, private NotCopyable
{
public:
   PeerLogScope(PeerLogLimiter& limiter, const IPAddress& peer, uint64 now)
       : _limiter(limiter), _peer(peer), _now(now), _previous(SetThreadLogLineGate(this))
   {
   }
   ~PeerLogScope() { (void)SetThreadLogLineGate(_previous); }

   bool PassLine(int logLevel) override { return _limiter.AllowLine(_peer, _now, logLevel); }

private:
   PeerLogLimiter& _limiter;
   const IPAddress _peer;
   const uint64 _now;
   LogLineGate* const _previous;
};

} // namespace corvid

#endif
