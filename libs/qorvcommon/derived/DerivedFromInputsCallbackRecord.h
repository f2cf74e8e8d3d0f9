// The base of records whose value is a function of the latest values of a fixed number of other control points,
// their inputs: each input's address can be re-pointed at run time, every input with an address is subscribed on
// the hub, and the value is computed only once every subscribed input has delivered since it was last pointed.
// The chord type (a BitChord<N, Tag>) gives the number of inputs; bit i stands for input i.
#ifndef QORVCOMMON_DERIVED_DERIVEDFROMINPUTSCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_DERIVEDFROMINPUTSCALLBACKRECORD_H

#include "corvid/util/BitChord.h"
#include "qorvcommon/derived/SyntheticCallbackRecord.h"
#include "qorvcommon/sets/SingleAddressSet.h"

namespace qorvcommon
{

template <class InputChord>
class DerivedFromInputsCallbackRecord : public SyntheticCallbackRecord
{
public:
   static constexpr corvid::uint32 NUM_INPUTS = InputChord::NUM_BITS;

   DerivedFromInputsCallbackRecord() = default;

   /** Copies the record's data (never the hub attachment), the inputs' addresses and values and both chords. */
   DerivedFromInputsCallbackRecord& operator=(const DerivedFromInputsCallbackRecord& rhs)
   {
      if (this != &rhs)
      {
         SyntheticCallbackRecord::operator=(rhs);
         for (corvid::uint32 i = 0; i < NUM_INPUTS; i++)
         {
            _inputAddresses[i] = rhs._inputAddresses[i];
            _inputValues[i] = rhs._inputValues[i];
         }
         _receivedInputs = rhs._receivedInputs;
         _subscribedInputs = rhs._subscribedInputs;
      }
      return *this;
   }

   /** A set of the record's own address goes nowhere and changes nothing. */
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }

   /** Leaving the hub ends every input subscription; then every input is cleared. */
   void ResetCallback() override
   {
      SyntheticCallbackRecord::ResetCallback();
      for (corvid::uint32 i = 0; i < NUM_INPUTS; i++)
      {
         _inputAddresses[i] = ControlPointAddress();
         _inputValues[i] = ControlPointValue();
      }
      _receivedInputs.ClearAllBits();
      _subscribedInputs.ClearAllBits();
   }

   /** True once every subscribed input has delivered since it was last pointed. */
   bool IsSynthesisEnabled() const override
   {
      for (corvid::uint32 i = 0; i < NUM_INPUTS; i++)
         if ((_subscribedInputs.IsBitSet(i)) && (!_receivedInputs.IsBitSet(i))) return false;
      return true;
   }

   /** Stores a delivered value in every input pointed at the address and schedules a recalculation. */
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
   {
      for (corvid::uint32 i = 0; i < NUM_INPUTS; i++)
      {
         if (!(_inputAddresses[i] == address)) continue;
         _inputValues[i] = value;
         _receivedInputs.SetBit(i);
         FunctionInputControlPointValueChanged(i, value);
         if (IsSynthesisEnabled()) ScheduleUpdateSyntheticValue();
      }
   }

   /** Called after input index stored a new value, before the synthesis test. */
   virtual void FunctionInputControlPointValueChanged(corvid::uint32 index, const ControlPointValue& value)
   {
      (void)index;
      (void)value;
   }

   /** Points input index at the address (the null address removes the input); the same address changes
    *  nothing. The hub may deliver the address's value before this returns. */
   void ChangeFunctionInputAddress(corvid::uint32 index, const ControlPointAddress& newAddress)
   {
      if (index >= NUM_INPUTS) _receivedInputs.ClearBit(index); // a caller's mistake: the chord stops the process
      if ((&newAddress == &_inputAddresses[index]) || (newAddress == _inputAddresses[index])) return;
      const ControlPointAddress address = newAddress; // the caller's may change while the hub calls back
      IControlPointValueUpdateGateway* gateway = GetGateway();
      gateway->BeginGatewayOperationBatch(nullptr);
      if (_inputAddresses[index].GetToken(0) != 0)
      {
         (void)gateway->RemoveMixerSubscription(SingleAddressSet(_inputAddresses[index]), this);
         _subscribedInputs.ClearBit(index);
      }
      _inputAddresses[index] = address;
      _inputValues[index] = ControlPointValue();
      _receivedInputs.ClearBit(index);
      if (address.GetToken(0) != 0)
      {
         (void)gateway->AddMixerSubscription(SingleAddressSet(address), this);
         _subscribedInputs.SetBit(index);
      }
      gateway->EndGatewayOperationBatch(nullptr);
   }

   const ControlPointAddress& GetInputAddress(corvid::uint32 index) const { return _inputAddresses[index]; }
   const ControlPointValue& GetInputValue(corvid::uint32 index) const { return _inputValues[index]; }
   const InputChord& GetReceivedInputs() const { return _receivedInputs; }
   const InputChord& GetSubscribedInputs() const { return _subscribedInputs; }

private:
   ControlPointAddress _inputAddresses[NUM_INPUTS];
   ControlPointValue _inputValues[NUM_INPUTS];
   InputChord _receivedInputs;
   InputChord _subscribedInputs;
};

} // namespace qorvcommon

#endif
