/*
 * Feeds synthetic control points from single fields of database nodes. SetupCallbackEx attaches a
 * record to the hub and subscribes it to the node path that its class derives from the address.
 * Each node update then reaches AutomationEntryUpdated, which parses the field, keeps the result
 * in _attributeValue and calls UpdateSyntheticValue if it changed. The concrete records supply the
 * path, the field name, the default value and, for AVB failover, a parsing step of their own.
 * ResetCallback takes the record out of use again.
 */
#include "qorvcommon/derived/DBObjectAttributeCallbackRecords.h"

#include "corvid/util/BitChord.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/util/DatabaseNodePaths.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

constexpr uint32 MIME_TYPE = MakeTypeCode("MIME");
constexpr uint32 BITCHORD_TYPE = MakeTypeCode("BTCH");
constexpr int32 VENUE_ID = 10000;

} // namespace

String GetVenueNodePath()
{
   return String("default/msetup/venues/%1").Arg(VENUE_ID, "%i");
}

// ---- AbstractDBObjectAttributeCallbackRecord ----

AbstractDBObjectAttributeCallbackRecord&
AbstractDBObjectAttributeCallbackRecord::operator=(const AbstractDBObjectAttributeCallbackRecord& rhs)
{
   // Without this test, assigning a record to itself would cut it off from its gateway.
   if (this != &rhs)
   {
      // The gateway of rhs is not taken over here; the target has to go through SetupCallbackEx to
      // be subscribed itself.
      SetAutomationGateway(nullptr);
      SyntheticCallbackRecord::operator=(rhs);
      _attributeValue = rhs._attributeValue;
   }
   return *this;
}

void AbstractDBObjectAttributeCallbackRecord::ResetCallback()
{
   // Leaving the hub first: a record still registered there when its pool resets it would be called in the pool.
   SyntheticCallbackRecord::ResetCallback();
   SetAutomationGateway(nullptr);
   // Cleared so that the first update after a reuse is not compared with the value of the previous
   // object and dropped as unchanged.
   _attributeValue = ControlPointValue();
}

void AbstractDBObjectAttributeCallbackRecord::SetupCallbackEx(BasicControlPointValueUpdateGateway* hub,
                                                              const ControlPointAddress& address,
                                                              IAutomationUpdateGateway* automationGateway)
{
   // Set first because the subscription below goes through GetAutomationGateway(). It must be a
   // real gateway whenever the class returns a path.
   SetAutomationGateway(automationGateway);
   // Has to come before GetSubscriptionPath, which may build the path from GetAddress().
   SyntheticCallbackRecord::SetupCallback(hub, address);
   const String path = GetSubscriptionPath();
   // An empty path means that the address has no node to watch; the record is then set up on the
   // hub without a subscription.
   if (path.HasChars())
      (void)GetAutomationGateway()->AddAutomationSubscription(path, GetEnabledItemsOnlyQueryFilter(), this, false);
}

void AbstractDBObjectAttributeCallbackRecord::AutomationEntryUpdated(const String& path, const MessageRef& node)
{
   (void)path;
   // A missing node gives a value without content, not GetDefaultValue(); the default is for a
   // node that exists but lacks a usable field.
   const ControlPointValue v =
       (node() == nullptr) ? ControlPointValue() : ParseControlPointValueFromMessage(*node(), GetFieldName());
   // Updates of other fields in the same node also arrive here. Stopping at an equal value keeps
   // them from triggering UpdateSyntheticValue.
   if (v == _attributeValue) return;
   _attributeValue = v;
   UpdateSyntheticValue();
}

