// What a received OSC packet does wrong, gathered while its bundles and messages are unpacked, queued and matched, so
// that the receiver writes one log line for the packet, however many of its elements are bad (and one more for what
// its bundles due later did, once the last of them is done).
#ifndef QORVCOMMON_OSC_OSCPACKETPROBLEMS_H
#define QORVCOMMON_OSC_OSCPACKETPROBLEMS_H

#include "corvid/util/String.h"

namespace qorvcommon
{

class OSCClientKey;

class OSCPacketProblems
{
public:
   /** One bad element (a malformed packet, bundle, element or message, an address that does not begin with '/', a
    *  malformed pattern): counted, and the first one's text kept, with the level it is logged at. */
   void NoteBadElement(int logLevel, const char* format, ...) __attribute__((format(printf, 3, 4)));

   /** A bundle due later that was not queued; the first one's reason is kept. */
   void NoteRefused(const char* format, ...) __attribute__((format(printf, 2, 3)));

   /** A bundle due later that was taken out of the queue unrun, to make room for one due before it. */
   void NoteDroppedForRoom();

   /** Matching the address spent the packet's budget of work (past limit: its units, or its ceiling of processor
    *  time): the rest of the packet is not run. */
   void NoteOverMatchWork(const char* address, const corvid::String& limit);

   corvid::uint32 GetNumBadElements() const { return _numBadElements; }
   corvid::uint32 GetNumRefused() const { return _numRefused; }
   corvid::uint32 GetNumDroppedForRoom() const { return _numDroppedForRoom; }
   bool IsOverMatchWork() const { return _overMatchWork; }
   bool HasAny() const { return _logLevel != 0; } // every note sets the level
   /** The level of the gravest problem noted (0 when none). */
   int GetLogLevel() const { return _logLevel; }

   /** Forgets what was noted. */
   void Clear()
   {
      if (HasAny()) *this = OSCPacketProblems();
   }

   /** The packet's line, naming its size and sender, without the newline; empty when nothing was noted. dueLater
    *  says that the problems are those of its bundles due later, gathered after its first line. */
   corvid::String ToString(const OSCClientKey& sender, corvid::uint32 packetSize, bool dueLater = false) const;
   /** Logs that line (at the level of its gravest problem), when anything was noted. */
   void Log(const OSCClientKey& sender, corvid::uint32 packetSize, bool dueLater = false) const;

private:
   corvid::uint32 _numBadElements = 0;
   corvid::uint32 _numRefused = 0;
   corvid::uint32 _numDroppedForRoom = 0;
   bool _overMatchWork = false;
   int _logLevel = 0; ///< the gravest level noted (the smallest number), 0 when none
   corvid::String _firstBadElement;
   corvid::String _firstRefusal;
   corvid::String _overAddress;
   corvid::String _overLimit;
};

} // namespace qorvcommon

#endif
