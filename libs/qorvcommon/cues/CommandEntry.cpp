// A command entry's copy, equality, checksum and the texts of its command data.
#include "qorvcommon/cues/CommandEntry.h"

#include <cstring>

#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/HexDump.h"
#include "qorvcommon/osc/OSCMessageDump.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Hashes Length() characters, so the closing NUL is not part of the result; the seed is fixed at 0
// so that equal texts give equal hashes.
uint32 HashOf(const String& s)
{
   return CalculateHashCode(s.Cstr(), s.Length(), 0);
}

// Compares by content. Entries copied with SetFrom share one buffer, which the pointer test
// settles at once. A null reference and a buffer of zero bytes count as different.
bool SameCommandData(const ConstByteBufferRef& a, const ConstByteBufferRef& b)
{
   if (a() == b()) return true;
   if ((a() == nullptr) || (b() == nullptr)) return false;
   // The sizes must match before memcmp runs, or it would read beyond the shorter buffer; with
   // zero bytes it is skipped, so the buffer pointers are not used.
   return (a()->GetNumBytes() == b()->GetNumBytes()) &&
          ((a()->GetNumBytes() == 0) || (memcmp(a()->GetBuffer(), b()->GetBuffer(), a()->GetNumBytes()) == 0));
}

// Addresses of OSC messages that are track-from-top breakpoints.
const char* const BREAKPOINT_ADDRESSES[] = {"/dcasld/setvalues", "/dcasld/changepage", "/dcasld/adjustpath",
                                            "/dcasld/controldecksbykey"};
} // namespace

// The fields are listed by hand here, in operator==, in CalculateChecksum and in the two archive
// methods, so a new field has to be considered in each of them.
void CommandEntry::SetFrom(const CommandEntry& other)
{
   if (&other == this) return;
   _enabled = other._enabled;
   _typeText = other._typeText;
   _commandText = other._commandText;
   _comment = other._comment;
   _icon = other._icon;
   _warningText = other._warningText;
   _waitTime = other._waitTime;
   _waitTimeSubOffset = other._waitTimeSubOffset;
   _guiMessage = other._guiMessage;
   _commandData = other._commandData;
   _tttMode = other._tttMode;
   _tttKey = other._tttKey;
   _tttUser = other._tttUser;
   _references = other._references;
}

// CalculateChecksum does count the references, so two entries that are equal here can still have
// different checksums.
bool CommandEntry::operator==(const CommandEntry& rhs) const
{
   return (_enabled == rhs._enabled) && (_typeText == rhs._typeText) && (_commandText == rhs._commandText) &&
          (_comment == rhs._comment) && (_icon == rhs._icon) && (_warningText == rhs._warningText) &&
          (_waitTime == rhs._waitTime) && (_waitTimeSubOffset == rhs._waitTimeSubOffset) &&
          (_tttMode == rhs._tttMode) && (_tttKey == rhs._tttKey) && (_tttUser == rhs._tttUser) &&
          (SameCommandData(_commandData, rhs._commandData)) && (_guiMessage == rhs._guiMessage);
}

// A plain sum that wraps modulo 2^32. Equal sums do not prove equal entries, because exchanging
// the type and command texts, for instance, leaves the result unchanged.
uint32 CommandEntry::CalculateChecksum() const
{
   uint32 sum = HashOf(_typeText);
   sum += _enabled ? 1 : 0;
   sum += HashOf(_commandText);
   sum += HashOf(_comment);
   sum += static_cast<uint32>(_icon);
   sum += HashOf(_warningText);
   sum += _waitTime;
   sum += _waitTimeSubOffset;
   sum += _guiMessage.CalculateChecksum(false);
   if (_commandData() != nullptr)
      sum += CalculateHashCode(_commandData()->GetBuffer(), _commandData()->GetNumBytes(), 0);
   sum += static_cast<uint32>(_tttMode);
   sum += HashOf(_tttKey);
   sum += _tttUser ? 1 : 0;
   for (auto it = _references.GetIterator(); it.HasCurrent(); it++)
   {
      sum += HashOf(it.CurrentKey());
      for (int32 id : it.CurrentValue()) sum += static_cast<uint32>(id);
   }
   return sum;
}

String CommandEntry::GetCommandDataAsOSCString() const
{
   const ByteBuffer* data = _commandData();
   return (data != nullptr) ? GetHumanReadableTextForOSCMessage(data->GetBuffer(), data->GetNumBytes(), 0) : String();
}

String CommandEntry::GetCommandDataAsHexString() const
{
   const ByteBuffer* data = _commandData();
   return (data != nullptr) ? HexBytesToString(data->GetBuffer(), data->GetNumBytes()) : String();
}

String CommandEntry::GetCommandDataAsAnnotatedHexString() const
{
   const ByteBuffer* data = _commandData();
   return (data != nullptr) ? HexBytesToAnnotatedString(data->GetBuffer(), data->GetNumBytes(), nullptr, 16) : String();
}

bool CommandEntry::IsTrackFromTopBreakpointCommand() const
{
   // Decided by the type text alone, so such an entry counts even without command data.
   if (_typeText == "External_Control") return true;
   const ByteBuffer* data = _commandData();
   if ((data == nullptr) || (data->GetNumBytes() == 0)) return false;
   for (const char* address : BREAKPOINT_ADDRESSES)
   {
      // Comparing the NUL as well demands the whole address: "/dcasld/setvalues" has 17
      // characters, so n is 18, and data starting "/dcasld/setvalues2" fails on the 18th byte. The
      // size test keeps memcmp inside short data.
      const uint32 n = static_cast<uint32>(strlen(address)) + 1; // with its NUL
      if ((data->GetNumBytes() >= n) && (memcmp(data->GetBuffer(), address, n) == 0)) return true;
   }
   return false;
}

} // namespace qorvcommon