// The stored field type decides the kind of value, and only item 0 of the field is read. The 8, 16
// and 32 bit integers and bit chords all become int32, so a caller has fewer kinds to check.
ControlPointValue AbstractDBObjectAttributeCallbackRecord::ParseControlPointValueFromMessage(const Message& node,
                                                                                             const String& name) const
{
   ControlPointValue ret;
   // B_ANY_TYPE is the fallback for an absent field. It has no case of its own, so it ends in the
   // default branch, like any type not listed.
   switch (node.GetFieldTypeForName(name, B_ANY_TYPE))
   {
   case B_BOOL_TYPE:
   {
      bool b = false;
      (void)node.FindBool(name, 0, b);
      ret.SetValueBool(b);
      break;
   }
   case B_POINT_TYPE:
   {
      Point p(0.0f, 0.0f);
      (void)node.FindPoint(name, 0, p);
      ret.SetValuePoint(p);
      break;
   }
   case BITCHORD_TYPE:
   {
      const void* data = nullptr;
      uint32 numBytes = 0;
      BitChord<32> bits;
      if ((node.FindData(name, BITCHORD_TYPE, 0, &data, &numBytes).IsError()) ||
          (bits.Unflatten(static_cast<const uint8*>(data), numBytes).IsError()))
         return GetDefaultValue();
      // All 32 bits fit into the one word. With bit 31 set the number is negative, so users of
      // single bits must cast it back to uint32.
      ret.SetValueInt32(static_cast<int32>(bits.GetWord(0)));
      break;
   }
   case B_INT8_TYPE:
   {
      int8 i = 0;
      (void)node.FindInt8(name, 0, i);
      ret.SetValueInt32(i);
      break;
   }
   case B_INT16_TYPE:
   {
      int16 i = 0;
      (void)node.FindInt16(name, 0, i);
      ret.SetValueInt32(i);
      break;
   }
   case B_INT32_TYPE:
   {
      int32 i = 0;
      (void)node.FindInt32(name, 0, i);
      ret.SetValueInt32(i);
      break;
   }
   case B_INT64_TYPE:
   {
      int64 i = 0;
      (void)node.FindInt64(name, 0, i);
      ret.SetValueInt64(i);
      break;
   }
   case B_FLOAT_TYPE:
   {
      float32 f = 0.0f;
      (void)node.FindFloat(name, 0, f);
      ret.SetValueFloat(f);
      break;
   }
   case B_DOUBLE_TYPE:
   {
      double d = 0.0;
      (void)node.FindDouble(name, 0, d);
      ret.SetValueFloat(SaturatingFloat(d)); // a double past the float range would be undefined as a cast
      break;
   }
   case B_STRING_TYPE:
   {
      String s;
      (void)node.FindString(name, 0, s);
      ret.SetValueString(s);
      break;
   }
   case MIME_TYPE:
   {
      // Text kept as raw bytes: up to the first NUL, never past the item.
      const void* data = nullptr;
      uint32 numBytes = 0;
      String s;
      if (node.FindData(name, MIME_TYPE, 0, &data, &numBytes).IsOK())
         (void)s.SetCstr(static_cast<const char*>(data), numBytes);
      ret.SetValueString(s);
      break;
   }
   case B_MESSAGE_TYPE:
   {
      MessageRef m;
      (void)node.FindMessage(name, 0, m);
      ret.SetValueMessage(m);
      break;
   }
   case B_RAW_TYPE:
      ret.SetValueBytes(node.GetFlat(name));
      break;
   default:
      return GetDefaultValue();
   }
   return ret;
}

// ---- the concrete records ----

ControlPointValue NetworkSettingsCallbackRecord::GetDefaultValue() const
{
   return MakeStringValue(String());
}

ControlPointValue AVBFailoverCallbackRecord::GetDefaultValue() const
{
   ControlPointValue ret;
   // The base parser returns this for a node without the field. Read as a mask it has only bit 0
   // set, so network 0 gives true and the others false.
   ret.SetValueInt32(1);
   return ret;
}

ControlPointValue AVBFailoverCallbackRecord::ParseControlPointValueFromMessage(const Message& node,
                                                                               const String& fieldName) const
{
   const ControlPointValue v =
       AbstractDBObjectAttributeCallbackRecord::ParseControlPointValueFromMessage(node, fieldName);
   // The remainder keeps the shift below in the range 0 to 31, since shifting a uint32 by 32 or
   // more is undefined. Token 33 therefore selects bit 1, and the uint16 cast keeps a negative
   // token from producing a huge number.
   const uint32 network = static_cast<uint32>(static_cast<uint16>(GetAddress().GetToken(4))) % 32;
   ControlPointValue ret;
   // The field is a mask with one bit per network: 5 is true for networks 0 and 2 and false for 1.
   // A field of another kind, such as a string, counts as false.
   ret.SetValueBool((v.GetValueType() == VALUE_TYPE_INT32) &&
                    (((static_cast<uint32>(v.GetValueInt32()) >> network) & 1) != 0));
   return ret;
}

ControlPointValue AVBPresentationTimeCallbackRecord::GetDefaultValue() const
{
   ControlPointValue ret;
   // An int64, the same kind of value that the base parser makes of a B_INT64_TYPE field.
   ret.SetValueInt64(2000000);
   return ret;
}

// Token 0 names the kind of object, token 1 must be the name or the comment, and token 2 is the
// object's index. Anything else yields an empty path and thus no subscription.
String NameOrCommentCallbackRecord::GetSubscriptionPath() const
{
   const ControlPointAddress& a = GetAddress();
   if ((a.GetToken(0) == 0) || ((a.GetToken(1) != tok::Name) && (a.GetToken(1) != tok::Comment))) return String();
   // The object number as the address text writes it: index + 1, or 0 for the index written "0".
   const int32 index = a.GetToken(2);
   const int32 id = (index == ONE_BASED_ZERO_TOKEN) ? 0 : (index + 1);
   // Keeps the cast below from wrapping: index 32766 gives ID 32767, the last one accepted, while
   // 32767 would give 32768 and turn negative as an int16.
   if ((id < 0) || (id > INT16_MAX)) return String();
   return GetNodePathForTokenAndID(a.GetToken(0), static_cast<int16>(id));
}

String NameOrCommentCallbackRecord::GetFieldName() const
{
   // Name and comment of an object lie in the same node, so their records share a path and differ
   // only in this field.
   return HasToken(GetAddress(), tok::Comment) ? "o_cmt" : "o_name";
}

ControlPointValue NameOrCommentCallbackRecord::GetDefaultValue() const
{
   return MakeStringValue(String());
}

} // namespace qorvcommon
