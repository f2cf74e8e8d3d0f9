#include "qorvcommon/automation/AutomationTags.h"

#include "qorvcommon/util/PointerTags.h"

namespace qorvcommon
{

using corvid::String;

String MakeMarkedTag(const void* who, const String& tag)
{
   String ret = PointerToASCII(who);
   ret += ':';
   ret += tag;
   return ret;
}

bool SplitMarkedTag(const String& tag, const void*& retWho, String& retInner)
{
   // The mark is exactly one pointer text: a longer or shorter prefix is somebody else's tag.
   const corvid::int32 colon = tag.IndexOf(':');
   if (colon != 16) return false;
   retWho = ASCIIToPointer(tag);
   retInner = tag.Substring(static_cast<corvid::uint32>(colon) + 1);
   return true;
}

} // namespace qorvcommon
