// Another control point in another form: [ASCII, a...] shows the control point a... as display text and takes
// typed text for it; [Normalized, a...] shows it as a normalized float and takes a normalized float for it. The
// wrapped value goes through the normalizer of its value category; a set of the wrapper goes to the wrapped
// control point, never to the system under the wrapper's own address.
#ifndef QORVCOMMON_DERIVED_WRAPPERCALLBACKRECORDS_H
#define QORVCOMMON_DERIVED_WRAPPERCALLBACKRECORDS_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

/** What the text and normalized wrappers share. */
class WrapperCallbackRecord : public SyntheticCallbackRecord
{
public:
   WrapperCallbackRecord() = default;
   WrapperCallbackRecord& operator=(const WrapperCallbackRecord& rhs);

   /** Leaving the hub ends the subscription; then the wrapped address, value and normalizer are forgotten. */
   void ResetCallback() override;
   /** The wrapped value through the normalizer (a copy without one). */
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   const ControlPointAddress& GetWrappedAddress() const { return _wrappedAddress; }
   const IControlPointValueNormalizer* GetNormalizer() const { return _normalizer(); }

protected:
   /** Attaches, takes the wrapped address (the own address without its first token) and the normalizer that
    *  lookUp gives for its value category, and subscribes the wrapped address. */
   void SetupWrapper(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address,
                     ConstControlPointValueNormalizerRef (*lookUp)(corvid::int32 category));

   /** Sets the wrapped control point to the denormalized value when it has the kind accepted; false always. */
   bool ForwardSet(const ControlPointValue& value, ValueType accepted);

private:
   ControlPointAddress _wrappedAddress;
   ControlPointValue _wrappedValue;
   ConstControlPointValueNormalizerRef _normalizer;
};

/** [ASCII, a...]: a... as display text through its category's text normalizer. Pooled. */
class StringWrapperCallbackRecord : public WrapperCallbackRecord
{
public:
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** Typed text sets the wrapped control point to the parsed value; other kinds are dropped. */
   bool FilterSetValue(const ControlPointValue& value) override { return ForwardSet(value, VALUE_TYPE_STRING); }
};

/** [Normalized, a...]: a... as a normalized float through its category's normalizer. Pooled. */
class NormalizedWrapperCallbackRecord : public WrapperCallbackRecord
{
public:
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** A float sets the wrapped control point to its raw value; other kinds are dropped. */
   bool FilterSetValue(const ControlPointValue& value) override { return ForwardSet(value, VALUE_TYPE_FLOAT); }
};

} // namespace qorvcommon

#endif
