/*
 * Takes AVB location strings apart, joins them again, and classifies channels by module type and
 * location. The predicates first map the module type to a kind of test; most then reduce the
 * location to its channel's base name and trailing number and compare those. A matrix connection
 * is decided by combining the source and sink predicates. Apart from the "external:" form,
 * locations are plain pieces between dots, filled from the channel end.
 */
#include "qorvcommon/db/AVBLocation.h"

#include <cstring>

#include "corvid/util/StringTokenizer.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

const char EXTERNAL_PREFIX[] = "external:";
// sizeof counts the terminating zero, which must not take part in the prefix comparison.
constexpr uint32 EXTERNAL_PREFIX_LENGTH = sizeof(EXTERNAL_PREFIX) - 1;

bool HasExternalPrefix(const char* s)
{
   return strncmp(s, EXTERNAL_PREFIX, EXTERNAL_PREFIX_LENGTH) == 0;
}

/** Up to maxPieces pieces of the text split at every "." (empty pieces count). */
uint32 SplitAtDots(const char* text, String* pieces, uint32 maxPieces)
{
   StringTokenizer tok(text, ".", nullptr);
   uint32 n = 0;
   const char* t;
   while ((n < maxPieces) && ((t = tok.GetNextToken()) != nullptr)) pieces[n++] = t;
   return n;
}

// Assigns all three outputs, clearing those without a piece: "M.C" gives an empty entity, module
// "M" and channel "C".
void ParsePlainLocation(const char* location, String& entity, String& module, String& channel)
{
   String pieces[3];
   const uint32 n = SplitAtDots(location, pieces, 3);
   entity = (n >= 3) ? pieces[0] : String();
   module = (n >= 3) ? pieces[1] : ((n == 2) ? pieces[0] : String());
   channel = (n >= 1) ? pieces[n - 1] : String();
}

// A channel name taken apart: "Audio Output Stream 49" becomes base "Audio Output Stream" and
// number 49.
struct ChannelParts
{
   String base;
   uint32 number = 0;
};

ChannelParts GetChannelParts(const String& location)
{
   // These start out empty because the parser may write nothing; such a location then gives an
   // empty base and number 0.
   String entity, module, channel;
   ParseAVBLocationString(location, entity, module, channel);
   ChannelParts ret;
   ret.base = channel.WithoutNumericSuffix(&ret.number).Trim();
   return ret;
}

// Both first and last belong to the range.
bool IsStreamChannelInRange(const String& location, const char* streamName, uint32 first, uint32 last)
{
   const ChannelParts p = GetChannelParts(location);
   return (p.base == streamName) && (p.number >= first) && (p.number <= last);
}

enum class PredicateKind
{
   NEVER,       // the Reelbank-based modules without a matrix
   STREAM_TEST, // the modules whose channels are numbered inside the "Audio ... Stream" streams
   NAME_TEST,   // every other module
};

// 0x0018130B carries the same streams and matrix as 0x0018170B, so it takes the same stream test; 0x0000130B has
// no processing locations and so never answers yes, like the other types with 0x13 in byte 1.
PredicateKind GetPredicateKind(uint32 moduleType)
{
   // Must come before the byte test: 0x0018130B also has 0x13 in byte 1 and would otherwise come
   // out as NEVER.
   if ((moduleType == 0x0018170B) || (moduleType == 0x0018130B)) return PredicateKind::STREAM_TEST;
   if (((moduleType >> 8) & 0xFF) == 0x13) return PredicateKind::NEVER;
   return PredicateKind::NAME_TEST;
}

} // namespace

void ParseAVBLocationString(const String& location, String& entity, String& module, String& channel)
{
   const char* s = location.Cstr();
   if (!HasExternalPrefix(s))
   {
      ParsePlainLocation(s, entity, module, channel);
      return;
   }

   // The outermost entity wins over whatever the nested locations name; nested prefixes are walked in a loop.
   const char* afterPrefix = s + EXTERNAL_PREFIX_LENGTH;
   const char* dot = strchr(afterPrefix, '.');
   // The outputs keep the caller's values here, so a caller that reads them afterwards must
   // initialise them.
   if (dot == nullptr) return;
   const String outerEntity(afterPrefix, static_cast<uint32>(dot - afterPrefix));

   const char* rest = dot + 1;
   // For "external:E.external:F.M.C" the outer entity is "E"; one pass skips "external:F." and
   // leaves "M.C", which gives module "M" and channel "C".
   while (HasExternalPrefix(rest))
   {
      const char* innerDot = strchr(rest + EXTERNAL_PREFIX_LENGTH, '.');
      if (innerDot == nullptr)
      {
         // Module and channel keep the caller's values; just the outer entity is known.
         entity = outerEntity; // the nested location writes nothing
         return;
      }
      rest = innerDot + 1;
   }
   ParsePlainLocation(rest, entity, module, channel);
   // Has to follow the plain parse, which assigns the entity too: the rest "F.M.C" of
   // "external:E.F.M.C" sets it to "F" before "E" replaces it.
   entity = outerEntity;
}

