// Control points whose value is one field of a node of the system's automation database: the record subscribes to
// the node through the automation gateway and shows the field of every update. The venue's network settings, AVB
// failover enables and AVB presentation time, and the names and comments of maps, trajectories, cue lists, cues and
// subcues. Sets of these control points go nowhere.
#ifndef QORVCOMMON_DERIVED_DBOBJECTATTRIBUTECALLBACKRECORDS_H
#define QORVCOMMON_DERIVED_DBOBJECTATTRIBUTECALLBACKRECORDS_H

#include "qorvcommon/derived/SyntheticCallbackRecord.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

namespace qorvcommon
{

/** The venue node the venue-wide records read. */
corvid::String GetVenueNodePath();

class AbstractDBObjectAttributeCallbackRecord : public SyntheticCallbackRecord, public IAutomationSubscriber
{
public:
   AbstractDBObjectAttributeCallbackRecord() = default;
   /** Leaves the automation gateway, then the hub. */
   ~AbstractDBObjectAttributeCallbackRecord() override = default;

   /** Copies the record's data, never the attachments: the result is detached from both gateways (a pooled record
    *  is reset by assignment from a default one). */
   AbstractDBObjectAttributeCallbackRecord& operator=(const AbstractDBObjectAttributeCallbackRecord& rhs);

   /** Leaves the hub (as every derived record does) and the automation gateway; the attribute becomes unset. */
   void ResetCallback() override;
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   ControlPointValue CalculateSyntheticValue() const override { return _attributeValue; }

   /** Attaches to both gateways and subscribes the node (when there is a path). Nothing is published yet. */
   virtual void SetupCallbackEx(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address,
                                IAutomationUpdateGateway* automationGateway);

   /** Reads the field of the node (a removed node: unset) and publishes it at once when it changed. */
   void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& node) override;

   /** The node to subscribe to; empty for none. */
   virtual corvid::String GetSubscriptionPath() const = 0;
   /** The field of the node that holds the value. */
   virtual corvid::String GetFieldName() const = 0;
   /** The value of a missing field or of one of an unknown type. */
   virtual ControlPointValue GetDefaultValue() const = 0;
   /** The field's first item as a value of its own kind (see the .cpp for the table). */
   virtual ControlPointValue ParseControlPointValueFromMessage(const corvid::Message& node,
                                                               const corvid::String& fieldName) const;

   const ControlPointValue& GetAttributeValue() const { return _attributeValue; }

private:
   ControlPointValue _attributeValue;
};

/** [System, Network, Settings]: the venue's "gv_sip" (text). */
class NetworkSettingsCallbackRecord : public AbstractDBObjectAttributeCallbackRecord
{
public:
   corvid::String GetSubscriptionPath() const override { return GetVenueNodePath(); }
   corvid::String GetFieldName() const override { return "gv_sip"; }
   ControlPointValue GetDefaultValue() const override;
};

/** [System, AVB, Network, Enable, n]: bit n (mod 32) of the venue's "gv_afb" mask (network 0 alone without one). */
class AVBFailoverCallbackRecord : public AbstractDBObjectAttributeCallbackRecord
{
public:
   corvid::String GetSubscriptionPath() const override { return GetVenueNodePath(); }
   corvid::String GetFieldName() const override { return "gv_afb"; }
   ControlPointValue GetDefaultValue() const override;
   /** The network's bit of the mask as a bool; false for a field that is no int32. */
   ControlPointValue ParseControlPointValueFromMessage(const corvid::Message& node,
                                                       const corvid::String& fieldName) const override;
};

/** [System, AVB, PresentationTime]: the venue's "gv_avbt" (int64 2000000 without one). */
class AVBPresentationTimeCallbackRecord : public AbstractDBObjectAttributeCallbackRecord
{
public:
   corvid::String GetSubscriptionPath() const override { return GetVenueNodePath(); }
   corvid::String GetFieldName() const override { return "gv_avbt"; }
   ControlPointValue GetDefaultValue() const override;
};

/** [Cue | CueList | Subcue | Trajectory | Tessera, Name | Comment, i]: "o_name" or "o_cmt" of object i (one-based as
 *  the address text writes it). Pooled. */
class NameOrCommentCallbackRecord : public AbstractDBObjectAttributeCallbackRecord
{
public:
   corvid::String GetSubscriptionPath() const override;
   corvid::String GetFieldName() const override;
   ControlPointValue GetDefaultValue() const override;
};

} // namespace qorvcommon

#endif
