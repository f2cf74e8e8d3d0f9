// The one process-wide thread that watches the network configuration and the computer's sleep and wake, and
// forwards what it sees to every registered DetectNetworkConfigChangesSession.
#ifndef CORVID_REFLECTOR_DETECTNETWORKCONFIGCHANGESTHREAD_H
#define CORVID_REFLECTOR_DETECTNETWORKCONFIGCHANGESTHREAD_H

#include <atomic>

#include "corvid/system/Thread.h"
#include "corvid/util/String.h"

namespace corvid
{

class DetectNetworkConfigChangesSession;

/** What codes of the watcher's messages (they never leave the process). */
enum
{
   DNCCS_MESSAGE_INTERFACES_CHANGED = 'dncc', ///< field "if" holds the names; absent: all interfaces
   DNCCS_MESSAGE_ABOUT_TO_SLEEP = 'dncd',
   DNCCS_MESSAGE_JUST_WOKE_UP = 'dnce'
};

/** The field of a 'dncc' message that names the changed interfaces, one String each. */
inline constexpr const char* DNCCS_NAME_INTERFACE = "if";

/** Watches the kernel's link and address notifications and the login manager's sleep announcements, polling both
 *  together with a stop descriptor so that a stop request is never lost. Runs while at least one session is
 *  registered; the registration functions below create, start, stop and destroy it. */
class DetectNetworkConfigChangesThread : public Thread
{
public:
   DetectNetworkConfigChangesThread();

   /** Fatal while sessions are still registered. */
   ~DetectNetworkConfigChangesThread() override;

   status_t StartInternalThread() override;

   /** Reliable at any moment, even before the thread has entered its loop. */
   void ShutdownInternalThread(bool waitForThread = true) override;

   /** A power event: sends 'dncd' (true) or 'dnce' (false) when it differs from the last state reported. */
   void SleepCallback(bool isGoingToSleep);

   /** Sends a 'dncc' naming the interfaces, or the field-less 'dncc' (all interfaces) for an empty table. */
   void SignalInterfacesChanged(const Hashtable<String, Void>& interfaceNames);

   /** Delivers the message to every registered session, in registration order. */
   void ThreadSafeSendMessageToSessions(const MessageRef& msg);

   /** Feeds a power event to the running watcher, as the platform's announcement would; nothing when no watcher
    *  runs. For hosts that learn of sleep and wake by other means. */
   static void ReportSleepState(bool isGoingToSleep);

   /** Feeds an interface change to the running watcher, as the kernel's notification would (an empty table: any
    *  interface may have changed); nothing when no watcher runs. */
   static void ReportInterfacesChanged(const Hashtable<String, Void>& interfaceNames);

protected:
   void InternalThreadEntry() override;

private:
   friend status_t RegisterWithSingletonThread(DetectNetworkConfigChangesSession* session);
   friend status_t UnRegisterFromSingletonThread(DetectNetworkConfigChangesSession* session);

   static void PowerCallback(void* cookie, bool isGoingToSleep);

   Hashtable<DetectNetworkConfigChangesSession*, Void> _sessions; // guarded by the process-wide watcher lock
   std::atomic<bool> _keepGoing{false};
   bool _computerIsSleeping = false;
   ConstSocketRef _stopSocket;       // the thread waits on this end
   ConstSocketRef _stopNotifySocket; // the stopper writes to this end
};

/** Adds the session to the watcher, creating and starting the watcher for the first session. */
status_t RegisterWithSingletonThread(DetectNetworkConfigChangesSession* session);

/** Removes the session; the last one stops, joins and destroys the watcher (outside the watcher's lock, which
 *  the watcher takes to deliver). B_DATA_NOT_FOUND when the session is not registered. */
status_t UnRegisterFromSingletonThread(DetectNetworkConfigChangesSession* session);

} // namespace corvid

#endif
