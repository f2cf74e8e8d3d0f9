// Reads arbitrary bytes as a flat message and hands it to every database object class and to the object-table
// reader. An accepted archive must write back an archive that reads to the same object, and the same again.
#include <memory>

#include "FuzzSupport.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/db/CoreIOPoint.h"
#include "qorvcommon/db/CoreStub.h"
#include "qorvcommon/db/CoreTesseraLink.h"
#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"
#include "qorvcommon/db/CoreTriset.h"
#include "qorvcommon/db/DBObjectTable.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

template <class T>
void CheckClass(const Message& msg)
{
   T obj;
   const status_t r = obj.SetFromArchive(msg);
   if (r.IsError())
   {
      // Only a foreign type code is refused, and then nothing changed.
      FUZZ_CHECK(r == B_TYPE_MISMATCH);
      FUZZ_CHECK((msg.what != 0) && (!obj.AcceptsTypeCode(msg.what)));
      FUZZ_CHECK(obj.IsEqualTo(T()));
      return;
   }
   FUZZ_CHECK(obj.IsEqualTo(obj));

   Message first;
   FUZZ_CHECK(obj.SaveToArchive(first).IsOK());
   FUZZ_CHECK(first.what == obj.TypeCode());

   T again;
   FUZZ_CHECK(again.SetFromArchive(first).IsOK());
   FUZZ_CHECK(again.CalculateChecksum() == obj.CalculateChecksum()); // NaN members hash alike, unlike ==

   Message second;
   FUZZ_CHECK(again.SaveToArchive(second).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(second) == corvid_fuzz::FlattenChecked(first));
   // The round trip keeps everything the text shows, down to the zeros of either sign the archive leaves out.
   FUZZ_CHECK(again.ToString() == obj.ToString());
   FUZZ_CHECK(again.ToReportString() == obj.ToReportString());
   T third;
   FUZZ_CHECK(third.SetFromArchive(second).IsOK());
   FUZZ_CHECK(third.ToString() == again.ToString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   Message msg;
   if (msg.Unflatten(data, static_cast<uint32>(size)).IsError()) return 0;

   CheckClass<CoreAlias>(msg);
   CheckClass<CoreIOPoint>(msg);
   CheckClass<CoreStub>(msg);
   CheckClass<CoreTesseraNode>(msg);
   CheckClass<CoreTesseraLink>(msg);
   CheckClass<CoreTriset>(msg);
   CheckClass<CoreTrajectoryNode>(msg);

   Hashtable<int32, MessageRef> table;
   const status_t r = ParseDBObjectMessage(msg, table);
   FUZZ_CHECK(r.IsOK() || (r == B_DATA_NOT_FOUND));
   FUZZ_CHECK(table.GetNumItems() <= msg.GetNumValuesInName("drg_obj", B_MESSAGE_TYPE));
   for (auto it = table.GetIterator(); it.HasCurrent(); it++) FUZZ_CHECK(it.CurrentValue()() != nullptr);

   String desc;
   if (ParseDBObjectDescription(msg, desc).IsOK()) FUZZ_CHECK(msg.GetNumValuesInName("drg_desc", B_STRING_TYPE) > 0);
   return 0;
}
