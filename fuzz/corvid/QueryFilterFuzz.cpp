// Reads arbitrary bytes as an archived query filter and a message to test it on:
// [uint32 little-endian archive length][archive's flat form][message's flat form]. A filter that loads must
// match without harm, save to an archive that loads to a filter saving the same archive, and that filter must
// give the same answer.
#include "FuzzSupport.h"
#include "corvid/regex/QueryFilterFactory.h"

using namespace corvid;

namespace
{

/** A node with a fixed number of children, for the child-count filter. */
class FixedNode : public DataNode
{
public:
   explicit FixedNode(uint32 n) : _n(n) {}
   uint32 GetNumChildren() const override { return _n; }

private:
   uint32 _n;
};

bool Test(const QueryFilter& filter, const Message& target, const DataNode* node)
{
   ConstRef<Message> ref(GetMessageFromPool(target));
   if (ref() == nullptr) return false;
   return filter.Matches(ref, node);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const uint8 *flatArchive, *flatTarget;
   uint32 archiveSize, targetSize;
   if (!corvid_fuzz::SplitLengthPrefixed(data, size, flatArchive, archiveSize, flatTarget, targetSize)) return 0;

   Message archive;
   if (archive.Unflatten(flatArchive, archiveSize).IsError()) return 0;
   Message target;
   (void)target.Unflatten(flatTarget, targetSize);

   const ConstRef<QueryFilterFactory> factory = GetGlobalQueryFilterFactory();
   const ConstRef<QueryFilter> filter = factory()->CreateQueryFilter(archive);
   if (filter() == nullptr) return 0;

   const FixedNode node(target.GetNumNames());
   const bool withNode = Test(*filter(), target, &node);
   const bool withoutNode = Test(*filter(), target, nullptr);

   Message saved;
   FUZZ_CHECK(filter()->SaveToArchive(saved).IsOK());
   const ConstRef<QueryFilter> reloaded = factory()->CreateQueryFilter(saved);
   FUZZ_CHECK(reloaded() != nullptr);
   Message savedAgain;
   FUZZ_CHECK(reloaded()->SaveToArchive(savedAgain).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(savedAgain) == corvid_fuzz::FlattenChecked(saved));
   FUZZ_CHECK(Test(*reloaded(), target, &node) == withNode);
   FUZZ_CHECK(Test(*reloaded(), target, nullptr) == withoutNode);
   return 0;
}
