// A recording control-point gateway that stands in for the hub behind a network gateway: besides the calls, it
// keeps what each update, request result and event message carried, since the sets passed to it do not outlive
// the call.
#ifndef TESTS_SUPPORT_RECORDINGREVERSEPROXY_H
#define TESTS_SUPPORT_RECORDINGREVERSEPROXY_H

#include <cstdio>

#include "support/RecordingControlPointGateway.h"

namespace qorvcommon_test
{

class RecordingReverseProxy : public RecordingControlPointGateway
{
public:
   struct Result
   {
      std::string tag;
      std::string pairs;
   };

   std::vector<std::string> updates;             // one "address=value;..." text per ControlPointsUpdated
   std::vector<Result> results;                  // one per ControlPointValuesRequestReturned
   std::vector<std::vector<std::string>> events; // the "evn" strings of each EventsOccurred message

   /** "address=value;..." in step, the address in its text form and the value as its float. */
   static std::string Pairs(const IControlPointAddressSet& a, const IControlPointValueSet& v)
   {
      std::string ret;
      ControlPointAddressSetIterator ai;
      ControlPointValueSetIterator vi;
      if ((a.GetIterator(ai).IsError()) || (v.GetIterator(vi).IsError())) return "(unwalkable)";
      while (true)
      {
         const ControlPointAddress* addr = ai.GetNextAddress();
         const ControlPointValue* val = addr ? vi.GetNextValue() : nullptr;
         if (val == nullptr) break;
         char buf[32];
         snprintf(buf, sizeof(buf), "=%g;", static_cast<double>(val->GetValueFloat()));
         ret += std::string(addr->ToString().Cstr()) + buf;
      }
      return ret;
   }

   void ControlPointsUpdated(const IControlPointAddressSet& a, const IControlPointValueSet& v) override
   {
      updates.push_back(Pairs(a, v));
      RecordingControlPointGateway::ControlPointsUpdated(a, v);
   }

   void ControlPointValuesRequestReturned(const String& tag, const Ref<IControlPointAddressSet>& a,
                                          const Ref<IControlPointValueSet>& v) override
   {
      results.push_back({tag.Cstr(), ((a()) && (v())) ? Pairs(*a(), *v()) : std::string("(null)")});
      RecordingControlPointGateway::ControlPointValuesRequestReturned(tag, a, v);
   }

   void EventsOccurred(const MessageRef& msg) override
   {
      std::vector<std::string> names;
      const char* name;
      for (uint32 i = 0; (msg()) && (msg()->FindString("evn", i, name).IsOK()); i++) names.push_back(name);
      events.push_back(names);
      RecordingControlPointGateway::EventsOccurred(msg);
   }
};

} // namespace qorvcommon_test

#endif
