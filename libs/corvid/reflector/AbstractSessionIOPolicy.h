// I/O policies: optional objects that decide how many bytes the sessions sharing them may move per loop cycle.
#ifndef CORVID_REFLECTOR_ABSTRACTSESSIONIOPOLICY_H
#define CORVID_REFLECTOR_ABSTRACTSESSIONIOPOLICY_H

#include "corvid/util/PulseNode.h"
#include "corvid/util/RefCount.h"

namespace corvid
{

class AbstractReflectSession;

/** One session's use of a policy: the session (null when it has nothing to transfer this cycle) and the side. */
class PolicyHolder
{
public:
   PolicyHolder(AbstractReflectSession* session, bool isInput) : _session(session), _isInput(isInput) {}

   AbstractReflectSession* GetSession() const { return _session; }
   bool IsInput() const { return _isInput; }

private:
   AbstractReflectSession* _session;
   bool _isInput;
};

/** A policy shared by any number of sessions' input or output sides. The event loop begins an I/O cycle on it
 *  before asking it the first question of a cycle and ends the cycle after the transfers. */
class AbstractSessionIOPolicy : public PulseNode, public RefCountable
{
public:
   AbstractSessionIOPolicy() = default;

   virtual void HolderAdded(const PolicyHolder& holder) = 0;
   virtual void HolderRemoved(const PolicyHolder& holder) = 0;
   virtual void BeginIOCycle(uint64 now) = 0;
   virtual bool MayTransfer(const PolicyHolder& holder) = 0;
   virtual uint32 GetMaxTransferSize(const PolicyHolder& holder) = 0;
   virtual void TransferCompleted(const PolicyHolder& holder, uint32 numBytes) = 0;
   virtual void EndIOCycle(uint64 now) = 0;

   /** Whether BeginIOCycle() has been called in the current cycle (kept by the event loop). */
   bool IsBegun() const { return _begun; }
   void SetBegun(bool begun) { _begun = begun; }

private:
   bool _begun = false;
};

using AbstractSessionIOPolicyRef = Ref<AbstractSessionIOPolicy>;

} // namespace corvid

#endif
