#include "vst3/ComponentGuard.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "plugin/PluginProcessor.h"
#include "plugin/SavedStateReader.h"
#include "vst3/ChunkStream.h"
#include "vst3/StateChunkCheck.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

/** The host's chunk as its stream gives it, up to one byte more than any chunk taken, whether or not the stream tells
 *  its size (hosts' sizes are not all to be trusted). A read that fails or gives nothing ends it, keeping what it
 *  gave. */
std::vector<std::uint8_t> readChunk(IBStream& stream)
{
   std::vector<std::uint8_t> chunk(StateChunkCheck::maxChunkBytes + 1);
   std::size_t length = 0;
   while (length < chunk.size())
   {
      const auto asked = static_cast<int32>(chunk.size() - length);
      int32 got = 0;
      const tresult status = stream.read(chunk.data() + length, asked, &got);
      const bool gave = got > 0 && got <= asked;
      if (gave) length += static_cast<std::size_t>(got);
      if (status != kResultOk || !gave) break;
   }
   chunk.resize(length);
   return chunk;
}

} // namespace

ComponentGuard::~ComponentGuard()
{
   refusals.reset(); // what it left out is told while the instance's log is there
   framework->release();
}

tresult PLUGIN_API ComponentGuard::initialize(FUnknown* context)
{
   return framework->initialize(context);
}

tresult PLUGIN_API ComponentGuard::terminate()
{
   return framework->terminate();
}

tresult PLUGIN_API ComponentGuard::getControllerClassId(TUID classId)
{
   return framework->getControllerClassId(classId);
}

tresult PLUGIN_API ComponentGuard::setIoMode(IoMode mode)
{
   return framework->setIoMode(mode);
}

int32 PLUGIN_API ComponentGuard::getBusCount(MediaType type, BusDirection dir)
{
   return framework->getBusCount(type, dir);
}

tresult PLUGIN_API ComponentGuard::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
   return framework->getBusInfo(type, dir, index, bus);
}

tresult PLUGIN_API ComponentGuard::getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo)
{
   return framework->getRoutingInfo(inInfo, outInfo);
}

tresult PLUGIN_API ComponentGuard::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
   return framework->activateBus(type, dir, index, state);
}

tresult PLUGIN_API ComponentGuard::setActive(TBool state)
{
   return framework->setActive(state);
}

tresult PLUGIN_API ComponentGuard::setState(IBStream* state)
{
   if (state == nullptr) return framework->setState(state);
   // A restore is a use; the instance's log is there before a refusal is told.
   if (processor != nullptr) processor->startUsing();
   // As the framework does: a stream that cannot go back to its start holds no chunk for it.
   if (state->seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk) return kResultFalse;
   std::vector<std::uint8_t> chunk = readChunk(*state);
   const StateChunkCheck::Result check = StateChunkCheck::check(chunk.data(), chunk.size());
   if (!check.accepted)
   {
      SavedStateReader::reportRefusal(check.problem, check.at, chunk.size(), &*refusals);
      return kResultFalse;
   }
   auto* checked = new ChunkStream(std::move(chunk));
   const tresult restored = framework->setState(checked);
   checked->release();
   return restored;
}

tresult PLUGIN_API ComponentGuard::getState(IBStream* state)
{
   return framework->getState(state);
}
