/*
 * Builds typed values in one expression, moves lists of them in and out of message archives, and
 * hashes floats for checksums. Both list writers gather their values in a local ListValueSet and
 * add it to the archive only once it is complete. The reader takes such a list back out, and a
 * failed step hands its status to the caller.
 */
#include "qorvcommon/norm/NormalizerHelpers.h"

#include <cstring>

#include "qorvcommon/controlpoints/ListValueSet.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointValue MakeBoolValue(bool b)
{
   ControlPointValue v;
   v.SetValueBool(b);
   return v;
}

ControlPointValue MakeFloatValue(float32 f)
{
   ControlPointValue v;
   v.SetValueFloat(f);
   return v;
}

ControlPointValue MakeInt32Value(int32 i)
{
   ControlPointValue v;
   v.SetValueInt32(i);
   return v;
}

ControlPointValue MakeInt64Value(int64 i)
{
   ControlPointValue v;
   v.SetValueInt64(i);
   return v;
}

ControlPointValue MakeStringValue(const String& s)
{
   ControlPointValue v;
   v.SetValueString(s);
   return v;
}

status_t AddValueListToArchive(Message& archive, const char* fieldName,
                               std::initializer_list<const ControlPointValue*> values)
{
   ListValueSet list;
   status_t ret;
   // The pointers are dereferenced unchecked, so none may be null; a failed append returns before
   // the archive is touched.
   for (const ControlPointValue* v : values)
      if ((ret = list.GetValues().AddTail(*v)).IsError()) return ret;
   return archive.AddFlat(fieldName, list);
}

status_t AddValueListToArchive(Message& archive, const char* fieldName, const Queue<ControlPointValue>& values)
{
   ListValueSet list;
   status_t ret;
   if ((ret = list.GetValues().CopyFrom(values)).IsError()) return ret;
   return archive.AddFlat(fieldName, list);
}

status_t FindValueListInArchive(const Message& archive, const char* fieldName, uint32 index,
                                Queue<ControlPointValue>& retValues)
{
   retValues.Clear();
   ListValueSet list;
   const status_t ret = archive.FindFlat(fieldName, index, list);
   if (ret.IsError()) return ret;
   retValues.SwapContents(list.GetValues());
   return B_NO_ERROR;
}

uint32 HashFloatBytes(float32 f)
{
   // -0.0f compares equal to 0.0f but differs in its sign bit, so without this step equal values
   // would give different checksums.
   if (f == 0.0f) f = 0.0f; // -0.0 too
   uint8 bytes[sizeof(f)];
   memcpy(bytes, &f, sizeof(f));
   return CalculateHashCode(bytes, sizeof(bytes), 0);
}

} // namespace qorvcommon
