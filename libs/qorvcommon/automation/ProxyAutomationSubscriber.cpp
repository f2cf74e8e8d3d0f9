/*
 * Forwards subscriber callbacks to one target and keeps the target's batch begin and end calls
 * paired through a single flag. Data callbacks check for a target, then go through Begin(), which
 * opens the batch on the first of them; AutomationUpdateBatchEnding() or
 * SetSubscriberInBatch(false) closes it. A gateway batch that brings no callback therefore stays
 * invisible to the target.
 */
#include "qorvcommon/automation/ProxyAutomationSubscriber.h"

namespace qorvcommon
{

using corvid::MessageRef;
using corvid::status_t;
using corvid::String;

void ProxyAutomationSubscriber::SetProxy(IAutomationSubscriber* target)
{
   // Setting the same target again must keep the flag, or an open batch would never get its end
   // call.
   if (target == _target) return;
   _target = target;
   // The new target has not been told of a batch yet. A caller who wants the old target's batch
   // closed calls SetSubscriberInBatch(false) first.
   _targetInBatch = false;
}

void ProxyAutomationSubscriber::SetSubscriberInBatch(bool inBatch)
{
   if (inBatch == _targetInBatch) return;
   _targetInBatch = inBatch;
   if (_target == nullptr) return;
   if (inBatch)
      _target->AutomationUpdateBatchBeginning();
   else
      _target->AutomationUpdateBatchEnding();
}

void ProxyAutomationSubscriber::Begin()
{
   // Callers have already checked _target for null. For two entry updates in a row, only the first
   // gets past this line.
   if (_targetInBatch) return;
   _targetInBatch = true;
   _target->AutomationUpdateBatchBeginning();
}

status_t ProxyAutomationSubscriber::MiscMessageReceivedFromGateway(const MessageRef& msg)
{
   if (_target == nullptr) return corvid::B_BAD_OBJECT;
   Begin();
   return _target->MiscMessageReceivedFromGateway(msg);
}

void ProxyAutomationSubscriber::AutomationEntryUpdated(const String& path, const MessageRef& node)
{
   if (_target == nullptr) return;
   Begin();
   _target->AutomationEntryUpdated(path, node);
}

void ProxyAutomationSubscriber::AutomationNodesRequestReturned(const String& tag, const MessageRef& results)
{
   if (_target == nullptr) return;
   Begin();
   _target->AutomationNodesRequestReturned(tag, results);
}

void ProxyAutomationSubscriber::AutomationUpdateBatchEnding()
{
   if (!_targetInBatch) return;
   _targetInBatch = false;
   if (_target) _target->AutomationUpdateBatchEnding();
}

void ProxyAutomationSubscriber::AutomationGatewayConnectionStateChanged()
{
   // Goes out without Begin(), so a connection change opens no batch.
   if (_target) _target->AutomationGatewayConnectionStateChanged();
}

void ProxyAutomationSubscriber::AutomationGatewayShuttingDown()
{
   if (_target) _target->AutomationGatewayShuttingDown();
}

void ProxyAutomationSubscriber::NodeIndexCleared(const String& path)
{
   if (_target == nullptr) return;
   Begin();
   _target->NodeIndexCleared(path);
}

void ProxyAutomationSubscriber::NodeIndexEntryInserted(const String& path, uint32 index, const String& key)
{
   if (_target == nullptr) return;
   Begin();
   _target->NodeIndexEntryInserted(path, index, key);
}

void ProxyAutomationSubscriber::NodeIndexEntryRemoved(const String& path, uint32 index, const String& key)
{
   if (_target == nullptr) return;
   Begin();
   _target->NodeIndexEntryRemoved(path, index, key);
}

void ProxyAutomationSubscriber::ServerPonged(const String& tag)
{
   if (_target == nullptr) return;
   Begin();
   _target->ServerPonged(tag);
}

void ProxyAutomationSubscriber::StatusUpdateReceived(const MessageRef& status)
{
   if (_target == nullptr) return;
   Begin();
   _target->StatusUpdateReceived(status);
}

} // namespace qorvcommon
