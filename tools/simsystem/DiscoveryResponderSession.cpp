/*
 * Unflattens each datagram into a message and sends whatever MakeDiscoveryReplies() builds for it
 * straight back to the sender. The what-code and the fields present decide which kind of question
 * it is, and the filtering is done there too, so a question meant for another system gives an
 * empty queue and not an error. DoInput() does the sending itself and leaves nothing for the
 * session's output calls. The answering switch, the configuration and the serial numbers are asked
 * of the SimSystem anew for each datagram that needs them.
 */
#include "simsystem/DiscoveryResponderSession.h"

#include "corvid/dataio/UDPSocketDataIO.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/util/SysLog.h"
#include "simsystem/DatagramInput.h"
#include "simsystem/SimSystem.h"

namespace simsystem
{

DataIORef DiscoveryResponderSession::CreateDataIO(const ConstSocketRef& socket)
{
   DataIORef ret(newnothrow UDPSocketDataIO(socket, false));
   if (ret() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ret;
}

// The name of unit i: the module name itself for a single unit, else numbered from 1.
static String GetUnitName(const SimSystemConfig& config, uint32 i, uint32 numUnits)
{
   // Three units of a module named Amp are Amp-1, Amp-2 and Amp-3. The name depends on the total,
   // so going from one unit to two changes the first from Amp to Amp-1.
   return (numUnits <= 1) ? config.moduleName : String("%1-%2").Arg(config.moduleName).Arg(i + 1);
}

// A pattern field of a module query: absent or matching.
static bool FieldMatches(const Message& query, const char* field, const String& ours)
{
   String pattern;
   // An empty pattern counts as absent and restricts nothing.
   if (query.FindString(field, pattern).IsError() || pattern.IsEmpty()) return true;
   return StringMatcher(pattern).Match(ours);
}

status_t MakeDiscoveryReplies(const SimSystemConfig& config, const Queue<uint32>& serials, const Message& query,
                              Queue<MessageRef>& retReplies)
{
   const int32 portKey = static_cast<int32>(config.portKey);
   status_t ret;

   if (query.what == REPDB_QUERY)
   {
      // One reply stands for the whole system, so the serial numbers play no part here. The name
      // and port key travel in a nested message.
      MessageRef reply = GetMessageFromPool(REPDB_REPLY), pin = GetMessageFromPool();
      if ((reply() == nullptr) || (pin() == nullptr)) return B_OUT_OF_MEMORY;
      if ((ret = pin()->AddString("sna", config.systemName)).IsError() ||
          (ret = pin()->AddInt32("por", portKey)).IsError() || (ret = reply()->AddMessage("pin", pin)).IsError())
         return ret;
      return retReplies.AddTail(reply);
   }
   if (query.what != DISCOVERY_PING) return B_NO_ERROR;

   int64 tag = 0;
   // The tag is looked for first, so a ping with both a tag and a dtype is taken as a by-name
   // query.
   if (query.FindInt64("tag", tag).IsOK())
   {
      // A by-name query: only the named system answers, echoing the tag.
      String name;
      // The name has to be equal here; patterns are for the module queries below.
      if (query.FindString("systemname", name).IsError() || (name != config.systemName)) return B_NO_ERROR;
      MessageRef reply = GetMessageFromPool(DISCOVERY_REPLY);
      if (reply() == nullptr) return B_OUT_OF_MEMORY;
      if ((ret = reply()->AddInt64("tag", tag)).IsError() ||
          ((!config.omitNameReplyPortKey) && (ret = reply()->AddInt32("portkey", portKey)).IsError()) ||
          (ret = reply()->AddString("systemname", config.systemName)).IsError())
         return ret;
      return retReplies.AddTail(reply);
   }

   int32 dtype = 0;
   // Only the presence of dtype counts, not its value. With it, every unit answers and no filter
   // is applied.
   const bool isDiscoveryPing = query.FindInt32("dtype", dtype).IsOK();
   if (!isDiscoveryPing)
   {
      // A module query: answered by the units that match its patterns and type.
      int32 wantedType = 0;
      if (!FieldMatches(query, "systemname", config.systemName)) return B_NO_ERROR;
      // Type 0, like a missing type, accepts any module.
      if (query.FindInt32("mltype", wantedType).IsOK() && (wantedType != 0) && (wantedType != config.moduleType))
         return B_NO_ERROR;
   }
   for (uint32 i = 0; i < serials.GetNumItems(); i++)
   {
      const String unitName = GetUnitName(config, i, serials.GetNumItems());
      if ((!isDiscoveryPing) && (!FieldMatches(query, "mlname", unitName))) continue;
      MessageRef reply = GetMessageFromPool(DISCOVERY_REPLY);
      if (reply() == nullptr) return B_OUT_OF_MEMORY;
      // numunits is the full count, even when the name pattern lets only some of the units answer.
      Message& r = *reply();
      if ((ret = r.AddInt32("sernum", static_cast<int32>(serials[i]))).IsError() ||
          (ret = r.AddString("systemname", config.systemName)).IsError() ||
          (ret = r.AddString("mlname", unitName)).IsError() ||
          (ret = r.AddInt32("mltype", config.moduleType)).IsError() ||
          (ret = r.AddInt32("portkey", portKey)).IsError() ||
          (ret = r.AddInt32("numunits", serials.GetNumItems())).IsError())
         return ret;
      if ((ret = retReplies.AddTail(reply)).IsError()) return ret;
   }
   return B_NO_ERROR;
}

int32 DiscoveryResponderSession::DoInput(AbstractGatewayMessageReceiver&, uint32 maxBytes)
{
   return ReadDatagrams(
       GetDataIO()(), _buffer, sizeof(_buffer), maxBytes,
       [this](PacketDataIO& io, uint32 numRead, const IPAddressAndPort& source)
       {
          // The datagram has already been read, so one that comes while answering is off is used
          // up and not answered late.
          if (!_system.IsAnsweringPings()) return;

          Message query;
          if (query.Unflatten(_buffer, numRead).IsError()) return; // not for us
          Queue<MessageRef> replies;
          // After a failure the replies appended before it are still in the queue and go out
          // below.
          if (MakeDiscoveryReplies(_system.GetConfig(), _system.GetSerialNumbers(), query, replies).IsError())
             LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  Could not build a discovery reply\n");
          for (uint32 i = 0; i < replies.GetNumItems(); i++)
          {
             const ByteBufferRef flat = replies[i]()->FlattenToByteBuffer();
             if (flat() == nullptr) continue;
             // A failed or short send loses this one reply; the others are still tried.
             if (io.WriteTo(flat()->GetBuffer(), flat()->GetNumBytes(), source) !=
                 static_cast<int32>(flat()->GetNumBytes()))
                LogTime(LOG_LEVEL_DEBUG, "SimSystem:  Could not send a discovery reply to [%s]\n",
                        source.ToString().Cstr());
          }
       });
}

} // namespace simsystem