void ParseAVBEntityLocationString(const String& location, String& entity, String& module)
{
   // The "external:" prefix gets no special treatment here and stays part of the first piece.
   String pieces[2];
   const uint32 n = SplitAtDots(location.Cstr(), pieces, 2);
   entity = (n >= 2) ? pieces[0] : String();
   module = (n >= 2) ? pieces[1] : ((n == 1) ? pieces[0] : String());
}

status_t ParseAVBChannelPath(const String& path, String& entity, String& module, String& channel)
{
   // The prefix itself contains no dot, so a path that passes this test has one after any leading
   // prefix, and the entity is certain to be written.
   if (path.IndexOf('.') < 0) return B_BAD_ARGUMENT;
   ParseAVBLocationString(path, entity, module, channel);
   return B_NO_ERROR;
}

String GetAVBLocationString(const String& entity, const String& module, const String& channel)
{
   // Leaving out empty parts means the result need not parse back to the same fields: entity "E"
   // with channel "C" gives "E.C", which reads as module "E" and channel "C".
   return entity.AppendWord(module, ".").AppendWord(channel, ".");
}

String GetAVBLocationString(const String& first, const String& second)
{
   return first.AppendWord(second, ".");
}

String GetAVBEffectiveModuleName(const String& entity, const String& module)
{
   return entity.AppendWord(module, ".");
}

bool HasChannelNamePrefix(const String& location, const char* name)
{
   // A null name is compared as the empty string.
   return GetChannelParts(location).base == (name ? name : "");
}

bool IsInputSplitSource(uint32 moduleType, const String& location)
{
   switch (GetPredicateKind(moduleType))
   {
   case PredicateKind::STREAM_TEST:
      // With eight channels to a stream, 49 to 64 are the seventh and eighth output streams.
      return IsStreamChannelInRange(location, "Audio Output Stream", 49, 64);
   case PredicateKind::NAME_TEST:
      return HasChannelNamePrefix(location, "Input Split");
   default:
      return false;
   }
}

bool IsMatrixInsertSink(uint32 moduleType, const String& location)
{
   switch (GetPredicateKind(moduleType))
   {
   case PredicateKind::STREAM_TEST:
      // Together with the range 1 to 16 in IsInputChannelSink this divides the 64 input channels
      // without overlap.
      return IsStreamChannelInRange(location, "Audio Input Stream", 17, 64);
   case PredicateKind::NAME_TEST:
      return HasChannelNamePrefix(location, "Matrix Input");
   default:
      return false;
   }
}

bool IsInputChannelSink(uint32 moduleType, const String& location)
{
   switch (GetPredicateKind(moduleType))
   {
   case PredicateKind::STREAM_TEST:
      return IsStreamChannelInRange(location, "Audio Input Stream", 1, 16);
   case PredicateKind::NAME_TEST:
      // The length is tested first so that index 6 exists.
      return (location.Length() == 7) && location.StartsWith("Input ") && (location[6] >= 'A') && (location[6] <= 'H');
   default:
      return false;
   }
}

bool IsMatrixConnection(uint32 sourceModuleType, const String& sourceLocation, uint32 sinkModuleType,
                        const String& sinkLocation)
{
   // Source and sink are judged by their own module types, so a stream-tested source such as
   // "Audio Output Stream 49" can pair with a name-tested sink such as "Matrix Input 1".
   return IsInputSplitSource(sourceModuleType, sourceLocation) &&
          (IsMatrixInsertSink(sinkModuleType, sinkLocation) || IsInputChannelSink(sinkModuleType, sinkLocation));
}

} // namespace qorvcommon
