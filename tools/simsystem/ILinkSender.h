// How the stores of the simulated system reach the links of its clients.
#ifndef SIMSYSTEM_ILINKSENDER_H
#define SIMSYSTEM_ILINKSENDER_H

#include "corvid/message/Message.h"

namespace simsystem
{

using namespace corvid;

class ILinkSender
{
public:
   virtual ~ILinkSender() = default;

   /** Queues msg on the link session with that ID; B_DATA_NOT_FOUND when it is gone. */
   virtual status_t SendToLink(uint32 sessionID, const MessageRef& msg) = 0;
};

} // namespace simsystem

#endif
