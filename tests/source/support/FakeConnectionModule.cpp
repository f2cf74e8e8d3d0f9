/*
 * Keeps the details of each mixer call before handing it to the recording base gateway, whose
 * status is returned unchanged. A test reads subscribed and sent for addresses and values, and the
 * calls list for names. The entry is stored first, so a call the base answers with an error leaves
 * one too.
 */
#include "source/support/FakeConnectionModule.h"

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

using namespace qorvcommon;

corvid::status_t AddressRecordingMixerGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                    IControlPointValueSubscriber* subscriber)
{
   subscribed.push_back({addresses.GetFirstAddress(), addresses.GetLastAddress(), addresses.GetSize()});
   return RecordingControlPointGateway::AddMixerSubscription(addresses, subscriber);
}

corvid::status_t AddressRecordingMixerGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                     const IControlPointValueSet& values,
                                                                     IControlPointValueSubscriber* subscriber,
                                                                     MixerFlags flags)
{
   // An entry is made for every call: when the set gives no iterator or no first value, the
   // default-constructed value is recorded. Of a set with several values only the first is kept,
   // beside the first address.
   ControlPointValue value;
   ControlPointValueSetIterator it;
   if (values.GetIterator(it).IsOK())
      if (const ControlPointValue* first = it.GetNextValue()) value = *first;
   sent.push_back({addresses.GetFirstAddress(), value, subscriber});
   return RecordingControlPointGateway::SetControlPointValues(addresses, values, subscriber, flags);
}

std::vector<ControlPointAddress> AddressRecordingMixerGateway::subscribedAddresses() const
{
   std::vector<ControlPointAddress> ret;
   for (const Subscribed& s : subscribed) ret.push_back(s.first);
   return ret;
}

// Matches whole names, so part of a recorded name counts nothing.
int AddressRecordingMixerGateway::countCalls(const std::string& name) const
{
   int n = 0;
   for (const Call& c : calls)
      if (c.name == name) ++n;
   return n;
}
