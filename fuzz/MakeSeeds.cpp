// Writes the seed corpora of the fuzz harnesses, made with the library's own writers, into fuzz/corpus/.
// Run from the fuzz build: fuzz_seeds <repository>/fuzz/corpus
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "FuzzSupport.h"
#include "corvid/dataio/ByteBufferDataIO.h"
#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/regex/MessageQueryFilter.h"
#include "corvid/regex/MultiQueryFilter.h"
#include "corvid/regex/NumericQueryFilter.h"
#include "corvid/regex/QueryFilterFactory.h"
#include "corvid/regex/StringQueryFilter.h"
#include "corvid/system/ArgumentParsing.h"
#include "corvid/util/HumanReadableTime.h"
#include "corvid/util/IPAddress.h"
#include "corvid/zlib/ZLibCodec.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "corvid/zlib/ZLibUtilityFunctions.h"
#include "qorvcommon/DerivedRecordInputs.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/core/CoreGeometry.h"
#include "qorvcommon/cues/CommandSubcueData.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/MixerParameterSubcueData.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/db/CoreIOPoint.h"
#include "qorvcommon/db/CoreStub.h"
#include "qorvcommon/db/CoreTesseraLink.h"
#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"
#include "qorvcommon/db/CoreTriset.h"
#include "qorvcommon/db/DBObjectTable.h"
#include "qorvcommon/glue/ServiceDiscoveryDataIO.h"
#include "qorvcommon/mcast/MeterGeometry.h"
#include "qorvcommon/norm/ComparisonControlPointValueNormalizer.h"
#include "qorvcommon/norm/ConstantControlPointValueNormalizer.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/CoreNormalizers.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/norm/DisplayNormalizerSupport.h"
#include "qorvcommon/norm/EqualityControlPointValueNormalizer.h"
#include "qorvcommon/norm/InverseControlPointValueNormalizer.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/MapControlPointValueNormalizer.h"
#include "qorvcommon/norm/MultiStageControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/PointControlPointValueNormalizer.h"
#include "qorvcommon/norm/StringControlPointValueNormalizer.h"
#include "qorvcommon/osc/OSCPacketWriter.h"
#include "qorvcommon/osc/OSCTimeTag.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/FilterValueSet.h"
#include "qorvcommon/sets/IndexRangeSet.h"
#include "qorvcommon/sets/IndexedBlockAddressSetAndMappingInfo.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/NegateValueSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"
#include "qorvcommon/settings/SettingsFiles.h"
#include "support/DeflatedBomb.h"
#include <cstring>
#include <zlib.h>

using namespace corvid;

namespace
{

// Set once by main from the command line before the first seed function runs, and read only by
// Write when it builds a path. A seed function called before that assignment would find it empty
// and build paths such as "/corvid_MessageUnflattenFuzz", in the root of the file system.
std::string _root;

// The single point where seeds reach the disk: the other writers in this program only lay out
// bytes and end here. A harness's folder is made on first use. A second seed with the same harness
// and name replaces the first without notice, because the file is opened for truncating, so names
// must be unique within one harness. A failure ends the whole run with status 1, which keeps a
// partial corpus from passing for a complete one.
void Write(const char* harness, const char* seedName, const void* bytes, size_t size)
{
   // The result of mkdir is dropped because an existing folder is also reported as an error, which
   // is the normal case from the second seed of a harness on. A folder that really could not be
   // made shows up right after, when fopen fails.
   const std::string dir = _root + "/" + harness;
   (void)mkdir(dir.c_str(), 0755);
   const std::string path = dir + "/" + seedName;
   FILE* f = fopen(path.c_str(), "wb");
   // With an element size of 1, fwrite returns the number of bytes written, so comparing it with
   // size catches a short write. The null test must come first, since fwrite needs an open file.
   // An empty seed passes, as 0 equals 0.
   if ((f == nullptr) || (fwrite(bytes, 1, size, f) != size))
   {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      exit(1);
   }
   fclose(f);
}

// Stores Length() bytes, so no terminating zero is added to the text. Seeds whose literals contain
// zero bytes do not come through here but go to Write with sizeof(literal) - 1, as the hub reply
// seeds do.
void WriteText(const char* harness, const char* seedName, const String& text)
{
   Write(harness, seedName, text.Cstr(), text.Length());
}

// Turns the message into its flat form with the fuzz support's FlattenChecked and stores exactly
// those bytes, with no mode byte or length in front. Harnesses that expect such a prefix get their
// seeds from helpers that add it, such as Prefixed or WriteSimRequest.
void WriteMessage(const char* harness, const char* seedName, const Message& msg)
{
   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(msg);
   Write(harness, seedName, flat.data(), flat.size());
}

/** The test programs' deflated bomb (tests/support/DeflatedBomb.h): a valid message once inflated, so only a limit on
 *  the inflated size keeps it out. */
MessageRef DeflatedBomb(const Message& content, uint32 inflatedSize)
{
   MessageRef bomb = test_support::MakeDeflatedBomb(content, inflatedSize);
   // Callers use the result without a test of their own, as in *DeflatedBomb(archive,
   // CUE_BOMB_SIZE)(), so a null reference has to end the run here rather than be handed back.
   if (bomb() == nullptr)
   {
      fprintf(stderr, "cannot make a deflated bomb of %u bytes\n", inflatedSize);
      exit(1);
   }
   return bomb;
}

/** What a deck or subcue bomb inflates to: twice the archives' inflate limit. */
constexpr uint32 CUE_BOMB_SIZE = 2 * qorvcommon::MAX_INFLATED_CUE_ARCHIVE_SIZE;

/** One field of every flattenable kind, each once as a single value and once as several. */
MessageRef AllKinds()
{
   // The pass n = 1 puts one value under names ending in "1", the pass n = 2 puts two under names
   // ending in "n": "i321" holds 70000, while "i32n" holds 70000 and 70001. Other seeds rely on
   // these names and values. The filter seeds look for 70000 in "i321", "hello" in "s1" and x = 0
   // inside "m1", so a change here can turn their matches into misses.
   MessageRef m = GetMessageFromPool(MakeTypeCode("alln"));
   for (int n = 1; n <= 2; n++)
   {
      const String suffix = (n == 1) ? "1" : "n";
      for (int i = 0; i < n; i++)
      {
         (void)m()->AddBool("b" + suffix, (i == 0));
         (void)m()->AddInt8("i8" + suffix, static_cast<int8>(-5 - i));
         (void)m()->AddInt16("i16" + suffix, static_cast<int16>(-300 + i));
         (void)m()->AddInt32("i32" + suffix, 70000 + i);
         (void)m()->AddInt64("i64" + suffix, -(1LL << 40) + i);
         (void)m()->AddFloat("f" + suffix, 1.5f + static_cast<float>(i));
         (void)m()->AddDouble("d" + suffix, -2.25 + i);
         (void)m()->AddPoint("p" + suffix, Point(1.0f + static_cast<float>(i), 2.0f));
         (void)m()->AddRect("r" + suffix, Rect(0.0f, 1.0f, 2.0f + static_cast<float>(i), 3.0f));
         (void)m()->AddString("s" + suffix, (i == 0) ? "hello" : "");
         // The last byte follows i, so the two values of the repeated field differ: 1 2 3 0 and 1
         // 2 3 1.
         const uint8 raw[] = {1, 2, 3, static_cast<uint8>(i)};
         (void)m()->AddData("raw" + suffix, B_RAW_TYPE, raw, sizeof(raw));
         // The child carries x = i, so the single child in "m1" has x = 0 and the two in "mn" have
         // 0 and 1. The nested OR filter seed depends on the first of these being below 5.
         MessageRef child = GetMessageFromPool(MakeTypeCode("chld"));
         (void)child()->AddInt32("x", i);
         (void)m()->AddMessage("m" + suffix, child);
      }
   }
   return m;
}

// Covers the message format from the smallest form upward: no fields at all, one integer, each
// field kind of AllKinds, and messages within messages. The seeds are the plain flat form, so the
// harness can hand the whole input to the parser.
void MessageSeeds()
{
   const char* h = "corvid_MessageUnflattenFuzz";
   WriteMessage(h, "empty", Message());

   Message small(MakeTypeCode("qnt4"));
   (void)small.AddInt32("a", 1);
   WriteMessage(h, "one-int", small);

   // The reference returned by AllKinds lives until the end of this full expression, so the
   // message it holds stays valid while WriteMessage flattens it.
   WriteMessage(h, "all-kinds", *AllKinds()());

   // Starts with an empty message of type 1, which each of the five passes wraps in a new one of
   // type 2 to 6. The result is six messages deep, with type 6 outermost and the empty one at the
   // bottom.
   MessageRef deep = GetMessageFromPool(1);
   for (int level = 0; level < 5; level++)
   {
      MessageRef outer = GetMessageFromPool(static_cast<uint32>(level + 2));
      (void)outer()->AddMessage("in", deep);
      (void)outer()->AddString("level", "x");
      // The wrapper becomes the thing to wrap in the next pass. The inner message stays reachable
      // through the field "in" after deep lets go of it.
      deep = outer;
   }
   WriteMessage(h, "nested", *deep());
}

/** A length-prefixed message's flat form, followed by tail: the layout of the two-part seeds. */
std::vector<uint8> Prefixed(const Message& first, const std::vector<uint8>& tail)
{
   // The length counts the first message's flat bytes and not itself, and the tail has no length
   // of its own: it runs to the end of the seed. A first message of 40 bytes with a tail of 10
   // gives 4 + 40 + 10 = 54 bytes, beginning 28 00 00 00 in hexadecimal. The template seeds and
   // the filter seeds share this layout.
   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(first);
   std::vector<uint8> seed(sizeof(uint32));
   StoreLittleEndian<uint32>(seed.data(), static_cast<uint32>(flat.size()));
   seed.insert(seed.end(), flat.begin(), flat.end());
   seed.insert(seed.end(), tail.begin(), tail.end());
   return seed;
}

/** A template seed: the template's flat length and form, then the message written against it. */
void WriteTemplated(const char* seedName, const Message& msg)
{
   // The template is derived from the very message that is then written against it, so the two
   // fit. The same template must be passed to TemplatedFlattenedSize and TemplatedFlatten: the
   // buffer gets the size the first call reports, and the second call is given no limit to stop
   // at.
   const MessageRef tmpl = msg.CreateMessageTemplate();
   std::vector<uint8> payload(msg.TemplatedFlattenedSize(*tmpl()));
   msg.TemplatedFlatten(*tmpl(), payload.data());
   const std::vector<uint8> seed = Prefixed(*tmpl(), payload);
   Write("corvid_MessageTemplateFuzz", seedName, seed.data(), seed.size());
}

// Uses the template form twice: a message with one integer and one string, and the message with
// all field kinds in single and repeated form. Both are parsed against a template of their own, so
// the harness starts from inputs that decode completely.
void TemplateSeeds()
{
   Message small(MakeTypeCode("qnt4"));
   (void)small.AddInt32("a", 1);
   (void)small.AddString("name", "x");
   WriteTemplated("small", small);
   WriteTemplated("all-kinds", *AllKinds()());
}

// Stores a filter together with the message it is to be applied to: the length-prefixed archive of
// the filter, then the flat target up to the end. A filter that refuses to be archived ends the
// run, since its seed would otherwise hold an archive that is partly filled.
void WriteFilter(const char* seedName, const QueryFilter& filter, const Message& target)
{
   Message archive;
   if (filter.SaveToArchive(archive).IsError())
   {
      fprintf(stderr, "cannot archive filter %s\n", seedName);
      exit(1);
   }
   const std::vector<uint8> seed = Prefixed(archive, corvid_fuzz::FlattenChecked(target));
   Write("corvid_QueryFilterFuzz", seedName, seed.data(), seed.size());
}

void QueryFilterSeeds()
{
   // One target serves all filter seeds. Its field names and values are those of AllKinds, which
   // the filled filters below are written to meet.
   const MessageRef target = AllKinds();
   // Every kind in its empty state.
   const ConstRef<QueryFilterFactory> factory = GetGlobalQueryFilterFactory();
   // Walks the half-open range of filter type codes and asks the factory for each, so a kind
   // registered within that range gets a seed without a change here. Codes for which the factory
   // makes nothing are passed over.
   for (uint32 code = QUERY_FILTER_TYPE_WHATCODE; code < QUERY_FILTER_TYPE_AFTER_LAST; code++)
   {
      const ConstRef<QueryFilter> f = factory()->CreateQueryFilter(code);
      if (f() == nullptr) continue;
      char name[32];
      // The low byte of the type code, printed as a character, tells the files apart. Consecutive
      // codes differ in that byte, so neighbouring kinds do not overwrite each other's seeds.
      snprintf(name, sizeof(name), "empty-%c", static_cast<char>(code & 0xFF));
      WriteFilter(name, *f(), *target());
   }
   // A few filled ones that look at the target's fields.
   WriteFilter("int32-equal", Int32QueryFilter("i321", Int32QueryFilter::OP_EQUAL_TO, 70000), *target());
   // The pattern h*o fits the value "hello" that AllKinds stores in "s1", so this seed starts the
   // fuzzer on a wildcard comparison that succeeds.
   WriteFilter("string-wildcard", StringQueryFilter("s1", StringQueryFilter::OP_SIMPLE_WILDCARD_MATCH, "h*o"),
               *target());
   // Two alternatives for the message inside "m1". That child has the single field x with value 0,
   // so "x less than 5" holds there, while "s1" exists in the outer message and not in the child.
   // One alternative thus meets a present field and the other an absent one.
   Ref<OrQueryFilter> any(new OrQueryFilter());
   (void)any()->GetChildren().AddTail(
       ConstRef<QueryFilter>(new Int32QueryFilter("x", Int32QueryFilter::OP_LESS_THAN, 5)));
   (void)any()->GetChildren().AddTail(
       ConstRef<QueryFilter>(new StringQueryFilter("s1", StringQueryFilter::OP_CONTAINS, "ell")));
   WriteFilter("or-nested", MessageQueryFilter("m1", ConstRef<QueryFilter>(any)), *target());
}

// Typed addresses of both families, with and without a port or a scope, plus an IPv4 address
// written in mapped IPv6 form. The last seed is binary instead of text, for the unflattening side
// of the same type.
void AddressSeeds()
{
   const char* h = "corvid_IPAddressFuzz";
   WriteText(h, "v4", "192.168.1.20");
   WriteText(h, "v4-port", "10.0.0.1:9999");
   WriteText(h, "v6-scope", "fe80::1:2@3");
   WriteText(h, "v6-port", "[ff12::5]:2960");
   WriteText(h, "mapped", "::ffff:1.2.3.4");
   const IPAddressAndPort ap(IPAddress(0x0A000001, 0, 4), 80);
   uint8 flat[22];
   ap.Flatten(flat);
   Write(h, "flat", flat, sizeof(flat));
}

// The first byte of these seeds tells the harness what follows: 0 for one independent block, 1 for
// a stream of blocks, 2 for the compressed block of a message. The first two are made with a codec
// directly, the third is taken out of a deflated message.
void ZLibSeeds()
{
   const char* h = "corvid_ZLibInflateFuzz";
   const char text[] = "a text that says a text that says a text again and again and again";
   for (int mode = 0; mode < 2; mode++)
   {
      // A new codec for each mode, so that the stream seed starts from an empty compression
      // history and does not refer back to the block made for mode 0.
      ZLibCodec codec;
      std::vector<uint8> seed(1, static_cast<uint8>(mode));
      for (int block = 0; block < 1 + mode; block++) // the stream seed holds a dependent second block
      {
         ByteBuffer out;
         // The third argument is true for the first block, which can be inflated alone, and false
         // for the second, which refers to what the first contained. Swapping the order of the
         // blocks in the seed would make the second unreadable. Since sizeof(text) is used, the
         // inflated bytes include the closing zero of the literal.
         if (codec.Deflate(reinterpret_cast<const uint8*>(text), sizeof(text), (block == 0), out).IsError()) exit(1);
         seed.insert(seed.end(), out.GetBuffer(), out.GetBuffer() + out.GetNumBytes());
      }
      Write(h, (mode == 0) ? "block" : "stream", seed.data(), seed.size());
   }
   const MessageRef deflated = DeflateMessage(AllKinds(), 6, true);
   // The compressed bytes sit in the field "_zlib" of the deflated message. If that field is
   // absent there is nothing to make the seed from, and the run ends.
   const ByteBufferRef block = deflated()->GetFlat("_zlib");
   if (block() == nullptr) exit(1);
   std::vector<uint8> seed(1, 2);
   seed.insert(seed.end(), block()->GetBuffer(), block()->GetBuffer() + block()->GetNumBytes());
   Write(h, "message", seed.data(), seed.size());
}

void MatcherSeeds()
{
   // Each seed is a flag byte (1 for the simple wildcard syntax, 0 for a regular expression), the
   // pattern, a zero byte and the text to match. The zero byte is what separates the two, so a
   // pattern cannot contain one. The text needs no terminator, as it reaches to the end of the
   // input.
   const char* h = "corvid_StringMatcherFuzz";
   auto seed = [&](const char* name, bool simple, const char* pattern, const char* text)
   {
      std::vector<uint8> b(1, simple ? 1 : 0);
      b.insert(b.end(), pattern, pattern + strlen(pattern));
      b.push_back(0);
      b.insert(b.end(), text, text + strlen(text));
      Write(h, name, b.data(), b.size());
   };
   seed("wildcard", true, "/rb/*/entry?", "/rb/deck/entry7");
   seed("alternatives", true, "in*,out*", "output");
   seed("negated-ranges", true, "~<1-5,10>", "7");
   seed("raw-regex", true, "`^a(b|c)+$", "abcb");
   seed("regex", false, "^[A-Z][a-z]+ [0-9]{1,3}$", "Input 12");
   seed("escaped", true, "a\\*b\\?", "a*b?");
   seed("anchored-list", false, "^Input [0-9]+$|^Output [0-9]+$|^Bus [0-9]+$", "Bus 3");
   seed("word-boundaries", false, "\\bkick\\b|\\bsnare\\b|\\W\\s", "big kick");
   seed("brackets", false, "[]\\a-][^[:alpha:]x]{2,3}$", "\\-]12");
   // The pattern asks for an "a", exactly sixty more letters and then a "d". The text has no "d",
   // so the match must fail, yet many of its "a" letters remain candidates until sixty letters
   // later. A matcher that remembers the set of open candidates has to cope with a very large
   // number of possible sets.
   seed("costly", false, "[ab]*a[ab]{60}d",
        "abababababbbababaabbabababbabababababaabababbababbababbababababababababab");
   seed("costly-wildcard", true, "*a[ab]{60}",
        "bbabababababbbababaabbabababbabababababaabababbababbababbababababababab");
   seed("unsupported", false, "(a)\\1|\\<b|[[=c=]]", "aa");
   // The text holds a two-byte letter where the pattern has a question mark, so the pattern fits
   // only if the wildcard takes a whole UTF-8 character. The bracket group likewise lists two
   // characters that are two bytes long each.
   seed("utf8-wildcard", true, "B?hne*,[\xc3\xa9\xc3\xa8]tage,caf?", "B\xc3\xbchne links");
   seed("utf8-regex", false, "^.{5}$|^[\xc3\xa0-\xc3\xbf]+\xe2\x82\xac?$", "\xc3\xa9tage");
   // The same word with a single byte above 0x7F for the letter. That byte followed by "h" is not
   // a valid UTF-8 sequence, so this seed leads into the handling of text that is not UTF-8.
   seed("latin1-wildcard", true, "B?hne*,caf\xe9", "B\xfchne");
   seed("starred-list", true, "Speaker_0_*,Speaker_1_*,Speaker_2_*,Speaker_3_*", "Speaker_2_rear");
}

// Builds one set of arguments and writes it through the library's own unparsers, so quoting and
// escaping in the seeds are what the parser expects. The values are chosen to need it: spaces, a
// number sign that is no comment, inner quotes, a name given twice and an argument without a
// value.
void ArgumentSeeds()
{
   const char* h = "corvid_ArgumentParsingFuzz";
   Message args;
   (void)args.AddString("port", "2960");
   (void)args.AddString("name", "Input 12 # not a comment");
   (void)args.AddString("name", "say \"hi\"");
   (void)args.AddString("verbose", "");
   // The one-line form is written before the section is added below, so "server" appears in the
   // file seed and not in this one.
   WriteText(h, "line", UnparseArgs(args));
   MessageRef section = GetMessageFromPool();
   (void)section()->AddString("host", "[fe80::1]:9999");
   (void)section()->AddString("enabled", "yes");
   (void)args.AddMessage("server", section);
   WriteText(h, "file", UnparseFile(args));
   WriteText(h, "connect", "localhost:80");
}

// Lets the gateway itself produce the byte streams that the harness feeds back to it. A gateway
// writes into a memory buffer, its output loop is run until nothing is left, and a first byte is
// put in front that selects how the harness reads the rest.
void GatewaySeeds()
{
   // The three encodings are no compression and two deflate levels. Each gets a new gateway and a
   // new buffer, so no seed depends on the compression state of the one before.
   for (const uint32 encoding : {MESSAGE_IO_GATEWAY_ENCODING_DEFAULT, MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_1,
                                 MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9})
   {
      MessageIOGateway gw(encoding);
      ByteBufferRef out = GetByteBufferFromPool(0);
      gw.SetDataIO(DataIORef(new ByteBufferDataIO(out)));
      MessageRef small = GetMessageFromPool(MakeTypeCode("ping"));
      (void)small()->AddInt32("n", 1);
      (void)gw.AddOutgoingMessage(small);
      (void)gw.AddOutgoingMessage(AllKinds());
      (void)gw.AddOutgoingMessage(AllKinds()); // a second, similar one: compressed against the first
      // DoOutput may write a part of what is waiting, hence the loop. A return of zero or less
      // would leave HasBytesToOutput true with no progress, so it ends the run instead of looping
      // for ever.
      while (gw.HasBytesToOutput())
         if (gw.DoOutput() <= 0) exit(1);
      // Stream mode: the first byte stays below 0x40.
      std::vector<uint8> seed(1,
                              static_cast<uint8>((7 + 10 * (encoding - MESSAGE_IO_GATEWAY_ENCODING_DEFAULT)) & 0x3F));
      // The first byte comes from the encoding's offset from the default: offset 0 gives 7, offset
      // 1 gives 17, and offset 9 gives 97, which the mask cuts to 33. The mask clears the two top
      // bits, which keeps these seeds apart from the reply seeds (0x40, 0x49) and the packet seed
      // (0x89).
      seed.insert(seed.end(), out()->GetBuffer(), out()->GetBuffer() + out()->GetNumBytes());
      char name[16];
      snprintf(name, sizeof(name), "enc%u", encoding - MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
      Write("corvid_MessageIOGatewayFuzz", name, seed.data(), seed.size());
   }

   // Reply mode: what a peer answers a synchronous call with (the first ping is number 0), with the pong among
   // the replies, and without one.
   for (const bool withPong : {true, false})
   {
      // The two reply seeds also differ in encoding: plain with the pong, deflated without it. The
      // first byte of the seed, 0x40 or 0x49, must be changed along with the choice made here.
      MessageIOGateway gw(withPong ? MESSAGE_IO_GATEWAY_ENCODING_DEFAULT : MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_1);
      ByteBufferRef out = GetByteBufferFromPool(0);
      gw.SetDataIO(DataIORef(new ByteBufferDataIO(out)));
      MessageRef reply = GetMessageFromPool(MakeTypeCode("rply"));
      (void)reply()->AddString("q", "values");
      (void)gw.AddOutgoingMessage(reply);
      (void)gw.AddOutgoingMessage(AllKinds());
      if (withPong)
      {
         // The pong carries number 0, the number of the first synchronous ping, so a gateway that
         // has just sent that ping takes it as the answer. Replies stand both before and after it,
         // which gives the waiting call something to deliver first and something that is left
         // over.
         MessageRef pong = GetMessageFromPool(PR_RESULT_SYNCHRONOUS_PONG);
         (void)pong()->AddInt32(PR_NAME_SYNC_PING_NUMBER, 0);
         (void)gw.AddOutgoingMessage(pong);
      }
      (void)gw.AddOutgoingMessage(reply); // after the pong
      while (gw.HasBytesToOutput())
         if (gw.DoOutput() <= 0) exit(1);
      std::vector<uint8> seed(1, static_cast<uint8>(withPong ? 0x40 : 0x49));
      seed.insert(seed.end(), out()->GetBuffer(), out()->GetBuffer() + out()->GetNumBytes());
      Write("corvid_MessageIOGatewayFuzz", withPong ? "replies-with-pong" : "replies-without-pong", seed.data(),
            seed.size());
   }
}

// Datagrams for the gateway's packet mode: [0x89]([uint16 length][sender byte][datagram])...
void PacketGatewaySeeds()
{
   // One seed collects all datagrams of this function: the lambdas append to this vector, and a
   // single write at the end stores it.
   std::vector<uint8> seed(1, 0x89); // packet mode, written again as 'Enc7'
   // Appends one record: the length with its low byte first, the sender and the datagram. A length
   // over 0xFFFF does not fit the two bytes and would make the harness cut the records at wrong
   // places, so the run ends. A datagram of 300 bytes from sender 1 starts 2C 01 01.
   auto addDatagram = [&](const uint8* bytes, uint32 numBytes, uint8 sender)
   {
      if (numBytes > 0xFFFF) exit(1);
      seed.push_back(static_cast<uint8>(numBytes & 0xFF));
      seed.push_back(static_cast<uint8>(numBytes >> 8));
      seed.push_back(sender);
      seed.insert(seed.end(), bytes, bytes + numBytes);
   };
   // Makes the output of a fresh gateway for a number of equal messages. As the compression
   // history begins with each call, the first frame of any result can be read alone. With
   // numMessages = 2 and a deflating encoding the second frame builds on the first.
   auto frames = [](uint32 encoding, uint32 numMessages)
   {
      MessageIOGateway gw(encoding);
      ByteBufferRef out = GetByteBufferFromPool(0);
      gw.SetDataIO(DataIORef(new ByteBufferDataIO(out)));
      for (uint32 i = 0; i < numMessages; i++) (void)gw.AddOutgoingMessage(AllKinds());
      while (gw.HasBytesToOutput())
         if (gw.DoOutput() <= 0) exit(1);
      return out;
   };

   // A plain frame and a compressed one from two senders, each readable alone...
   uint8 sender = 0;
   // The counter gives these two datagrams the senders 0 and 1. The frames made afterwards use
   // sender 2, so each of the three streams is told apart by its sender byte.
   for (const uint32 encoding : {MESSAGE_IO_GATEWAY_ENCODING_DEFAULT, MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9})
   {
      const ByteBufferRef f = frames(encoding, 1);
      addDatagram(f()->GetBuffer(), f()->GetNumBytes(), sender++);
   }
   // ... and two frames of a byte stream, the second continuing the first's deflate stream.
   const ByteBufferRef pair = frames(MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9, 2);
   // A frame is an 8-byte header, whose first four bytes hold the body length in little endian,
   // and then the body. A body length of 100 puts the second frame at offset 108.
   const uint32 firstSize = 8 + LoadLittleEndian<uint32>(pair()->GetBuffer());
   // Both frames keep sender 2 and their order, since the second can be inflated only after the
   // first has been read from the same sender.
   addDatagram(pair()->GetBuffer(), firstSize, 2);
   addDatagram(pair()->GetBuffer() + firstSize, pair()->GetNumBytes() - firstSize, 2);
   Write("corvid_MessageIOGatewayFuzz", "packets", seed.data(), seed.size());
}

// Texts for the time parser, mostly produced by the library's own formatters, so the seeds follow
// its notation. The hand-written ones add decimals, mixed units and the placeholders of a time
// pattern.
void TimeSeeds()
{
   const char* h = "corvid_HumanReadableTimeFuzz";
   // The factor turns seconds into microseconds. The ULL suffix makes the multiplication 64 bits
   // wide; in 32 bits the product would overflow.
   WriteText(h, "time", GetHumanReadableTimeString(1700000000ULL * 1000000, TIME_TYPE_LOCAL));
   // In microseconds this is 1 day, 2 hours, 3 minutes, 4 seconds, 5 milliseconds and 6
   // microseconds, so each unit appears in the text with a different number: 86400 + 7200 + 180 +
   // 4 = 93784 seconds, and 005006 after them.
   WriteText(h, "interval", GetHumanReadableTimeIntervalString(93784005006ULL));
   WriteText(h, "signed", GetHumanReadableSignedTimeIntervalString(-1500000));
   WriteText(h, "decimal", "1.5 hours, 2 weeks 3ms");
   // The largest interval has a special meaning in the time functions, so its text is a case of
   // its own beside the ordinary intervals.
   WriteText(h, "forever", GetHumanReadableTimeIntervalString(CORVID_TIME_NEVER));
   WriteText(h, "pattern", "%T %t %f %q %W %r %x %%");
}

// Archives one database object and stores it for the object archive harness. All object kinds go
// to the same harness, so seedName is what keeps them apart. An object that cannot be archived
// ends the run.
void WriteDBObject(const char* seedName, const qorvcommon::CoreDBObject& obj)
{
   Message m;
   if (obj.SaveToArchive(m).IsError()) exit(1);
   WriteMessage("qorvcommon_DBObjectArchiveFuzz", seedName, m);
}

// Short texts for the parsers of module names, control locations and channel labels. Regular ones
// stand beside ones with empty parts, such as "a..c.d", or stray separators and spaces.
void ModuleTextSeeds()
{
   const char* const texts[] = {"qorv-QORV-PL-60",
                                "MISC-11-21-35-1",
                                "Anx",
                                "external:E.M.Input Split 3",
                                "a..c.d",
                                "Input A-H",
                                "Audio Input Stream 9-16",
                                "Aux-x-Right",
                                "100000c",
                                " a ; ;b, ",
                                "CoreFirmware",
                                "255"};
   // The position in the array makes the file name, text0 to text11. A text put in the middle
   // therefore renames the seeds after it, while one added at the end leaves them alone.
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(texts); i++)
      WriteText("qorvcommon_ModuleTextFuzz", String("text%1").Arg(i).Cstr(), texts[i]);
}

// Fills one object of each database kind with values that differ from the defaults and archives
// it. The node and the triset are kept in references, because they go into the table of objects
// further down as well. The last three seeds belong to another harness, the one for database
// texts.
void DBObjectSeeds()
{
   using namespace qorvcommon;
   // The two values are awkward for the text form of an alias, where a semicolon separates values:
   // one contains a semicolon, the other is a single space.
   CoreAlias alias;
   alias.SetName("home");
   alias.SetCreationTime(1700000000ULL * 1000000);
   alias.SetModifierName("ann");
   (void)alias.GetValues().AddTail(String("x;y"));
   (void)alias.GetValues().AddTail(String(" "));
   WriteDBObject("alias", alias);

   CoreStub stub;
   stub.SetName("Main");
   stub.SetIcon(3);
   stub.ClearPermissionBit(2);
   WriteDBObject("stub", stub);

   // The node is held by a reference to its base type, which is what the table takes. The pointer
   // n is a typed view of the same object for calling the setters and does not own it.
   Ref<CoreDBObject> node(newnothrow CoreTesseraNode);
   CoreTesseraNode* n = static_cast<CoreTesseraNode*>(node());
   n->SetName("Spk");
   n->SetPosition(Point(1.5f, -2.0f));
   n->SetOutputCategory(0x800C);
   n->SetOutputIndex(3);
   n->SetAttenuation(-6.0f);
   n->SetNodeType(3);
   WriteDBObject("node", *n);

   CoreTesseraLink link;
   link.SetTargetNodeID(4);
   link.SetWeight(0.5f);
   WriteDBObject("link", link);

   Ref<CoreDBObject> triset(newnothrow CoreTriset(1, 2, 3));
   WriteDBObject("triset", *triset());

   CoreTrajectoryNode traj;
   traj.SetPosition(Point(0.25f, 0.5f));
   traj.SetWaitDurationNanoseconds(1000);
   traj.SetMoveDurationNanoseconds(3000);
   traj.SetLevel(-3.0f);
   traj.SetCommand("go [a]");
   traj.SetSMPTEPosition(30);
   WriteDBObject("trajectory", traj);

   CoreIOPoint io;
   io.SetName("Kick");
   io.SetIOType(IO_TYPE_AUX);
   io.SetSide(IO_SIDE_LEFT);
   io.SetLogicalIndex(17);
   io.SetMode(2);
   // Two processing locations are parsed from text, with the semicolon between them, and an empty
   // one is appended afterwards, so the list also holds an entry without content.
   io.SetProcessingLocationsFromString("E.M.Input Split 3; external:X.M.Audio Input Stream 9");
   (void)io.GetProcessingLocations().AddTail(String());
   WriteDBObject("iopoint", io);
   // An object with nothing set, so the archive shows how the defaults are stored.
   CoreIOPoint reset;
   WriteDBObject("iopoint-reset", reset);

   // Two different kinds of object under the keys 7 and 8, archived as one message. The
   // description is added to that message before it is written; a failure in either step ends the
   // run.
   Hashtable<int32, Ref<CoreDBObject>> table;
   (void)table.Put(7, node);
   (void)table.Put(8, triset);
   MessageRef tableMsg = MakeDBObjectMessage(table);
   if ((tableMsg.IsNull()) || (AddDBObjectDescription(*tableMsg(), "one", "many").IsError())) exit(1);
   WriteMessage("qorvcommon_DBObjectArchiveFuzz", "table", *tableMsg());
   // The second object without its key: the key field read back holds one value, which answers index 1 otherwise
   // than an array does; the parse must still say the key is missing.
   Message oneKey(*tableMsg());
   if (oneKey.RemoveData("drg_key", 1).IsError()) exit(1);
   WriteMessage("qorvcommon_DBObjectArchiveFuzz", "table-second-key-missing", oneKey);

   const char* h = "qorvcommon_DBTextFuzz";
   WriteText(h, "tokens", "a %lgid=a% b %lgid=b_c% %lgid=none% %lgid=x");
   WriteText(h, "alias-values", "a; b\\;c ;; \\");
   WriteText(h, "brackets", "]a[[b]]][");
}

// Formats addresses with the library and puts the options used for that in front of the text, so
// the harness can parse each text with the options it was written with.
void ControlPointAddressSeeds()
{
   const char* h = "qorvcommon_ControlPointAddressTextFuzz";
   const struct
   {
      const char* name;
      uint8 mode; // bit 0 one-based, bit 1 null translator
      qorvcommon::ControlPointAddress address;
   } seeds[] = {
       {"input-level", 1, qorvcommon::ControlPointAddress(0x800A, 0x8018, 3)},
       {"plain", 0, qorvcommon::ControlPointAddress(0x8034, 0x80AA, 0x8023, 0, 7)},
       {"numbers", 2, qorvcommon::ControlPointAddress(0x8018, -1, 32765, 1, 2, 3, 4, 5)},
       {"one-based-zero", 1, qorvcommon::ControlPointAddress(0x8005, 0x8018, 32765)},
   };
   for (const auto& s : seeds)
   {
      // The one mode byte drives both arguments: bit 0 asks for one-based indices, bit 1 for the
      // null translator, without which nullptr is passed. The seed "numbers" has mode 2, so it is
      // zero-based and goes through the null translator.
      const String text = s.address.ToString(
          (s.mode & 1) != 0, (s.mode & 2) ? qorvcommon::ControlPointAddress::GetNullTranslator() : nullptr);
      std::vector<uint8> b(1, s.mode);
      b.insert(b.end(), text.Cstr(), text.Cstr() + text.Length());
      Write(h, s.name, b.data(), b.size());
   }
   // The escape ends at "i", which is not a hexadecimal digit, so the literal is a byte 1
   // (one-based) and then the text. Commas, spaces and mixed case stand in for what a user may
   // type.
   const char commas[] = "\x01input, LEVEL,4";
   // One less than sizeof leaves out the closing zero of the literal.
   Write(h, "commas", commas, sizeof(commas) - 1);
}

// Two seeds of different length: the flat form alone, and the flat form with the arguments for the
// calculations done on it. The harness can tell by the size whether arguments follow.
void TimeBaseSeeds()
{
   const char* h = "qorvcommon_TrajectoryPlaybackTimeBaseFuzz";
   qorvcommon::TrajectoryPlaybackTimeBase reset;
   // Flatten is given no size, so this array must hold the full flat form of a time base, 80
   // bytes.
   uint8 flat[80];
   reset.Flatten(flat);
   Write(h, "reset", flat, sizeof(flat));

   qorvcommon::TrajectoryPlaybackTimeBase moving;
   moving.SetMoving(true);
   moving.SetIdx(1000000);
   moving.SetDuration(5000000);
   moving.SetRate(-0.5f);
   moving.SetTrajectoryID(3);
   moving.SetOverrideDB(-1050.0f);
   moving.SetLinearIntroFadeParameters(Point(1.0f, 2.0f), 900000, 1100000, 950000);
   // The 29 extra bytes are 8 + 8 + 4 + 8 + 1: two times, the repetitions, a later time and the
   // flags, at the offsets 80, 88, 96, 100 and 108. The flat form has to fill the first 80 bytes
   // exactly, or the offsets below no longer meet it.
   std::vector<uint8> seed(80 + 29, 0);
   moving.Flatten(seed.data());
   // The casts decide how many bytes are stored. A plain literal 3000000 is an int and would fill
   // four of the eight bytes meant for it.
   StoreLittleEndian(seed.data() + 80, int64(3000000));  // now
   StoreLittleEndian(seed.data() + 88, uint64(1000000)); // trajectory length
   StoreLittleEndian(seed.data() + 96, float32(2.5f));   // repetitions
   StoreLittleEndian(seed.data() + 100, int64(3500000)); // a later moment
   seed[108] = 0x07;                                     // every start flag
   Write(h, "moving-with-intro", seed.data(), seed.size());
}

/** The common library's parsers of typed text and saved files. */
void QorvcommonSeeds()
{
   // The list includes a port one above the largest that 16 bits can hold (65536), a letter
   // between the closing bracket and the colon, an address without a port, and texts that are no
   // addresses at all.
   const char* const addressTexts[] = {"[fe80::1]:65536", "[::1]x:5",   "192.168.1.20:3",
                                       "fe80::1",         "VirtualBox", "0001-2345"};
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(addressTexts); i++)
      WriteText("qorvcommon_IPAddressAndPortKeyFuzz", String("text%1").Arg(i).Cstr(), addressTexts[i]);

   Message settings(MakeTypeCode("sett"));
   (void)settings.AddInt32("value", 5);
   (void)settings.AddString("name", "Studio A");
   // The same settings are stored in two forms, as a flat message and as a deflated block of those
   // flat bytes, which are the two forms the harness may meet in a file.
   WriteMessage("qorvcommon_SettingsFileFuzz", "plain", settings);
   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(settings);
   const ByteBufferRef deflated = DeflateByteBuffer(flat.data(), static_cast<uint32>(flat.size()), 6);
   if (deflated())
      Write("qorvcommon_SettingsFileFuzz", "compressed", deflated()->GetBuffer(), deflated()->GetNumBytes());
   // A few KB that inflate to twice what a settings file may hold: refused before anything is inflated.
   Message large(settings);
   const ByteBufferRef pad = GetByteBufferFromPool(2 * qorvcommon::MAX_SETTINGS_FILE_INFLATED_SIZE);
   if ((pad() == nullptr) || large.AddFlat("pad", Ref<FlatCountable>(pad)).IsError()) exit(1);
   // Zero bytes shrink to very little, which is what lets a small file state a large inflated
   // size. The buffer has to be cleared before the message is flattened below, or its former
   // contents would go into the seed and compress badly.
   memset(pad()->GetBuffer(), 0, pad()->GetNumBytes());
   const std::vector<uint8> largeFlat = corvid_fuzz::FlattenChecked(large);
   const ByteBufferRef bomb = DeflateByteBuffer(largeFlat.data(), static_cast<uint32>(largeFlat.size()), 9);
   if (bomb() == nullptr) exit(1);
   Write("qorvcommon_SettingsFileFuzz", "compressed-over-limit", bomb()->GetBuffer(), bomb()->GetNumBytes());

   const char* const timeTexts[] = {"01:02:03:04", "29.97DF", "v2.4.2 BETA pv3 built 3/5/2024", "30fps drop frame"};
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(timeTexts); i++)
      WriteText("qorvcommon_TimeCodeTextFuzz", String("text%1").Arg(i).Cstr(), timeTexts[i]);
}

// Besides plain ranges, the list has a descending one (8-6), a repeated comma, a bracketed range
// with a step, a range without an end, and one that crosses 32767, the largest 16-bit signed
// number.
void IndexSequenceSeeds()
{
   const char* const texts[] = {"1-3,5", "8-6,1,,2", "[1:4 7]", "3-", "32766-32768"};
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(texts); i++)
      WriteText("qorvcommon_IndexSequenceTextFuzz", String("text%1").Arg(i).Cstr(), texts[i]);
}

// The form is a bracketed host, a port and a name after an underscore. The others vary it: a
// second underscore within the name, an address with colons of its own, a text without brackets,
// and one without a name.
void ConnectInfoSeeds()
{
   const char* const texts[] = {"[h]:38002_Main", "[fe80::1]:9_a_b", "sys:1:3", "[h]:77"};
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(texts); i++)
      WriteText("qorvcommon_ConnectInfoTextFuzz", String("text%1").Arg(i).Cstr(), texts[i]);
}

// The first byte chooses the reading: 0 for the flat form, 1 for text with one-based indices, 2
// for text with zero-based ones.
void IndexRangeSetSeeds()
{
   const char* h = "qorvcommon_IndexRangeSetFuzz";
   qorvcommon::IndexRangeSet s;
   (void)s.FromString("0-3,10-12,Input", true);
   // One byte more than the set needs. The set is flattened from the second byte on, so the
   // leading zero written by the constructor remains as the selector.
   std::vector<uint8> flat(1 + s.FlattenedSize(), 0); // first byte 0: the flat form
   s.Flatten(flat.data() + 1);
   Write(h, "flat", flat.data(), flat.size());
   // The literal is split after the escape because a hexadecimal escape takes in all hex digits
   // that follow. Written in one piece, the 0 of "0-5" would become part of the escape. The
   // zero-based seed is split for the same reason.
   WriteText(h, "one-based",
             "\x01"
             "0-5,[1:4 7],,None-x,Input-Output");
   WriteText(h, "zero-based",
             "\x02"
             "32765,0-2,9-11,Minimum,*");
}

// Puts together a geometry archive by hand instead of through the geometry class, so the layout of
// the fields can be seen and varied here. The second seed is what an unfilled geometry object
// archives itself as.
void CoreGeometrySeeds()
{
   const char* h = "qorvcommon_CoreGeometryFuzz";
   Message archive;
   // The field names used below are address tokens written as signed 16-bit decimals: -32758 is
   // 0x800A and -32744 is 0x8018, the same tokens that other seeds give in hexadecimal. The
   // entries "f0", "t0", "f1" and "t1" are numbered pairs, and the values are integers, booleans
   // and messages so that several types appear.
   MessageRef single = GetMessageFromPool(0), dbl = GetMessageFromPool(0), entry = GetMessageFromPool(0),
              singleVr = GetMessageFromPool(0), doubleVr = GetMessageFromPool(0), vrEntry = GetMessageFromPool(0),
              payload = GetMessageFromPool(7);
   (void)archive.AddMessage("single", single);
   (void)archive.AddMessage("double", dbl);
   (void)archive.AddMessage("singlevr", singleVr);
   (void)archive.AddMessage("doublevr", doubleVr);
   (void)single()->AddInt32("-32758 -32744", 0x003F0000);
   (void)single()->AddBool("-32757 -32744", true);
   (void)single()->AddInt32("-32756", 0x7FFE7FFE);
   (void)dbl()->AddMessage("-32758 -32757", entry);
   (void)entry()->AddInt32("f0", 0x00030000);
   (void)entry()->AddInt32("t0", 0x00010000);
   (void)entry()->AddBool("f1", true);
   (void)entry()->AddInt32("t1", 0x00050002);
   (void)payload()->AddInt32("x", 5);
   (void)singleVr()->AddMessage("-32744", payload);
   (void)doubleVr()->AddMessage("-32743", vrEntry);
   (void)vrEntry()->AddInt32("f0", 0x00010000);
   (void)vrEntry()->AddMessage("t0", payload);
   (void)archive.AddInt64("c_sn", 77);
   (void)archive.AddBool("c_p", true);
   WriteMessage(h, "filled", archive);

   Message empty;
   (void)qorvcommon::CoreGeometry().SaveToArchive(empty);
   WriteMessage(h, "empty", empty);
}

// Works for any type with FlattenedSize and Flatten. The vector is first filled with the mode
// value throughout, then the flat form overwrites everything but the first byte, which stays as
// the selector for the value-list harness.
template <typename T>
void WriteFlatSeed(const char* seedName, uint8 mode, const T& obj)
{
   std::vector<uint8> b(1 + obj.FlattenedSize(), mode);
   obj.Flatten(b.data() + 1);
   Write("qorvcommon_ValueListFuzz", seedName, b.data(), b.size());
}

// The selectors used here are 0 for a single value, 1 for a bare list of values, 2 and 3 for the
// two kinds of value set, 4 and 5 for address sets, and 6 for an archived set. A helper writes the
// flat forms; the bare list and the archives are assembled by hand.
void ValueListSeeds()
{
   using namespace qorvcommon;
   ControlPointValue text("text"), stamped, list;
   stamped.SetValueFloat(1.5f);
   stamped.SetTimeStamp(7);
   stamped.SetSubcue(2);
   // A value that holds a list of values, each with a time stamp and a subcue, so the parser has
   // to go one level down for it.
   Ref<ListValueSet> inner(newnothrow ListValueSet(stamped, stamped));
   if (inner() == nullptr) exit(1);
   list.SetValueVList(inner);
   WriteFlatSeed("value-string", 0, text);
   WriteFlatSeed("value-vlist", 0, list);

   // Four values of different content, then 140 more, 144 in all. The repetition is set to begin
   // at index 1, behind the text value.
   ListValueSet values(text, stamped, stamped, list);
   for (int i = 0; i < 140; i++) (void)values.GetValues().AddTail(stamped);
   values.SetRepeatIndex(1);
   WriteFlatSeed("list-value-set", 2, values);
   const uint32 listSize = values.FlattenedSize();
   // A bare list is the set's flat form without its first 8 bytes, which are the set's own fields.
   // For a flat form of 100 bytes this gives 100 + 1 - 8 = 93: the selector 1, left by the fill
   // value, and 92 bytes of list copied behind it.
   std::vector<uint8> bare(listSize + 1 - 8, 1);
   std::vector<uint8> withFields(listSize);
   values.Flatten(withFields.data());
   memcpy(bare.data() + 1, withFields.data() + 8, listSize - 8);
   Write("qorvcommon_ValueListFuzz", "value-list", bare.data(), bare.size());
   WriteFlatSeed("single-value-set", 3, SingleValueSet(stamped, 3));
   const ListAddressSet addresses(ControlPointAddress(0x8018, 1), ControlPointAddress(0x800A, 0x8018, 2));
   WriteFlatSeed("list-address-set", 4, addresses);
   WriteFlatSeed("single-address-set", 5, addresses);

   Message archive;
   if (values.SaveToArchive(archive).IsError()) exit(1);
   std::vector<uint8> arch = corvid_fuzz::FlattenChecked(archive);
   // The selector is put in front of the finished archive, which moves the flat message up by one
   // byte. The archives of the sets in SetArchiveSeeds use the same selector 6.
   arch.insert(arch.begin(), 6);
   Write("qorvcommon_ValueListFuzz", "value-set-archive", arch.data(), arch.size());
   Message addressArchive;
   if (addresses.SaveToArchive(addressArchive).IsError()) exit(1);
   arch = corvid_fuzz::FlattenChecked(addressArchive);
   arch.insert(arch.begin(), 6);
   Write("qorvcommon_ValueListFuzz", "address-set-archive", arch.data(), arch.size());
}

// Each seed has a fixed head of five bytes and then text. The first byte is the type the text is
// to be read as, or 0x80 for the deck notation.
void ValueTextSeeds()
{
   const char* h = "qorvcommon_ValuePersistenceTextFuzz";
   const struct
   {
      const char* name;
      uint8 head;
      const char* text;
   } seeds[] = {
       {"int32", qorvcommon::VALUE_TYPE_INT32, " 4294967297 "},
       {"point", qorvcommon::VALUE_TYPE_POINT, "1.5, 2"},
       {"address", qorvcommon::VALUE_TYPE_ADDRESS, "Input 4 Level"},
       {"bytes", qorvcommon::VALUE_TYPE_BYTES, "01 02 ab"},
       {"string", qorvcommon::VALUE_TYPE_STRING, "say \"hi\""},
       {"deck-int", 0x80, "7 d=i5"},
       {"deck-point", 0x80, "u f d t x=p1.5,2"},
   };
   for (const auto& s : seeds)
   {
      // The four bytes 1 2 3 4 fill the rest of the head. The text must begin at offset 5, so the
      // head keeps its length for all seeds.
      std::vector<uint8> b = {s.head, 1, 2, 3, 4};
      b.insert(b.end(), s.text, s.text + strlen(s.text));
      Write(h, s.name, b.data(), b.size());
   }
}

// Three archives of the same type: the default state, a filled entry taken from the library's own
// catalogue, and a message built by hand with two fields and none of the others.
void AddressInfoSeeds()
{
   const char* h = "qorvcommon_AddressInfoArchiveFuzz";
   Message blank;
   (void)qorvcommon::ControlPointAddressInfo().SaveToArchive(blank);
   WriteMessage(h, "blank", blank);
   Message row;
   (void)qorvcommon::GetAddressInfo(qorvcommon::ControlPointAddress(0x8014, 0x802B, 0x806C)).SaveToArchive(row);
   WriteMessage(h, "reelbank-deck-media", row);
   // As an int32, -1 has all 32 bits set, so flags the type does not define are on too. The second
   // field is a 16-bit integer.
   Message flags;
   (void)flags.AddInt32("i_flag", -1);
   (void)flags.AddInt16("i_icat", 5);
   WriteMessage(h, "odd-fields", flags);
}

// The first byte selects the type and the form: 0 and 1 for the set, flat and as text, 2 and 3 for
// the set with its mapping, again flat and as text.
void IndexedBlockSeeds()
{
   using namespace qorvcommon;
   const char* h = "qorvcommon_IndexedBlockAddressSetFuzz";
   IndexedBlockAddressSet s;
   (void)s.FromString("Input 1-4,7 *", true);
   std::vector<uint8> flat(1 + s.FlattenedSize(), 0);
   s.Flatten(flat.data() + 1);
   Write(h, "set-flat", flat.data(), flat.size());
   WriteText(h, "set-text",
             "\x01"
             "MatrixRow 1-2 Output 3,5-6 None");
   IndexedBlockAddressSetAndMappingInfo info;
   (void)info.SetFromString("Input 1-8+pg2a*4", nullptr, false);
   std::vector<uint8> infoFlat(1 + info.FlattenedSize(), 2);
   info.Flatten(infoFlat.data() + 1);
   Write(h, "info-flat", infoFlat.data(), infoFlat.size());
   WriteText(h, "info-text",
             "\x03"
             "MatrixRow 1+pg1a Output 2-4+pg3b*2 Level");
}

void SetArchiveSeeds()
{
   using namespace qorvcommon;
   const char* h = "qorvcommon_SetArchiveFuzz";
   // The first byte picks the type code by its index in the harness's table.
   // The same sets go to the value-list harness as archives (its mode 6 reads a flat message).
   auto writeSet = [h](const char* name, uint8 codeIndex, const auto& set)
   {
      std::vector<uint8> b(1 + set.FlattenedSize(), codeIndex);
      set.Flatten(b.data() + 1);
      Write(h, name, b.data(), b.size());
      Message archive;
      if (set.SaveToArchive(archive).IsError()) exit(1);
      std::vector<uint8> arch = corvid_fuzz::FlattenChecked(archive);
      arch.insert(arch.begin(), 6);
      Write("qorvcommon_ValueListFuzz", (std::string("archive-") + name).c_str(), arch.data(), arch.size());
   };
   const ControlPointAddress a(0x8018, 1), b(0x8018, 2);
   // The first corner has the larger index in both positions (3 over 0, 9 over 7), so the block is
   // given with its corners in reverse order.
   writeSet("block", 1, BlockAddressSet(ControlPointAddress(0x8018, 3, 9), ControlPointAddress(0x8018, 0, 7)));

   // The subsets overlap: address b is in the list, in the block and in the nested set, and
   // address a in the first two. Counting or walking the union thus meets duplicates, one of them
   // a level further down.
   MultiAddressSet multi;
   (void)multi.GetSubsets().AddTail(AddressSetRef(new ListAddressSet(a, b)));
   (void)multi.GetSubsets().AddTail(AddressSetRef(new BlockAddressSet(a, b)));
   Ref<MultiAddressSet> inner(new MultiAddressSet);
   (void)inner()->GetSubsets().AddTail(AddressSetRef(new SingleAddressSet(b)));
   (void)multi.GetSubsets().AddTail(inner);
   writeSet("multi-addresses", 3, multi);

   // One table is the source of both an address set, made of its keys, and a value set, made of
   // its values. It holds the same value under two addresses.
   Hashtable<ControlPointAddress, ControlPointValue> table;
   ControlPointValue f;
   f.SetValueFloat(0.5f);
   (void)table.Put(a, f);
   (void)table.Put(b, f);
   writeSet("table", 2, TableAddressSet<ControlPointValue>(table));
   // The filter reference is empty, so the set is stored with its inner addresses and no filter.
   // The addresses are listed in descending order.
   writeSet("filter-addresses", 6, FilterAddressSet(AddressSetRef(new ListAddressSet(b, a)), ConstAddressFilterRef()));

   // The negated set is used twice, as a member of the value union and alone under its own type
   // index.
   Ref<NegateValueSet> negate(new NegateValueSet);
   negate()->SetInnerSet(ConstValueSetRef(new TableValueSet<ControlPointAddress>(table)));
   MultiValueSet values;
   (void)values.GetSubsets().AddTail(ValueSetRef(new SingleValueSet(f, 3)));
   (void)values.GetSubsets().AddTail(negate);
   writeSet("multi-values", 9, values);
   writeSet("negate", 12, *negate());
   FilterValueSet filter;
   filter.SetMembers(AddressSetRef(new ListAddressSet(a, b)), ValueSetRef(new ListValueSet(f)), ConstAddressFilterRef(),
                     ConstValueFilterRef());
   writeSet("filter-values", 11, filter);

   // The kinds the sets above do not hold at the top.
   writeSet("list-addresses", 0, ListAddressSet(a, b));
   IndexedBlockAddressSet indexed;
   if (indexed.FromString("Input 1-4,7 *", true).IsError()) exit(1);
   writeSet("indexed-block", 4, indexed);
   // Slots whose runs end at None (32766), and overlapping ranges, in a union after a box.
   IndexedBlockAddressSet pastNone;
   IndexRangeSet first(32760, 32767), second(5, 6);
   (void)first.AddRange(IndexRange(1, 2));
   (void)second.AddRange(IndexRange(6, 8));
   (void)pastNone.GetSlots().AddTail(first);
   (void)pastNone.GetSlots().AddTail(second);
   writeSet("indexed-block-past-none", 4, pastNone);
   // The box spans 32763 to 32766 in the first position and 5 to 8 in the second. It lies within
   // the slots' ranges, 32760 to 32767 and 5 to 8, so the union overlaps itself right at the None
   // index.
   MultiAddressSet boxThenSlots;
   (void)boxThenSlots.GetSubsets().AddTail(
       AddressSetRef(new BlockAddressSet(ControlPointAddress(32763, 5), ControlPointAddress(32766, 8))));
   (void)boxThenSlots.GetSubsets().AddTail(AddressSetRef(new IndexedBlockAddressSet(pastNone)));
   writeSet("multi-past-none", 3, boxThenSlots);
   writeSet("single-address", 5, SingleAddressSet(a));
   ControlPointValue g;
   g.SetValueInt32(9);
   // Three values are stored while seven are declared, and the repetition starts at index 1. The
   // declared count is therefore larger than what the set holds, which the reader has to bridge by
   // repeating.
   ListValueSet repeating(f, g, f);
   repeating.SetRepeatIndex(1);
   repeating.SetDeclaredNumValues(7);
   writeSet("list-values", 7, repeating);
   writeSet("table-values", 8, TableValueSet<ControlPointAddress>(table));
   writeSet("single-value", 10, SingleValueSet(g, 4));
}

// Requests to the simulated system: [parser byte][flat message], or raw bytes for the meter header and frames.
void WriteSimRequest(const char* seedName, uint8 mode, const Message& msg)
{
   // The parser byte goes in front of the flat message. The values used below are 0 for discovery,
   // 1 for the control-point link and 2 for the automation link; the raw seeds at the end use 3
   // for the meter header and 4 for a framed stream.
   std::vector<uint8> b = corvid_fuzz::FlattenChecked(msg);
   b.insert(b.begin(), mode);
   Write("tools_SimSystemRequestFuzz", seedName, b.data(), b.size());
}

void SimSystemSeeds()
{
   using namespace qorvcommon;
   Message ping(0x21506339); // discovery ping, by-name query, module query
   (void)ping.AddInt32("dtype", 1);
   WriteSimRequest("discovery-ping", 0, ping);
   Message byName(0x21506339);
   (void)byName.AddInt64("tag", 12345);
   (void)byName.AddString("systemname", "SimSystem");
   WriteSimRequest("name-query", 0, byName);
   Message module(0x21506339);
   (void)module.AddInt32("mltype", 1);
   (void)module.AddString("mlname", "Sim*");
   WriteSimRequest("module-query", 0, module);
   WriteSimRequest("peer-query", 0, Message(0x63726462));

   const ListAddressSet addresses(ControlPointAddress(0x800A, 0x8018, 3), ControlPointAddress(0x800B, 0x8018, 5));
   ControlPointValue v;
   v.SetValueFloat(-3.5f);
   const ListValueSet values(v, v);
   // The archived addresses and values are built once and go into the subscribe, write and add
   // requests alike. There are two addresses and two values, so the lists match in length.
   MessageRef a = GetMessageFromPool(), vs = GetMessageFromPool();
   if (addresses.SaveToArchive(*a()).IsError() || values.SaveToArchive(*vs()).IsError()) exit(1);
   Message subscribe(0x716E7431); // 'qnt1'
   (void)subscribe.AddMessage("a", a);
   WriteSimRequest("subscribe", 1, subscribe);
   Message write(0x716E7434); // 'qnt4'
   (void)write.AddMessage("a", a);
   (void)write.AddMessage("v", vs);
   WriteSimRequest("write", 1, write);
   // The maximum is the same archive as the values to add, so it equals them: -3.5 for both
   // addresses.
   Message add(0x716E7444); // 'qntD' with a maximum
   (void)add.AddMessage("a", a);
   (void)add.AddMessage("v", vs);
   (void)add.AddMessage("maxv", vs);
   WriteSimRequest("add", 1, add);

   Message autSubscribe(0x21506331); // '!Pc1'
   (void)autSubscribe.AddBool("SUBSCRIBE:cues/*", true);
   WriteSimRequest("automation-subscribe", 2, autSubscribe);
   Message upload(0x43756549); // 'CueI'
   (void)upload.AddMessage("cues/1", GetMessageFromPool(7));
   WriteSimRequest("automation-upload", 2, upload);
   Message insert(0x21506338); // '!Pc8'
   (void)insert.AddString("!SnKy", "cues/list");
   (void)insert.AddMessage("append", GetMessageFromPool(8));
   WriteSimRequest("automation-insert", 2, insert);

   // After the parser byte come 22 header bytes, laid out like the header in MeterSeeds, and two
   // bytes of content.
   const uint8 header[] = {3, 'G', 'M', 0x51, 0, 0, 0, 0, 1, 1, 1, 7, 0, 20, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0xAA, 0xBB};
   Write("tools_SimSystemRequestFuzz", "meter-header", header, sizeof(header));
   // After the parser byte, 0x0C in little endian gives a body of 12 bytes: the 8-byte frame
   // header is followed by four type bytes and eight zeros. That is the smallest frame, a message
   // without fields.
   const uint8 frame[] = {4, 0x0c, 0, 0, 0, '0', 'c', 'n', 'E', '0', '0', 'M', 'P', 0, 0, 0, 0, 0, 0, 0, 0};
   Write("tools_SimSystemRequestFuzz", "empty-frame", frame, sizeof(frame));
}

// Replies of the control-point link for the network gateway: updates, request results, events, and an unknown code.
void NetworkControlPointReplySeeds()
{
   using namespace qorvcommon;
   // Builds the replies from two pairs of archives: lists of addresses and values, which belong
   // together by position, and a table split into its address half and its value half. The same
   // field names "a" and "v" carry either pair.
   const char* h = "qorvcommon_NetworkControlPointReplyFuzz";
   const ListAddressSet addresses(ControlPointAddress(0x8018, 1), ControlPointAddress(0x8018, 2));
   ControlPointValue v;
   v.SetValueFloat(0.75f);
   const ListValueSet values(v, v);
   Hashtable<ControlPointAddress, ControlPointValue> table;
   (void)table.Put(ControlPointAddress(0x8018, 3), v);
   MessageRef a = GetMessageFromPool(), vs = GetMessageFromPool(), ta = GetMessageFromPool(), tv = GetMessageFromPool();
   // The calls are joined with "or", so the first one that fails ends the run and no reply is
   // built from a half-filled archive.
   if (addresses.SaveToArchive(*a()).IsError() || values.SaveToArchive(*vs()).IsError() ||
       TableAddressSet<ControlPointValue>(table).SaveToArchive(*ta()).IsError() ||
       TableValueSet<ControlPointAddress>(table).SaveToArchive(*tv()).IsError())
      exit(1);
   Message update(0x716E7231); // 'qnr1'
   (void)update.AddMessage("a", a);
   (void)update.AddMessage("v", vs);
   WriteMessage(h, "update", update);
   Message tableUpdate(0x716E7231);
   (void)tableUpdate.AddMessage("a", ta);
   (void)tableUpdate.AddMessage("v", tv);
   WriteMessage(h, "table-update", tableUpdate);
   Message result(0x716E7232); // 'qnr2'
   (void)result.AddString("k", "0000000012345678:t");
   (void)result.AddMessage("a", a);
   (void)result.AddMessage("v", vs);
   WriteMessage(h, "request-result", result);
   Message events(0x716E7235); // 'qnr5'
   (void)events.AddString("evn", "start");
   (void)events.AddString("evn", "stop");
   WriteMessage(h, "events", events);
   WriteMessage(h, "unknown", Message(0x716E7234));
}

// ---- Tessera watcher: operation streams over a small map (see fuzz/qorvcommon/TesseraWatcherFuzz.cpp) ----
struct TesseraOps
{
   // The whole operation stream. It keeps growing across seeds: a function may write it, append
   // more operations and write it again, so the later seed replays the earlier one before it goes
   // on.
   std::vector<uint8> bytes;
   // The width of the argument's type decides how many bytes are appended, least significant
   // first. That is why the callers cast: Put(static_cast<uint8>(2)) adds one byte, a plain 2
   // would add four and shift all operations behind it.
   template <typename T>
   void Put(T v)
   {
      uint8 b[sizeof(T)];
      StoreLittleEndian(b, v);
      bytes.insert(bytes.end(), b, b + sizeof(T));
   }
   // Appends a uint32 length and the object's flat archive. A null object gives length 0 and no
   // bytes, which is how a stream says that an entry is gone.
   void Archive(const qorvcommon::CoreDBObject* o)
   {
      std::vector<uint8> flat;
      if (o)
      {
         Message m;
         (void)o->SaveToArchive(m);
         flat = corvid_fuzz::FlattenChecked(m);
      }
      Put(static_cast<uint32>(flat.size()));
      bytes.insert(bytes.end(), flat.begin(), flat.end());
   }
   // Operation 1, an entry addressed by numbers: kind, two ids and the object. The callers use
   // kind 0 for a node, 1 for a link and 2 for a triset. Before the archive's own bytes this takes
   // 1 + 1 + 4 + 4 + 4 = 14 bytes.
   void Entry(uint8 kind, int32 a, int32 b, const qorvcommon::CoreDBObject* o)
   {
      Put(static_cast<uint8>(1));
      Put(kind);
      Put(a);
      Put(b);
      Archive(o);
   }
   // Operation 0, an entry addressed by a path written out in full, with the length of the path
   // before it. It can therefore name places that the numbered form cannot.
   void RawEntry(const char* path, const qorvcommon::CoreDBObject* o)
   {
      Put(static_cast<uint8>(0));
      Put(static_cast<uint32>(strlen(path)));
      bytes.insert(bytes.end(), path, path + strlen(path));
      Archive(o);
   }
   // Operation 5, a lookup of a position. It has a fixed length of 18 bytes: the operation, three
   // floats, two 16-bit integers and a closing byte of 0.
   void Lookup(float32 x, float32 y, float32 spread, int16 output)
   {
      Put(static_cast<uint8>(5));
      Put(x);
      Put(y);
      Put(spread);
      Put(static_cast<int16>(1));
      Put(output);
      Put(static_cast<uint8>(0));
   }
};

void TesseraWatcherSeeds()
{

   TesseraOps ops;
   // The corners of a square with sides of 10. The nodes get the ids 1 to 4 in this order, and
   // their output indices run from 0 to 3.
   const float32 xy[4][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
   for (int32 i = 0; i < 4; i++)
   {
      qorvcommon::CoreTesseraNode n;
      n.SetPosition(Point(xy[i][0], xy[i][1]));
      n.SetOutputIndex(static_cast<int16>(i));
      if (i == 3) n.SetNodeType(2);
      ops.Entry(0, i + 1, 0, &n);
   }
   qorvcommon::CoreTesseraLink link;
   link.SetTargetNodeID(2);
   ops.Entry(1, 4, 1, &link);
   // The two trisets share the side from node 2 to node 3 and together cover the square: the first
   // is the half by the origin, the second the half by the corner (10, 10). One is sent by number,
   // the other by path, so both forms of entry lead into the same map.
   qorvcommon::CoreTriset a(1, 2, 3), b(2, 4, 3);
   a.SetName("front");
   ops.Entry(2, 1, 0, &a);
   ops.RawEntry("default/maps/1/sets/2", &b);
   ops.Put(static_cast<uint8>(2));
   ops.Put(static_cast<uint8>(3));
   ops.Put(static_cast<uint8>(0));
   // The point (2, 3) lies in the first triset, since 2 + 3 is below 10. The point (8, 8) lies in
   // the second, and (20, 20) outside both. The spread and the output differ between the lookups
   // too.
   ops.Lookup(2, 3, 0, 0);
   ops.Lookup(8, 8, 0.5f, 1);
   ops.Lookup(20, 20, 1, 2);
   Write("qorvcommon_TesseraWatcherFuzz", "small-map", ops.bytes.data(), ops.bytes.size());

   // Continues the small map. Node 2 is removed by an entry without an object, and both trisets
   // refer to that node. The first lookup is then repeated at the same point, where the result has
   // to be found without it.
   ops.Entry(0, 2, 0, nullptr);
   ops.Put(static_cast<uint8>(2));
   ops.Lookup(2, 3, 0, 0);
   ops.Put(static_cast<uint8>(4));
   Write("qorvcommon_TesseraWatcherFuzz", "removal-and-reconnect", ops.bytes.data(), ops.bytes.size());
}

// ---- Trajectory watcher: operation streams (see fuzz/qorvcommon/TrajectoryWatcherFuzz.cpp) ----
void TrajectoryWatcherSeeds()
{
   const char* h = "qorvcommon_TrajectoryWatcherFuzz";
   TesseraOps ops;
   // Sends a node and enters its id at position id - 1 of the index. That is the end of the index
   // only if the nodes are sent with the ids 1, 2, 3 and so on. The crossfade is id - 2, which
   // gives -1, 0 and 1 for the first three, and the level falls by 10 with each id.
   auto node = [&ops](int32 id, float32 x, float32 y, uint64 waitSeconds, uint64 moveSeconds, uint32 timeCode,
                      const char* command)
   {
      qorvcommon::CoreTrajectoryNode n;
      n.SetPosition(Point(x, y));
      n.SetWaitDurationNanoseconds(waitSeconds * 1000000000ULL);
      n.SetMoveDurationNanoseconds(moveSeconds * 1000000000ULL);
      n.SetSMPTEPosition(timeCode);
      n.SetCommand(command);
      n.SetCrossfade(static_cast<float32>(id) - 2.0f);
      n.SetLevel(-10.0f * static_cast<float32>(id));
      ops.Put(static_cast<uint8>(1));
      ops.Put(id);
      ops.Archive(&n);
      ops.Put(static_cast<uint8>(2)); // index: insert at the end
      ops.Put(static_cast<uint8>(1));
      ops.Put(static_cast<uint32>(id - 1));
      ops.Put(id);
   };
   // Operation 5, a query of one of the node tables at a time offset within a length limit. Both
   // times are in nanoseconds, and the token at the end is passed on as given.
   auto query = [&ops](uint8 table, uint64 offset, uint64 limit, uint8 token)
   {
      ops.Put(static_cast<uint8>(5));
      ops.Put(table);
      ops.Put(offset);
      ops.Put(limit);
      ops.Put(static_cast<int32>(0));
      ops.Put(token);
   };
   // Operation 6, which asks for the commands passed between two times at a given rate. For a
   // negative rate the callers give the later time first.
   auto commands = [&ops](float32 rate, uint64 from, uint64 to, uint64 limit)
   {
      ops.Put(static_cast<uint8>(6));
      ops.Put(static_cast<uint8>(0));
      ops.Put(rate);
      ops.Put(from);
      ops.Put(to);
      ops.Put(limit);
   };
   const uint32 none = qorvcommon::TRAJECTORY_NODE_NO_SMPTE_POSITION;
   const uint64 s = 1000000000ULL;
   // Wait and move times are in seconds. They come to 1 + 2, 0 + 3 and 2 + 1, so each node takes 3
   // seconds and the trajectory 9, with the nodes starting at 0, 3 and 6.
   node(1, 0, 0, 1, 2, none, "start");
   node(2, 100, 0, 0, 3, none, "");
   node(3, 100, 100, 2, 1, none, "end");
   ops.Put(static_cast<uint8>(3));
   // With the nodes at 0, 3 and 6 seconds, the offset 2 falls in the first node and 7 in the
   // third. The third query asks for 21 seconds, past the limit of 20.
   query(0, 2 * s, 20 * s, 0);
   query(0, 7 * s, 20 * s, 1);
   query(1, 21 * s, 20 * s, 2);
   // The span from 5 to 7 seconds holds the start of the third node at 6. It is run through
   // forwards and then backwards.
   commands(1, 5 * s, 7 * s, 20 * s);
   commands(-1, 7 * s, 5 * s, 20 * s);
   Write(h, "three-nodes", ops.bytes.data(), ops.bytes.size());

   // A fourth node with no duration of its own and a time-code position, where the first three
   // have none. Its place in time thus comes from the time code and not from adding up the nodes
   // before it.
   node(4, 0, 100, 0, 0, 360, "pinned");
   query(1, 10 * s, 20 * s, 2);
   // Uses the same five fields as the insertion: operation, kind of change, position and id. Here
   // the position counts and the id is left at 0. The index then begins with node 2, and the query
   // below sees the shortened trajectory.
   ops.Put(static_cast<uint8>(2)); // index: remove the first entry
   ops.Put(static_cast<uint8>(2));
   ops.Put(static_cast<uint32>(0));
   ops.Put(static_cast<int32>(0));
   query(1, 3 * s, 20 * s, 0);
   ops.Put(static_cast<uint8>(4));
   Write(h, "pinned-removed-reconnected", ops.bytes.data(), ops.bytes.size());
}

// ---- Deck watcher: values of its deck (see fuzz/qorvcommon/ReelbankDeckWatcherFuzz.cpp) ----
void ReelbankDeckWatcherSeeds()
{
   // One deck with two entries is archived once, and its flat form is reused for all values of
   // this function.
   qorvcommon::ReelbankDeckData deck;
   deck.SetTrim(-6.0f);
   deck.SetOnCompleteCommand("next");
   deck.SetDeckPlayOffset(1000000000);
   for (uint16 id = 0; id < 2; id++)
   {
      Ref<qorvcommon::ReelbankDeckEntry> entry(newnothrow qorvcommon::ReelbankDeckEntry);
      entry()->SetFileName(id ? "loop.wav" : "intro.wav");
      (void)deck.PutEntry(id, entry);
   }
   Message archive;
   (void)deck.SaveToArchive(archive);
   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(archive);

   TesseraOps ops;
   // Appends a deck value: operation 0, a flag, the length and the archive. The bytes are the
   // plain archive for both flags; the flag asks the harness to compress them before handing them
   // over.
   auto value = [&ops, &flat](uint8 compress)
   {
      ops.Put(static_cast<uint8>(0));
      ops.Put(compress);
      ops.Put(static_cast<uint32>(flat.size()));
      ops.bytes.insert(ops.bytes.end(), flat.begin(), flat.end());
   };
   value(0);
   value(1);
   Write("qorvcommon_ReelbankDeckWatcherFuzz", "deck-plain-and-compressed", ops.bytes.data(), ops.bytes.size());

   ops.Put(static_cast<uint8>(2)); // the same deck under unit 3, deck 6
   ops.Put(static_cast<uint8>(3));
   ops.Put(static_cast<uint8>(6));
   ops.Put(static_cast<uint32>(flat.size()));
   ops.bytes.insert(ops.bytes.end(), flat.begin(), flat.end());
   ops.Put(static_cast<uint8>(1)); // a float
   ops.Put(static_cast<uint8>(1));
   ops.Put(static_cast<uint8>(3)); // connection change
   // The same deck arrives again after the connection change, as a system would send it to a new
   // subscriber.
   value(1);
   Write("qorvcommon_ReelbankDeckWatcherFuzz", "other-deck-number-reconnect", ops.bytes.data(), ops.bytes.size());

   // A deck, then a value of about 32 KiB that would inflate to twice the limit: refused, the deck kept.
   TesseraOps bombOps;
   // This is the record that the lambda above writes with its flag at 1. It is spelled out because
   // that lambda appends to the other stream.
   bombOps.Put(static_cast<uint8>(0));
   bombOps.Put(static_cast<uint8>(1));
   bombOps.Put(static_cast<uint32>(flat.size()));
   bombOps.bytes.insert(bombOps.bytes.end(), flat.begin(), flat.end());
   const std::vector<uint8> bomb = corvid_fuzz::FlattenChecked(*DeflatedBomb(archive, CUE_BOMB_SIZE)());
   // The flag is 0 here because the value is already deflated.
   bombOps.Put(static_cast<uint8>(0));
   bombOps.Put(static_cast<uint8>(0));
   bombOps.Put(static_cast<uint32>(bomb.size()));
   bombOps.bytes.insert(bombOps.bytes.end(), bomb.begin(), bomb.end());
   Write("qorvcommon_ReelbankDeckWatcherFuzz", "deck-then-deflated-bomb", bombOps.bytes.data(), bombOps.bytes.size());
}

// Discovery datagrams: [pattern byte] then records [uint16 sender port][uint16 length][datagram]; a length of
// 0xFFFF lets every stream expire.
struct DiscoveryDatagrams
{
   // Starts with the pattern byte given to the constructor; the records follow in the order they
   // are added.
   std::vector<uint8> bytes;

   explicit DiscoveryDatagrams(uint8 patternByte) : bytes(1, patternByte) {}
   void Put16(uint16 v)
   {
      bytes.push_back(static_cast<uint8>(v & 0xFF));
      bytes.push_back(static_cast<uint8>(v >> 8));
   }
   // The sender port and the length stand before the flat reply. The length must stay below
   // 0xFFFF, because that value is taken as the passing of time and not as a datagram.
   void Add(uint16 port, const Message& msg)
   {
      const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(msg);
      Put16(port);
      Put16(static_cast<uint16>(flat.size()));
      bytes.insert(bytes.end(), flat.begin(), flat.end());
   }
   // A record without a datagram: port 0 and the reserved length.
   void TimePasses()
   {
      Put16(0);
      Put16(0xFFFF);
   }
};

// Makes a reply with the fields the discovery seeds vary: the serial number, which tells units
// apart, the system, the module's name and its type. The port key is the same in all of them.
Message DiscoveryReply(int32 serial, const char* systemName, const char* moduleName, int32 moduleType)
{
   Message reply(0x21507235); // '!Pr5'
   (void)reply.AddInt32("sernum", serial);
   (void)reply.AddString("systemname", systemName);
   (void)reply.AddString("mlname", moduleName);
   (void)reply.AddInt32("mltype", moduleType);
   (void)reply.AddInt32("portkey", 0x02010000);
   return reply;
}

void DiscoveryReplySeeds()
{
   const char* h = "qorvcommon_DiscoveryReplyFuzz";
   // Two units of one system and one of another, a unit that changes and one that moves to the other system, a
   // forged source, a ping (not a reply), then every stream expires and one unit answers again.
   DiscoveryDatagrams streams(0x49); // "?tudio", "Engine", its own type
   // Three units answer first. Then 4001 returns with type 8 instead of 7, and 4002 with the
   // system "Hall" instead of "Studio". The same port and serial number are what tie a later reply
   // to the earlier one.
   streams.Add(0x8d73, DiscoveryReply(4001, "Studio", "Engine", 7));
   streams.Add(0x8d74, DiscoveryReply(4002, "Studio", "Engine", 7));
   streams.Add(0x8d75, DiscoveryReply(5001, "Hall", "Output", 3));
   streams.Add(0x8d73, DiscoveryReply(4001, "Studio", "Engine", 8));
   streams.Add(0x8d74, DiscoveryReply(4002, "Hall", "Engine", 7));
   // This reply already carries a "source" field with an address, while it arrives from the port
   // given in its record. The two disagree, so the parser has to decide which one counts.
   Message forged = DiscoveryReply(4003, "Studio", "Engine", 7);
   (void)forged.AddString("source", "[fe80::bad]:1");
   streams.Add(0x8d76, forged);
   Message ping(0x21506339); // '!Pc9'
   (void)ping.AddInt32("dtype", 1);
   streams.Add(0x8d73, ping);
   streams.TimePasses();
   // The same reply as the first, after all streams have expired, so the unit has to show up as
   // new.
   streams.Add(0x8d73, DiscoveryReply(4001, "Studio", "Engine", 7));
   Write(h, "streams", streams.bytes.data(), streams.bytes.size());

   // Module-query replies against narrower patterns and types.
   DiscoveryDatagrams modules(0x92); // "*o", "Eng*", another type
   // Three replies against the narrower patterns: one whose names fit both, one whose module name
   // does not begin with "Eng", and one that has a serial number and no names at all.
   modules.Add(0x8d73, DiscoveryReply(1, "Studio", "Engine", 7));
   modules.Add(0x8d73, DiscoveryReply(2, "Studio", "Output", 0));
   Message bare(0x21507235);
   (void)bare.AddInt32("sernum", 3);
   modules.Add(0x8d73, bare);
   Write(h, "module-replies", modules.bytes.data(), modules.bytes.size());
}

// Records of what a system sends on the two links (see fuzz/qorvcommon/LinkMessageFuzz.cpp): a control byte (bit 0:
// automation link; bits 1-2: 0 a message, 1 a connect notice, 2 a cut, 3 the owner takes what waits; bit 3: with
// its local pulse), then a message's [uint16 length][flat form] (from 0xFFFF bytes on: 0xFFFF, then a uint32 length)
// or a notice's [uint16 port].
struct LinkRecords
{
   // The records of both links in one sequence; the lowest bit of a record's control byte tells
   // which link it belongs to.
   std::vector<uint8> bytes;

   void Put16(uint16 v)
   {
      bytes.push_back(static_cast<uint8>(v & 0xFF));
      bytes.push_back(static_cast<uint8>(v >> 8));
   }
   // The method has the name of the message type and hides it inside this struct, so the parameter
   // needs the qualified name corvid::Message. The control byte is just the link bit, as kind 0 is
   // a message.
   void Message(bool automation, const corvid::Message& msg)
   {
      const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(msg);
      bytes.push_back(automation ? 1 : 0);
      // Sizes below 0xFFFF take two bytes. From there on the marker 0xFFFF comes first and the
      // full size follows as two halves, the low one first: 70000 is 0x11170 and is written as FF
      // FF 70 11 01 00.
      if (flat.size() < 0xFFFF)
         Put16(static_cast<uint16>(flat.size()));
      else
      {
         Put16(0xFFFF);
         Put16(static_cast<uint16>(flat.size() & 0xFFFF));
         Put16(static_cast<uint16>(flat.size() >> 16));
      }
      bytes.insert(bytes.end(), flat.begin(), flat.end());
   }
   // The kind sits in bits 1 and 2, so a connect notice, kind 1, contributes 2 and the automation
   // link adds 1. Connect(true, port) writes the control byte 3, then the port.
   void Connect(bool automation, uint16 port)
   {
      bytes.push_back(static_cast<uint8>(2 | (automation ? 1 : 0)));
      Put16(port);
   }
   // Kind 2 gives 4, or 5 for the automation link. Nothing follows the control byte.
   void Cut(bool automation) { bytes.push_back(static_cast<uint8>(4 | (automation ? 1 : 0))); }
   // Kind 3 gives 6, and the pulse sets bit 3, which makes 14. The link bit stays 0, since the
   // owner takes what waits on both links.
   void OwnerTakes(bool pulse) { bytes.push_back(static_cast<uint8>(6 | (pulse ? 8 : 0))); }
};

// The messages are built once and sent in different orders. One seed follows an ordinary session,
// in which the owner looks in between. The other lets everything gather before the owner looks.
void LinkMessageSeeds()
{
   using namespace qorvcommon;
   const char* h = "qorvcommon_LinkMessageFuzz";
   ControlPointValue v;
   v.SetValueFloat(0.75f);
   MessageRef a = GetMessageFromPool(), vs = GetMessageFromPool();
   if (ListAddressSet(ControlPointAddress(0x8018, 1), ControlPointAddress(0x8018, 5)).SaveToArchive(*a()).IsError() ||
       ListValueSet(v, v).SaveToArchive(*vs()).IsError())
      exit(1);
   Message update(0x716E7231); // 'qnr1'
   (void)update.AddMessage("a", a);
   (void)update.AddMessage("v", vs);

   MessageRef node = GetMessageFromPool(0);
   (void)node()->AddString("name", "n");
   Message nodes(0x21507232); // '!Pr2'
   (void)nodes.AddMessage("/h/s/csproj/default/maps/2", node);
   (void)nodes.AddString("!SnRd", "/h/s/csproj/default/maps/1");
   Message echo(0x21507235);
   (void)echo.AddBool("ccs_kip", true);
   Message connected(0x63636363); // 'cccc', a notice as the bytes of a link would never hold it
   (void)connected.AddFlat("dst", IPAddressAndPort(localhostIP, 38302));

   // Both links come up, values and nodes arrive, the owner takes them (with and without a pulse), the
   // control-point link drops and comes back on another bank.
   LinkRecords session;
   session.Connect(false, 38302);
   session.Connect(true, 38301);
   session.Message(false, update);
   session.Message(true, nodes);
   session.Message(false, echo);
   session.OwnerTakes(false);
   session.Message(false, update);
   session.OwnerTakes(true);
   // The control-point link is cut while the automation link stays up and goes on delivering
   // nodes, so the owner has to keep the state of the two links separate.
   session.Cut(false);
   session.Message(true, nodes);
   session.OwnerTakes(false);
   session.Connect(false, 38002 + 256);
   session.Message(false, connected);
   session.OwnerTakes(true);
   Write(h, "session", session.bytes.data(), session.bytes.size());

   // Everything piled up before the owner looks once.
   LinkRecords pile;
   // The links connect in the opposite order to the session. Four messages from each link then
   // alternate without a pause, and the automation link is cut before the owner has taken any of
   // them.
   pile.Connect(true, 38301);
   pile.Connect(false, 38302);
   for (int i = 0; i < 4; i++)
   {
      pile.Message(false, update);
      pile.Message(true, nodes);
   }
   pile.Cut(true);
   pile.OwnerTakes(false);
   Write(h, "pile", pile.bytes.data(), pile.bytes.size());
}

// The connection's name-query replies: mode byte, sender port, flat reply.
void ConnectionSeeds()
{
   // Puts a mode byte and the sender port in front of the flat reply. The port bytes 73 8D, low
   // byte first, are 0x8D73, the port that also appears in the discovery seeds. Mode 0 is used for
   // a direct reply and mode 1 for a list of peers.
   const auto writeReply = [](const char* seedName, uint8 mode, const Message& msg)
   {
      std::vector<uint8> bytes = {mode, 0x73, 0x8d};
      const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(msg);
      bytes.insert(bytes.end(), flat.begin(), flat.end());
      Write("qorvcommon_NameQueryReplyFuzz", seedName, bytes.data(), bytes.size());
   };
   Message reply(0x21507235); // '!Pr5'
   (void)reply.AddInt64("tag", 0x1122334455667788LL);
   (void)reply.AddInt32("portkey", 0x00030000);
   (void)reply.AddString("systemname", "Studio");
   writeReply("reply", 0, reply);
   // The same reply without its port key and system name. The tag still fits, so it is the missing
   // field and not a foreign tag that decides what happens to it.
   Message noKey(0x21507235);
   (void)noKey.AddInt64("tag", 0x1122334455667788LL);
   writeReply("reply-without-portkey", 0, noKey);
   Message peers(0x72726462); // 'rrdb'
   // The list names another system first and "Studio" second, so a search by name has to pass over
   // an entry before it finds its own.
   Message other, mine;
   (void)other.AddString("sna", "Other");
   (void)other.AddInt32("por", 0x01000000);
   (void)mine.AddString("sna", "Studio");
   (void)mine.AddInt32("por", 0x00020000);
   (void)peers.AddMessage("pin", GetMessageFromPool(other));
   (void)peers.AddMessage("pin", GetMessageFromPool(mine));
   writeReply("peers", 1, peers);

   // The same peers deflated, as a system may send them.
   const MessageRef packed = DeflateMessage(GetMessageFromPool(peers), 9, true);
   // A message that came back without being deflated would make the seed below a copy of the
   // previous one under a different name, so the run ends in that case.
   if (!IsMessageDeflated(packed)) exit(1);
   writeReply("peers-deflated", 1, *packed());

   // The same peers padded to one and a half times a reply's inflate limit, in a datagram of about 1.5 KiB.
   writeReply("peers-deflated-bomb", 1, *DeflatedBomb(peers, qorvcommon::MAX_INFLATED_DISCOVERY_REPLY_SIZE * 3 / 2)());
}

// Meter geometry archives and meter packets (datagrams as [uint16 length][bytes]).
void MeterSeeds()
{
   using namespace qorvcommon;
   // A geometry with two blocks in different streams: sixteen addresses of two bytes each at one
   // location, and a single address with four bytes at another. The second seed has the type code
   // of a geometry and no blocks.
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), 0x51);
   (void)g.PutChunk(BlockAddressSet(ControlPointAddress(1, 0), ControlPointAddress(1, 15)),
                    MeterDataLocation(0, 1, 22, 16, 2));
   (void)g.PutChunk(BlockAddressSet(ControlPointAddress(2, 3)), MeterDataLocation(3, 0, 60, 1, 4));
   Message archive;
   (void)g.SaveToArchive(archive);
   WriteMessage("qorvcommon_MeterGeometryArchiveFuzz", "two-blocks", archive);
   Message empty(METER_GEOMETRY_TYPE_CODE);
   WriteMessage("qorvcommon_MeterGeometryArchiveFuzz", "empty", empty);

   // The 22-byte header that the meter packets of this function share. The compressed packet and
   // the second one of the batch change a single byte in their copies of it.
   const uint8 header[22] = {'G', 'M', 0x51, 0, 0, 0, 0, 1, 3, 1, 7, 0, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8};
   // The datagram length, low byte first: 22 header bytes and 8 values, 30 in all.
   std::vector<uint8> plain = {22 + 8, 0};
   plain.insert(plain.end(), header, header + 22);
   for (uint8 i = 0; i < 8; i++) plain.push_back(i);
   Write("qorvcommon_MeterPacketFuzz", "plain", plain.data(), plain.size());

   std::vector<uint8> payload(400);
   for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8>(i / 3);
   // compressBound gives the most that the output can take, so compress cannot run out of room.
   // The call then replaces zlen with the real length, and only that many bytes of z may be used
   // below.
   uLongf zlen = compressBound(static_cast<uLong>(payload.size()));
   std::vector<uint8> z(zlen);
   if (compress(z.data(), &zlen, payload.data(), static_cast<uLong>(payload.size())) != Z_OK) exit(1);
   std::vector<uint8> packed = {static_cast<uint8>(22 + zlen), 0};
   packed.insert(packed.end(), header, header + 22);
   // Index 2 is the first header byte, behind the two length bytes. Changing "G" to "Z" marks the
   // packet as compressed.
   packed[2] = 'Z';
   packed.insert(packed.end(), z.begin(), z.begin() + static_cast<long>(zlen));
   Write("qorvcommon_MeterPacketFuzz", "compressed", packed.data(), packed.size());

   // Two packets of one kind, then a repeat, in one batch.
   std::vector<uint8> batch = plain;
   batch.insert(batch.end(), plain.begin(), plain.end());
   // The batch holds two records of 32 bytes at this point, 64 in all. 64 - 30 + 10 = 44 is byte
   // 10 of the second header, which begins at 34, and the change raises its 7 to 8. This has to
   // happen before the third record is appended, as the offset is counted from the end.
   batch[batch.size() - 30 + 10] = 8; // the second one's sequence number
   batch.insert(batch.end(), plain.begin(), plain.end());
   Write("qorvcommon_MeterPacketFuzz", "batch", batch.data(), batch.size());
   // The length bytes promise 30 bytes, but 21 follow, one less than a complete header.
   Write("qorvcommon_MeterPacketFuzz", "truncated", plain.data(), 2 + 21);
}

// One message for each reply the automation link's parser tells apart, mostly with a single
// telling field. They are plain flat messages without a mode byte, as the type code alone picks
// the branch.
void AutomationReplySeeds()
{
   const char* h = "qorvcommon_AutomationReplyFuzz";
   MessageRef node = GetMessageFromPool(0);
   (void)node()->AddString("name", "n");

   // One path is given twice and another does not have the form of the rest, so the parser meets a
   // field with two values and a path it cannot place.
   Message nodes(0x21507232); // '!Pr2'
   (void)nodes.AddString("!SnRd", "/h/s/csproj/default/maps/1");
   (void)nodes.AddMessage("/h/s/csproj/default/maps/2", node);
   (void)nodes.AddMessage("/h/s/csproj/default/maps/2", node);
   (void)nodes.AddMessage("plain/path", node);
   WriteMessage(h, "nodes", nodes);

   Message index(0x21507234); // '!Pr4'
   // The values run through the index commands, regular and not: 4294967296 is one more than 32
   // bits can hold, "x1" has an unknown letter, and "i12a:junk" has a letter within its number.
   for (const char* v : {"c", "i7:key", "r3", "i4294967296:big", "x1", "i12a:junk"})
      (void)index.AddString("/h/s/csproj/idx", v);
   WriteMessage(h, "index", index);

   Message pong(0x21507235); // '!Pr5'
   (void)pong.AddString("tag", "@:t");
   WriteMessage(h, "pong", pong);

   Message tracking(0x43726583);
   (void)tracking.AddBool("_natbt", true);
   WriteMessage(h, "tracking_pong", tracking);

   Message source(0x21507235);
   (void)source.AddString("sub_src", "AAAAAAAAAAAAAAAA,BBBBBBBBBBBBBBBB");
   WriteMessage(h, "source_pong", source);

   Message answer(0x21507237); // '!Pr7'
   (void)answer.AddString("!TRid", "@:req");
   (void)answer.AddMessage("/h/s/csproj/a", node);
   WriteMessage(h, "subtrees", answer);

   Message status(0x43726587);
   (void)status.AddString("mlname", "module");
   WriteMessage(h, "status", status);

   Message other(0x21507233); // '!Pr3'
   (void)other.AddString("tag", "AAAAAAAAAAAAAAAA");
   WriteMessage(h, "other", other);
}

// Seeds of the hub's reply harness: records [op][subscriber][length][text].
void HubReplySeeds()
{
   // These seeds are literals with zero bytes inside, so they go to Write with sizeof - 1. The
   // length byte of a record must be equal to the number of characters behind it.
   const char* h = "qorvcommon_HubReplyFuzz";
   // Three records for subscriber 0 with the text "t": one of operation 2, which asks, and two of
   // operation 1, which answer. The second answer finds the question already settled.
   const char ask[] = "\x02\x00\x01t"
                      "\x01\x00\x01t"
                      "\x01\x00\x01t";
   Write(h, "ask-answer-again", ask, sizeof(ask) - 1);
   // The texts are separate literals because "a" and "b" are hexadecimal digits and would
   // otherwise be drawn into the escape before them. The operations are 2, 3 and 1: ask, cancel,
   // and an answer that comes too late.
   const char cancel[] = "\x02\x01\x02"
                         "ab"
                         "\x03\x01\x02"
                         "ab"
                         "\x01\x01\x02"
                         "ab";
   Write(h, "ask-cancel-answer", cancel, sizeof(cancel) - 1);
   // The length 0x12 is 18, sixteen letters, a colon and one more letter. The second record has 5
   // characters, so its tag is shorter than the first one's.
   const char forged[] = "\x00\x00\x12"
                         "AAAAAAAAAAAAAAAA:t"
                         "\x00\x00\x05"
                         "ABC:t";
   Write(h, "forged-tags", forged, sizeof(forged) - 1);
   const char events[] = "\x05\x00\x09"
                         "a1,b,c,a2"
                         "\x06\x00\x02xy";
   Write(h, "events-update", events, sizeof(events) - 1);
   // Operation 4 has length 0 and no text. It stands between the question and its answer, both for
   // subscriber 2.
   const char rejoin[] = "\x02\x02\x01q"
                         "\x04\x02\x00"
                         "\x01\x02\x01q";
   Write(h, "rejoin", rejoin, sizeof(rejoin) - 1);
}

// Database paths whose last part names (or fails to name) a map or trajectory id.
void DatabasePathIdSeeds()
{
   // The last part of the path is read as a number. The list gives a regular one, one with a space
   // before it and a letter after it, one that is no number, an empty one, and 2147483648, which
   // is one more than an int32 can hold.
   const char* harness = "source_DatabasePathIdFuzz";
   WriteText(harness, "map", "default/maps/12");
   WriteText(harness, "negative", "default/traj/ -3x");
   WriteText(harness, "not-a-number", "default/maps/x");
   WriteText(harness, "trailing-slash", "default/maps/");
   WriteText(harness, "too-large", "default/maps/2147483648");
}

// Seeds of the hub's reply harness: records [op][subscriber][length][text].
// Metering gateway decoding: [block count][8 bytes per block][packet].
void MeteringGatewayDecodeSeeds()
{
   // A seed describes the blocks first and then brings the packet they refer to. Offsets in a
   // block count from the start of the packet, so the first value stands at 22, right after the
   // header.
   const char* h = "qorvcommon_MeteringGatewayDecodeFuzz";
   const uint8 header[22] = {'G', 'M', 0x51, 0, 0, 0, 0, 1, 3, 1, 7, 0, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8};
   // Levels 0..3 one byte each at 22, dynamics 1..2 at 26, a time code with two bytes at 28, a block running
   // downward at 30 (stream 1, role 3).
   const uint8 blocks[] = {3,                        // four blocks
                           0, 0, 3, 1, 3, 22, 4, 1,  // Input Meter 0..3
                           1, 1, 2, 1, 3, 26, 2, 1,  // Input Dynamics Meter 1..2
                           3, 0, 0, 1, 3, 28, 1, 2,  // System TimeCode 0
                           0, 9, 6, 1, 3, 30, 4, 1}; // Input Meter 9 down to 6
   std::vector<uint8> seed(blocks, blocks + sizeof(blocks));
   seed.insert(seed.end(), header, header + 22);
   // Twelve bytes fill the packet from 22 to 33, which is what the four blocks take: 4 + 2 + 2 +
   // 4. The factor spreads the values over the byte range, wrapping at 256.
   for (uint8 i = 0; i < 12; i++) seed.push_back(static_cast<uint8>(i * 37));
   Write(h, "four-blocks", seed.data(), seed.size());
   // More addresses than values, ending exactly at the packet's end.
   const uint8 overfull[] = {0, 0, 0, 7, 1, 3, 22, 2, 1};
   std::vector<uint8> seed2(overfull, overfull + sizeof(overfull));
   seed2.insert(seed2.end(), header, header + 22);
   seed2.push_back(0x7F);
   seed2.push_back(0x80);
   Write(h, "overfull-block", seed2.data(), seed2.size());
}

// Bytes of JUCE's binary tree form, written out byte by byte.
struct Tree
{
   // A std::string serves as the byte buffer. It holds zero bytes, so its contents must be taken
   // with data() and size() and not as a C string.
   std::string b;
   // Appends a string with its terminating zero, the form in which names and types are stored.
   // Like the other methods it returns the tree, so a record can be written as one chain of calls.
   Tree& text(const std::string& t)
   {
      b += t;
      b += '\0';
      return *this;
   }
   // The form is a byte with the number of bytes that follow and then the number, so 5 becomes 01
   // 05, while 0 is the single byte 00. Larger numbers need more bytes and are given through
   // bytes().
   Tree& num(int n) // a compressed int of 0 to 255
   {
      if (n != 0) b += '\x01';
      b += static_cast<char>(n);
      return *this;
   }
   // Appends raw bytes, for values, for numbers above 255 and for deliberately wrong content.
   Tree& bytes(std::initializer_list<int> values)
   {
      for (int v : values) b += static_cast<char>(v);
      return *this;
   }
};

/** The plug-in's state as a fresh instance saves it. */
std::string FreshState()
{
   // A tree is its type name, the number of properties, the properties, the number of children and
   // the children. The root has no properties and announces two children, so exactly two trees
   // must follow, each of them empty.
   Tree fresh;
   fresh.text("TesseraControllerState").num(0).num(2);
   fresh.text("QVR_PluginParameters").num(0).num(0);
   fresh.text("TesseraClient_TesseraClient").num(0).num(0);
   return fresh.b;
}

// Saved state chunks in JUCE's binary tree form: a fresh state, a full one, one holding every kind of value, and
// damaged ones.
void ValueTreeStreamCheckSeeds()
{
   const char* harness = "source_ValueTreeStreamCheckFuzz";
   // Passes the size along, since the chunks contain zero bytes throughout.
   const auto write = [harness](const char* name, const std::string& b) { Write(harness, name, b.data(), b.size()); };

   write("fresh", FreshState());

   Tree full;
   full.text("TesseraControllerState").num(0).num(2).text("QVR_PluginParameters").num(5);
   // A property is its name, the size of its value and the value, which begins with a type byte.
   // The size counts that byte: an int is 1 and four bytes in little endian, so the size is 5 and
   // the value 12. The types 2 and 3 are true and false and have no further bytes.
   full.text("QVR_SelectedChannelIndex").num(5).bytes({1, 12, 0, 0, 0});
   full.text("QVR_MixSnapshotsEnabled").num(1).bytes({2});
   full.text("QVR_ChannelSnapshotsEnabled").num(1).bytes({3});
   full.text("QVR_SystemSnapshotsEnabled").num(1).bytes({2});
   full.text("QVR_MixLevelEnabled").num(1).bytes({2}).num(0);
   // The string value has size 7: the type byte 5, the five letters of "Alpha" and the terminating
   // zero.
   full.text("TesseraClient_TesseraClient").num(1).text("TesseraClient_ConnectedSystemName").num(7).bytes({5});
   full.text("Alpha").num(0).num(0);
   write("full", full.b);

   Tree kinds;
   kinds.text("Kinds").num(7);
   kinds.text("i64").num(9).bytes({6, 1, 2, 3, 4, 5, 6, 7, 8});
   // The double is the type byte 4 and eight bytes, which are 1.0 in little endian, so its size is
   // 9. The 64-bit integer before it has the same size with type 6.
   kinds.text("dbl").num(9).bytes({4, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f});
   kinds.text("bin").num(4).bytes({8, 0, 1, 0xff});
   kinds.text("arr").num(8).bytes({7}).num(2).num(1).bytes({2}).num(2).bytes({5, 0});
   kinds.text("void").num(0);
   // A value with a type byte that the format does not define. Its size still tells a reader how
   // many bytes to step over.
   kinds.text("odd").num(3).bytes({0x63, 1, 2});
   kinds.text("").num(1);
   kinds.num(1).text("Child").num(0).num(0);
   write("kinds", kinds.b);

   write("truncated", full.b.substr(0, full.b.size() / 2));
   // The number of properties takes four bytes and is 0x7FFFFFFF, over two thousand million, with
   // nothing behind it. A reader must not reserve room for that many on the strength of the
   // number.
   write("huge-count", Tree().text("T").bytes({4, 0xff, 0xff, 0xff, 0x7f}).b);

   // The plug-in's root with properties at the bound of one tree, and one more (names p0, p1, ...; empty values).
   for (const int count : {256, 257})
   {
      Tree many;
      // These counts do not fit num(), so they are written with two bytes: 256 becomes 02 00 01
      // and 257 becomes 02 01 01.
      many.text("TesseraControllerState").bytes({2, count & 0xff, count >> 8});
      // The names differ, so each property counts as a new one. A value size of 0 stands for an
      // empty value and brings no type byte.
      for (int i = 0; i < count; ++i) many.text("p" + std::to_string(i)).num(0);
      many.num(0);
      write(count == 256 ? "properties-at-bound" : "properties-beyond-bound", many.b);
   }
   // A well-formed tree with a foreign type name, so it is the name of the root alone that sets it
   // apart from the plug-in's state.
   write("another-root", Tree().text("SomeoneElsesState").num(1).text("p").num(0).num(0).b);
   // The text form that the LV2 state keeps: a size, a dot and the digits; and one announcing 2 GB.
   write("text-form", std::string("3.AAAA"));
   write("text-form-huge", std::string("2147483647.AAAA"));
}

// VST3 state chunks: the plug-in's state and the framework's trailer after it (8 zero bytes, its private tree holding
// the bypass flag, the tree's size in 8 bytes little endian, "JUCEPrivateData"), as the framework writes them, and
// with sizes and trees that do not fit.
void StateChunkCheckSeeds()
{
   const char* harness = "source_StateChunkCheckFuzz";
   // Appends the tree and the stated size separately, so a caller can give a size that does not
   // fit the tree. The reader finds the tree from the end: the 15 characters of the name, 8 bytes
   // of size before them, and the tree before those.
   const auto trailer = [](const std::string& tree, uint64 size)
   {
      std::string b(8, '\0');
      b += tree;
      for (int i = 0; i < 8; ++i) b += static_cast<char>((size >> (8 * i)) & 0xFF);
      return b + "JUCEPrivateData";
   };
   const auto write = [harness](const char* name, const std::string& b) { Write(harness, name, b.data(), b.size()); };
   const std::string state = FreshState();
   // The bypass flag is one property with the one-byte value 3, false. The bypassed variant has 2
   // in its place and thus the same length, which is why bypass.size() is right for both.
   const std::string bypass = Tree().text("JUCEPrivateData").num(1).text("Bypass").num(1).bytes({3}).num(0).b;
   write("own", state + trailer(bypass, bypass.size()));
   write("own-bypassed",
         state +
             trailer(Tree().text("JUCEPrivateData").num(1).text("Bypass").num(1).bytes({2}).num(0).b, bypass.size()));
   write("state-alone", state);
   write("trailer-alone", trailer(bypass, bypass.size()));
   // No tree and a stated size of 0: 8 zero bytes, 8 bytes of size and 15 characters, 31 bytes in
   // all and the shortest complete trailer.
   write("fields-alone", trailer("", 0));
   write("private-size-zero", state + trailer(bypass, 0));
   // The stated size is one more than the tree has, with no state in front, so the extra byte has
   // to be looked for among the zero bytes that precede the tree.
   write("one-too-large", trailer(bypass, bypass.size() + 1));
   // This size becomes negative when it is read as a signed 64-bit number. The one below, all bits
   // set, makes an addition to it wrap around. Both must be compared with the chunk's length
   // before they are used for arithmetic.
   write("size-2-63", state + trailer(bypass, uint64(1) << 63));
   write("size-2-64-less-1", state + trailer(bypass, ~uint64(0)));
   // A tree with no properties that announces 0x7FFFFFFF children and ends there. The trailer's
   // size fits, so it is the tree itself that must be turned down.
   const std::string huge = Tree().text("JUCEPrivateData").num(0).bytes({4, 0xff, 0xff, 0xff, 0x7f}).b;
   write("private-tree-too-many-children", trailer(huge, huge.size()));
}

/** [code selector][uint32 length][archive][text]: selector 255 keeps the archive's own code. */
void WriteNormalizerSeed(const char* seedName, uint8 selector, const Message& archive, const char* text)
{
   // The length is stored low byte first by shifting, so it does not depend on the byte order of
   // the machine. The text follows the archive without a length and runs to the end of the seed.
   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(archive);
   std::vector<uint8> b = {selector};
   const uint32 n = static_cast<uint32>(flat.size());
   for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8>(n >> (8 * i)));
   b.insert(b.end(), flat.begin(), flat.end());
   b.insert(b.end(), text, text + strlen(text));
   Write("qorvcommon_NormalizerArchiveFuzz", seedName, b.data(), b.size());
}

// The variant for a ready-made normalizer: it archives the object and passes selector 255, so the
// harness restores it under the type code the archive carries.
void WriteNormalizerSeed(const char* seedName, const qorvcommon::IControlPointValueNormalizer& n, const char* text)
{
   Message m;
   (void)n.SaveToArchive(m);
   WriteNormalizerSeed(seedName, 255, m, text);
}

// Most normalizers come from the library's own catalogue and are stored with a text someone might
// type for them. Then follow hand-configured ones, archives that no normalizer would write, and an
// entry for each value category. The pair of brackets after a catalogue call reads the pointer out
// of the returned reference.
void NormalizerSeeds()
{
   using namespace qorvcommon;
   using Ref = ConstControlPointValueNormalizerRef;
   WriteNormalizerSeed("decibels", *GetDecibelsNormalizer(false)(), "-12.5");
   WriteNormalizerSeed("pan", *GetPanNormalizer()(), "0.3");
   WriteNormalizerSeed("eq-frequency", *GetEQFrequencyNormalizer()(), "1000");
   WriteNormalizerSeed("not", *GetNotNormalizer()(), "true");
   WriteNormalizerSeed("keltor2", *GetKeltor2DecibelsNormalizer()(), "-40");
   WriteNormalizerSeed("preamp", *GetPreampGainNormalizer()(), "37.4");
   WriteNormalizerSeed("analog-scale", *GetAnalogScaleNormalizer()(), "26");
   WriteNormalizerSeed("udp-rate", *GetUDPOutputRateNormalizer()(), "1000");
   WriteNormalizerSeed("position-detail", *GetTesseraPositionDetailNormalizer()(), "-3");
   WriteNormalizerSeed("wait-fade", *GetWaitFadeNormalizer(100, -1)(), "2500");
   WriteNormalizerSeed("delay", *GetDelayNormalizerForCategory(static_cast<int16>(0x800B), false)(), "1000000");
   WriteNormalizerSeed("channels", *GetLinearRangeIntegerNormalizer(25, -1, 576)(), "12");

   // The typed text "low pas" is neither complete nor in the same case as "Low Pass", so it can be
   // found only by a comparison that ignores case and accepts a beginning.
   MapControlPointValueNormalizer filters;
   filters.SetCaseSensitive(false);
   (void)filters.PutMapping(MakeInt32Value(1), MakeStringValue("Low Pass"));
   (void)filters.PutMapping(MakeInt32Value(2), MakeStringValue("High Pass"));
   WriteNormalizerSeed("filter-names", filters, "low pas");

   // The stored value runs from 0 to 1 and is shown times 100, so a typed "50" belongs to 0.5. The
   // doubled percent sign in the format prints a single one.
   StringControlPointValueNormalizer percent("%.2f%%", MakeFloatValue(0.0f), MakeFloatValue(1.0f));
   percent.SetScale(MakeFloatValue(100.0f));
   percent.SetQuantum(MakeFloatValue(0.01f));
   percent.SetRelativeOffset(MakeFloatValue(0.5f));
   WriteNormalizerSeed("percent-text", percent, "50");
   // The typed number is 2 to the power of 33, which needs the 64-bit conversion in the format.
   WriteNormalizerSeed("int64-text", StringControlPointValueNormalizer("%lli"), "8589934592");
   WriteNormalizerSeed("plain-text", StringControlPointValueNormalizer("[%s]"), "name");

   ComparisonControlPointValueNormalizer atMost;
   atMost.SetComparand(MakeInt32Value(5));
   atMost.SetOperator(COMPARISON_LESS_OR_EQUAL);
   WriteNormalizerSeed("comparison", atMost, "4");
   WriteNormalizerSeed("equality", EqualityControlPointValueNormalizer(MakeStringValue("Main")), "Main");
   WriteNormalizerSeed("constant", ConstantControlPointValueNormalizer(MakeInt32Value(4), MakeFloatValue(0.5f)), "");

   // Within this function Ref is an alias for the reference to a constant normalizer and hides the
   // template of that name that the rest of the program uses.
   const Ref percentRange(new LinearFloatControlPointValueNormalizer(MakeInt32Value(0), MakeInt32Value(100)));
   WriteNormalizerSeed("inverse", InverseControlPointValueNormalizer(percentRange), "0.25");
   // Two stages in a row: decibels to a fraction, and that fraction related to the range from 0.2
   // to 0.8. The order in which they are added is the order in which they are applied.
   MultiStageControlPointValueNormalizer fader;
   (void)fader.AddStage(GetDecibelsNormalizer(false));
   (void)fader.AddStage(Ref(new LinearFloatControlPointValueNormalizer(MakeFloatValue(0.2f), MakeFloatValue(0.8f))));
   WriteNormalizerSeed("multi-stage", fader, "0.5");
   WriteNormalizerSeed("point-projected",
                       PointControlPointValueNormalizer(GetPanNormalizer(), GetCrossfadeNormalizer(), true), "");

   // Hand-made archives: a table list of odd length, a format with a second conversion, and each code forced onto
   // an empty archive.
   const ControlPointValue one = MakeInt32Value(1), text = MakeStringValue("one"), two = MakeInt32Value(2);
   Message odd(NormalizerTypeCode(4));
   (void)AddValueListToArchive(odd, "m_v", {&one, &text, &two});
   WriteNormalizerSeed("odd-table", 255, odd, "on");
   Message format(NormalizerTypeCode(3));
   (void)format.AddString("s_fs", "%i%n");
   WriteNormalizerSeed("unsafe-format", 255, format, "3");
   // The selector is the code's index, the archive is empty, and so each class has to do with
   // defaults for everything it would read.
   for (uint8 code = 0; code < 40; code++) // every code the harness chooses from
   {
      const std::string name = "empty-code-" + std::to_string(code);
      WriteNormalizerSeed(name.c_str(), code, Message(), "1");
   }

   // The value-parse catalogue's own classes, with a typical typed text each.
   const struct
   {
      ValueCategory category;
      const char* text;
   } texts[] = {{3, "TRUE"},
                {8, "150"},
                {12, "6"},
                {13, "3, 4"},
                {15, "25"},
                {23, "Input"},
                {25, "999"},
                {28, "inf"},
                {35, "12.35"},
                {36, "3.99"},
                {43, "+60"},
                {50, ""},
                {51, "light red"},
                {54, "30 drop"},
                {58, "19200,7e2,s"},
                {60, "alt"},
                {61, "MatrixRow"},
                {62, "3, 2, 1"},
                {63, "Voice and noise"},
                {64, "Paused"},
                {81, "18 dB/Oct"},
                {89, "aes"},
                {93, ""},
                {101, "low pass"},
                {103, "Delay type 7"},
                {111, "max"}};
   for (const auto& t : texts)
   {
      const std::string name = "value-parse-" + std::to_string(t.category);
      WriteNormalizerSeed(name.c_str(), *GetValueParseNormalizer(t.category, 7)(), t.text);
   }

   // Typed texts for every category (the archive's what-code 7 is the variant); the address-info and meter-geometry
   // categories get an archive of their own to show.
   for (ValueCategory c = 0; c < NUM_VALUE_CATEGORIES; c++)
   {
      Message archive(7);
      if (c == 50) (void)GetAddressInfo(ControlPointAddress(0x800A, 0x8018, 4)).SaveToArchive(archive);
      if (c == 93) (void)MeterGeometry(IPAddressAndPort(), 7).SaveToArchive(archive);
      // Categories without a row in the table get the text "1".
      const char* text = "1";
      for (const auto& t : texts)
         if (t.category == c) text = t.text;
      const std::string name = "category-" + std::to_string(c);
      // Selectors from 128 on mean a category. 255 is reserved for the archive's own code, so the
      // categories must stay below 127 for this sum to remain unambiguous.
      WriteNormalizerSeed(name.c_str(), static_cast<uint8>(128 + c), archive, text);
   }
   // A command with both tokens for [Input, Level, 5], and fader limits.
   Message inputLevel(7);
   // The last token is the zero-based index 4, which is shown as 5. The typed text contains both
   // placeholders, the address and the value, so both have to be filled in.
   for (const int16 token : {static_cast<int16>(0x800A), static_cast<int16>(0x8018), static_cast<int16>(4)})
      (void)inputLevel.AddInt16("cpa", token);
   WriteNormalizerSeed("command-tokens", static_cast<uint8>(128 + 12), inputLevel, "set %address to %value");
   WriteNormalizerSeed("fader-limits", static_cast<uint8>(128 + 5), Message(7), "5.7515.25");
   // Limits that take in the whole frequency law of Trough band 1 (40 .. 5000 Hz), which is then the fader itself and
   // does not limit: the typed 20 Hz lies below its travel.
   WriteNormalizerSeed("fader-whole-frequency-law", static_cast<uint8>(128 + 84), Message(7), "20 9999");
}

/** [code selector][uint32 length][archive][typed text]: selector 255 keeps the archive's own code. */
void WriteDisplaySeed(const char* seedName, uint8 selector, const Message& archive, const char* text)
{
   // The same layout as the normalizer seeds, for the harness of the display normalizers. The two
   // harnesses have separate code tables, so a selector other than 255 means different things in
   // them.
   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(archive);
   std::vector<uint8> b = {selector};
   const uint32 n = static_cast<uint32>(flat.size());
   for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8>(n >> (8 * i)));
   b.insert(b.end(), flat.begin(), flat.end());
   b.insert(b.end(), text, text + strlen(text));
   Write("qorvcommon_DisplayNormalizerFuzz", seedName, b.data(), b.size());
}

void DisplayNormalizerSeeds()
{
   using namespace qorvcommon;
   // Each row pairs a display normalizer with a text in its own notation, many of them shortened
   // or with units, as a user might enter them. The bytes in the decibels row are the UTF-8 form
   // of the infinity sign.
   const struct
   {
      const char* name;
      ConstControlPointValueNormalizerRef n;
      const char* text;
   } seeds[] = {{"er-delay", GetPRAXERDelayDisplayNormalizer(), "1.5"},
                {"eq-gain", GetEQGainDisplayNormalizer(false), "+6"},
                {"trough-gain", GetEQGainDisplayNormalizer(true), "12"},
                {"decibels", GetDecibelsDisplayNormalizer(1, "dB"), "-\xE2\x88\x9E"},
                {"wait-fade", GetWaitFadeDisplayNormalizer(false), "12.34"},
                {"pan", GetPanDisplayNormalizer(), "L50"},
                {"crossfade", GetCrossfadeDisplayNormalizer(), "B30"},
                {"time-of-day", GetTimeCodeMillisecondsNormalizer(true), "1:05.000"},
                {"mtc", GetMTCDisplayNormalizer(true, true), "01;02;03.04 (29.97DF)"},
                {"mtc-count", GetMTCCountDisplayNormalizer(), "-00:00:01.00"},
                {"nanosecond-smpte", GetNanosecondSMPTEDisplayNormalizer(8), "(25fps) 01:02:03:04.50"},
                {"index", GetIndexDisplayNormalizer("In"), "in5"},
                {"n-digit", GetNDigitFloatDisplayNormalizer(3), "3.14159"},
                {"channel-position", GetChannelPositionNormalizer(2), ""},
                {"eq-type", GetEQTypeDisplayNormalizer(1), "lo"},
                {"delay", GetDelayDisplayNormalizer(1, true, true), "-1.5mS"},
                {"avb-path", GetControlLocationDisplayNormalizer(2), "Rack A . Unit 3, Rack B.Unit 4"},
                {"sample-rate", GetSampleRateDisplayNormalizer(false), "44.1"},
                {"clock-source", GetAESClockSourceDisplayNormalizer(), "internal"},
                {"cue-entry", GetCueListEntryIDChordDisplayNormalizer(), "3,5"},
                {"location", GetNyrel3LocationDisplayNormalizer(), "post eq"},
                {"preamp-gain", GetPreampGainDisplayNormalizer("dBu"), "40"},
                {"output-rate", GetUDPOutputRateDisplayNormalizer(), "2 MB/sec"}};
   for (const auto& seed : seeds)
   {
      Message m;
      (void)seed.n()->SaveToArchive(m);
      WriteDisplaySeed(seed.name, 255, m, seed.text);
   }

   // Hand-made archives: a format the time-code functions do not know, an unsafe decibels format, and hours past
   // what an int64 of nanoseconds holds.
   Message badFormat(NANOSECOND_SMPTE_DISPLAY_TYPE_CODE);
   (void)badFormat.AddInt32("ssm_f", 9);
   WriteDisplaySeed("smpte-format-9", 255, badFormat, "1:00:00");
   Message unsafe(DECIBELS_DISPLAY_TYPE_CODE);
   (void)unsafe.AddString("dd_fmt", "%s%n");
   WriteDisplaySeed("unsafe-decibels-format", 255, unsafe, "+3");
   // 99999999 hours are about 3.6e20 nanoseconds, and an int64 ends near 9.2e18. The time has to
   // be limited before the hours are multiplied.
   WriteDisplaySeed("huge-hours", 7, Message(), "99999999:00:00.5");
}

} // namespace

// Writes scripts of steps for the derived records. A step has a kind, an index into a list of
// addresses and a payload. The same lists are used by the harness, so the lambdas look the indices
// up by address. Most scripts begin with a copy of the clock script, since a derived time needs
// clock readings first.
void DerivedRecordInputsSeeds()
{
   using namespace derived_fuzz;
   using namespace qorvcommon;
   const char* h = "qorvcommon_DerivedRecordInputsFuzz";
   const std::vector<ControlPointAddress> inputs = InputAddresses();
   // Finds the position of an address in the list of inputs. An address that is not in the list
   // ends the run, because any index returned for it would steer the step to another input. The
   // result is one byte, so the address must be among the first 256.
   auto inputIndex = [&](const ControlPointAddress& a)
   {
      for (size_t i = 0; i < inputs.size(); i++)
         if (inputs[i] == a) return static_cast<uint8>(i);
      exit(1);
   };
   auto flatValue = [](const ControlPointValue& v)
   {
      std::vector<uint8> b(v.FlattenedSize());
      v.Flatten(b.data());
      return b;
   };
   // Copies the bytes of an object as they lie in memory, which is little endian on the machines
   // that store numbers that way.
   auto le = [](const void* p, size_t n)
   {
      const uint8* b = static_cast<const uint8*>(p);
      return std::vector<uint8>(b, b + n);
   };

   // Clock readings 50 ms apart with pulses between them.
   std::vector<uint8> clock;
   // Four readings at 5.00, 5.05, 5.10 and 5.15 seconds. After each the local clock moves on by
   // 50000 microseconds, the same distance, so both clocks run at the same speed.
   for (int i = 0; i < 4; i++)
   {
      ControlPointValue reading;
      reading.SetValueInt64(5000000000ll + i * 50000000ll);
      AddStep(clock, STEP_RECEIVE_VALUE, inputIndex(A(W_SYSTEM, W_LOWLEVEL, W_TIMEBASE)), flatValue(reading));
      const uint32 us = 50000;
      AddStep(clock, STEP_ADVANCE_CLOCK, 0, le(&us, 4));
      AddStep(clock, STEP_PULSE, 0);
   }
   Write(h, "clock", clock.data(), clock.size());

   // A crossfade fade, and a client's set of it.
   std::vector<uint8> fade = clock;
   std::vector<uint8> pairs;
   // Two points of 12 bytes each, an int64 time and a float: -1 at 5.0 seconds and 1 at 5.1
   // seconds. They lie within the span the clock readings cover.
   for (int i = 0; i < 2; i++)
   {
      const int64 t = 5000000000ll + i * 100000000ll;
      const float f = (i == 0) ? -1.0f : 1.0f;
      const std::vector<uint8> tb = le(&t, 8), fb = le(&f, 4);
      pairs.insert(pairs.end(), tb.begin(), tb.end());
      pairs.insert(pairs.end(), fb.begin(), fb.end());
   }
   AddStep(fade, STEP_RECEIVE_FADE, inputIndex(A(W_TIMEBASE, W_ROW, W_TRAJECTORY, W_CROSSFADE, 3)), pairs);
   ControlPointValue half;
   half.SetValueFloat(0.5f);
   // Steps that set a value take an index into the list of derived addresses, not into the inputs.
   // The fixed 0 here and the 6 in the row script depend on the order of that list.
   AddStep(fade, STEP_SET_VALUE, 0, flatValue(half));
   Write(h, "fade", fade.data(), fade.size());

   // A row playing a trajectory, a position set by a client, and the row's transform.
   std::vector<uint8> row = clock;
   // The trajectory starts at 5 seconds, the time of the first clock reading, and has the longest
   // duration an int64 can express, so it is still running at the end of the script.
   TrajectoryPlaybackTimeBase tb;
   tb.SetOnTrajectory(true);
   tb.SetMoving(true);
   tb.SetIdx(5000000000ll);
   tb.SetDuration(INT64_MAX);
   tb.SetTrajectoryID(1);
   uint8 flat[TrajectoryPlaybackTimeBase::FLAT_SIZE];
   tb.Flatten(flat);
   AddStep(row, STEP_RECEIVE_TIME_BASE, inputIndex(A(W_ROW, W_TRAJECTORY, W_TIMEBASE, 3)), le(flat, sizeof(flat)));
   ControlPointValue degrees, point, scale;
   degrees.SetValueFloat(90.0f);
   point.SetValuePoint(Point(0.25f, 0.5f));
   scale.SetValueFloat(1.0f);
   AddStep(row, STEP_RECEIVE_VALUE, inputIndex(A(W_ROW, W_TRAJECTORY, W_ROTATION, 3)), flatValue(degrees));
   AddStep(row, STEP_RECEIVE_VALUE, inputIndex(A(W_ROW, W_TRAJECTORY, W_SCALE, W_X, 3)), flatValue(scale));
   AddStep(row, STEP_SET_VALUE, 6, flatValue(point));
   AddStep(row, STEP_TOGGLE_SUBSCRIPTION, 6);
   Write(h, "row", row.data(), row.size());

   const std::vector<ControlPointAddress> derived = DerivedAddresses();
   // The counterpart of inputIndex for the derived addresses, which the steps for setting,
   // subscribing and polling refer to.
   auto derivedIndex = [&](const ControlPointAddress& a)
   {
      for (size_t i = 0; i < derived.size(); i++)
         if (derived[i] == a) return static_cast<uint8>(i);
      exit(1);
   };
   auto i64 = [&](int64 v)
   {
      ControlPointValue ret;
      ret.SetValueInt64(v);
      return flatValue(ret);
   };
   auto i32 = [&](int32 v)
   {
      ControlPointValue ret;
      ret.SetValueInt32(v);
      return flatValue(ret);
   };
   auto f32 = [&](float v)
   {
      ControlPointValue ret;
      ret.SetValueFloat(v);
      return flatValue(ret);
   };

   // A playing deck with its duration, a seek, a dropout, an end time to count down to and a time code.
   std::vector<uint8> deck = clock;
   // The deck lasts 5 seconds and has its time base at 4 seconds, one second before the first
   // clock reading. The dropout falls on 5.05 seconds, one of the readings, and the end time at
   // 5.3 lies 150 milliseconds after the last of them.
   AddStep(deck, STEP_RECEIVE_VALUE, inputIndex(A(W_REELBANK, W_DECK, W_DURATION, 1, 2)), i64(5000000000ll));
   AddStep(deck, STEP_RECEIVE_VALUE, inputIndex(A(W_REELBANK, W_DECK, W_TIMEBASE, 1, 2)), i64(4000000000ll));
   AddStep(deck, STEP_SET_VALUE, derivedIndex(A(W_REELBANK, W_DECK, W_PERCENT, 1, 2)), f32(0.5f));
   AddStep(deck, STEP_RECEIVE_VALUE, inputIndex(A(W_REELBANK, W_DROPOUT, W_TIMEBASE, 1)), i64(5050000000ll));
   AddStep(deck, STEP_RECEIVE_VALUE, inputIndex(A(W_CUELISTPLAYER, W_ACTIVE, W_TIMEBASE, 1)), i64(5300000000ll));
   // Packs the numbers 1, 2 and 3 into one integer at the bits 25, 19 and 13, in fields six bits
   // apart.
   AddStep(deck, STEP_RECEIVE_VALUE, inputIndex(A(W_SYSTEM, W_TIMECODE)), i32((1 << 25) | (2 << 19) | (3 << 13)));
   AddStep(deck, STEP_POLL_ANSWER, derivedIndex(A(W_INPUT, W_ACTIVE, W_CHANNEL, W_SET)), i32(7));
   Write(h, "deck", deck.data(), deck.size());

   // The venue's node and an object's name, then the node removed.
   std::vector<uint8> node;
   Message venue;
   (void)venue.AddString("gv_sip", "10.0.0.5");
   (void)venue.AddInt32("gv_afb", 5);
   (void)venue.AddInt64("gv_avbt", 3000000);
   (void)venue.AddString("o_name", "a name");
   (void)venue.AddString("o_cmt", "a comment");
   std::vector<uint8> flatVenue(venue.FlattenedSize());
   venue.Flatten(flatVenue.data());
   AddStep(node, STEP_NODE_UPDATE, 0, flatVenue);
   // A node update without a payload means that the node is gone. It follows the filled one, so
   // the values derived from it have to be given up again.
   AddStep(node, STEP_NODE_UPDATE, 0);
   Write(h, "node", node.data(), node.size());

   // A channel's effective level and delay with a VGroup slot moving.
   std::vector<uint8> effective;
   AddStep(effective, STEP_RECEIVE_VALUE, inputIndex(A(W_INPUT, W_VGROUP, 3, 0)), i32(1));
   AddStep(effective, STEP_RECEIVE_VALUE, inputIndex(A(W_INPUT, W_VGROUP, 3, 1)), i32(-1));
   AddStep(effective, STEP_RECEIVE_VALUE, inputIndex(A(W_TIMEBASE, W_INPUT, W_LEVEL, 3)), f32(-6.0f));
   AddStep(effective, STEP_RECEIVE_VALUE, inputIndex(A(W_INPUT, W_TRIM, 3)), f32(2.0f));
   AddStep(effective, STEP_RECEIVE_VALUE, inputIndex(A(W_TIMEBASE, W_VGROUP, W_LEVEL, 1)), f32(-3.0f));
   AddStep(effective, STEP_RECEIVE_VALUE, inputIndex(A(W_INPUT, W_DELAY, 3)), i64(100000000));
   AddStep(effective, STEP_RECEIVE_VALUE, inputIndex(A(W_INPUT, W_DELAY, W_TRIM, 3)), i64(-20000000));
   AddStep(effective, STEP_RECEIVE_VALUE, inputIndex(A(W_INPUT, W_VGROUP, 3, 0)), i32(-1));
   Write(h, "effective", effective.data(), effective.size());

   // The system level shown as text and typed, and as a normalized fraction.
   std::vector<uint8> wrappers;
   AddStep(wrappers, STEP_RECEIVE_VALUE, inputIndex(A(W_TIMEBASE, W_SYSTEM, W_LEVEL)), f32(-12.5f));
   ControlPointValue typed;
   typed.SetValueString("6");
   AddStep(wrappers, STEP_SET_VALUE, derivedIndex(A(W_ASCII, W_SYSTEM, W_LEVEL)), flatValue(typed));
   AddStep(wrappers, STEP_SET_VALUE, derivedIndex(A(W_NORMALIZED, W_INPUT, W_LEVEL, 3)), f32(0.5f));
   Write(h, "wrappers", wrappers.data(), wrappers.size());
}

/** The deck-content harness: a kind byte, then the bytes of that kind. */
void WriteDeckContent(const char* seedName, uint8 kind, const std::vector<uint8>& payload)
{
   // The kinds used below are 0 for a flat envelope, 1 for an entry's archive, 2 for an
   // auto-select text, 3 for a typed envelope, 4 for a deck's archive and 5 for a command line.
   std::vector<uint8> seed(1, kind);
   seed.insert(seed.end(), payload.begin(), payload.end());
   Write("qorvcommon_DeckContentFuzz", seedName, seed.data(), seed.size());
}

void DeckContentSeeds()
{
   using namespace qorvcommon;
   const int64 sec = 1000000000;

   // Four envelopes cover the three tables of points: one point before the loop, points before,
   // within and after it, and a single point at 5 seconds instead of at the start. The fourth is
   // the empty one, which the list below gives as null.
   ReelbankGainEnvelope simple(0);
   (void)simple.PutPoint(GAIN_ENVELOPE_TABLE_BEFORE_LOOP, 0, -6.0f);
   ReelbankGainEnvelope looped;
   (void)looped.PutPoint(GAIN_ENVELOPE_TABLE_BEFORE_LOOP, sec, -3.0f);
   (void)looped.PutPoint(GAIN_ENVELOPE_TABLE_LOOP, sec / 2, -20.0f);
   (void)looped.PutPoint(GAIN_ENVELOPE_TABLE_LOOP, 3 * sec / 2, 0.0f);
   (void)looped.PutPoint(GAIN_ENVELOPE_TABLE_AFTER_LOOP, sec, -90.0f);
   ReelbankGainEnvelope wholeTrack(0);
   (void)wholeTrack.PutPoint(GAIN_ENVELOPE_TABLE_BEFORE_LOOP, 5 * sec, -20.0f);
   const std::pair<const char*, const ReelbankGainEnvelope*> envelopes[] = {{"envelope-empty", nullptr},
                                                                            {"envelope-simple", &simple},
                                                                            {"envelope-looped", &looped},
                                                                            {"envelope-whole-track", &wholeTrack}};
   for (const auto& [name, e] : envelopes)
   {
      const ReelbankGainEnvelope empty;
      // A null pointer in the list stands for a default envelope. It is declared inside the loop,
      // next to the reference that may be bound to it, so it lives as long as that reference is
      // used.
      const ReelbankGainEnvelope& env = e ? *e : empty;
      std::vector<uint8> flat(env.FlattenedSize());
      env.Flatten(flat.data());
      WriteDeckContent(name, 0, flat);
   }

   // An entry with many fields set. The loop from 2 to 8 seconds lies within the play length of 10
   // seconds. The deck further down gets a copy of this entry, so what is set here appears in two
   // sets of seeds.
   ReelbankDeckEntry entry;
   (void)entry.SetNumberedString(3, "abc");
   entry.SetFileName("/media/show/a.wav");
   entry.SetPlayAtTime(2 * sec);
   entry.SetPlayLength(10 * sec);
   entry.SetLoopStart(2 * sec);
   entry.SetLoopEnd(8 * sec);
   entry.SetLoopCount(2);
   entry.SetSendsMode(REELBANK_SENDS_MODE_BLOCK);
   entry.SetColor(0x11223344);
   (void)entry.GetPlayChannels().AddTail(static_cast<int16>(4));
   // The envelopes are local objects, so the list gets clones of them and not the objects
   // themselves. The list is also written as text further down.
   ReelbankGainEnvelopeListRef list(new ReelbankGainEnvelopeList);
   (void)list()->GetEnvelopes().AddTail(looped.Clone());
   (void)list()->GetEnvelopes().AddTail(simple.Clone());
   entry.SetGainEnvelopes(list);
   Message full;
   (void)entry.SaveToArchive(full);
   WriteDeckContent("entry-full", 1, corvid_fuzz::FlattenChecked(full));

   // An archive made by hand with other field names than the entry above is given through its
   // setters, to reach the code that reads the older forms.
   Message older;
   (void)older.AddFloat("rbe_gn", 0.5f);
   (void)older.AddBool("rbe_usp", true);
   (void)older.AddInt8("rbe_chn", 1);
   (void)older.AddInt32("rbe_flg", 7);
   WriteDeckContent("entry-older-forms", 1, corvid_fuzz::FlattenChecked(older));

   const char* const autoSelects[] = {"Input 1-4,7; Output 2", "Input Mute 1-4 9;;Input *", "Aux 3 Input 5"};
   for (uint32 i = 0; i < 3; i++)
   {
      const std::vector<uint8> text(autoSelects[i], autoSelects[i] + strlen(autoSelects[i]));
      WriteDeckContent(("auto-select-" + std::to_string(i)).c_str(), 2, text);
   }

   // Typed texts: an options byte (time format 1, default type 0 or 1), then the text.
   const std::pair<uint8, String> typed[] = {{0x01, list()->ToString(1)},
                                             {0x12, looped.ToString(2)},
                                             {0x01, "(-1dB -2dB@00:00:01.00000) [-3dB], 6dB"},
                                             {0x11, "1-4,9"}};
   for (uint32 i = 0; i < 4; i++)
   {
      std::vector<uint8> payload(1, typed[i].first);
      payload.insert(payload.end(), typed[i].second.Cstr(), typed[i].second.Cstr() + typed[i].second.Length());
      WriteDeckContent(("typed-" + std::to_string(i)).c_str(), 3, payload);
   }

   ReelbankDeckData deck;
   deck.SetOnCompleteCommand("recall cue 4; update subcue 9");
   deck.SetOnRecallAction(REELBANK_ON_RECALL_PLAY);
   deck.GetUnits() = IndexRangeSet(1, 2);
   deck.GetDecks() = IndexRangeSet(3, 3);
   deck.SetTrim(-1.5f);
   // A copy of the entry, since the deck keeps its entries by reference. The keys 7, 2 and 5 are
   // put in without order, so a reader cannot count on ascending keys.
   Ref<ReelbankDeckEntry> track(new ReelbankDeckEntry(entry));
   (void)deck.PutEntry(7, track);
   Ref<ReelbankDeckEntry> command(new ReelbankDeckEntry);
   command()->SetAction(REELBANK_ACTION_COMMAND);
   // A command entry keeps its command in the file name. This one contains a line break and so two
   // commands.
   command()->SetFileName("go\nrecall cue 12");
   (void)deck.PutEntry(2, command);
   Ref<ReelbankDeckEntry> pending(new ReelbankDeckEntry);
   pending()->SetAction(REELBANK_ACTION_SINE_WAVE);
   (void)deck.PutEntry(5, pending);
   deck.SetAutoSelectsFromString("Input 1-4,7; Output 2");
   MessageRef deckMsg = GetMessageFromPool();
   (void)deck.SaveToArchive(*deckMsg());
   // One deck in two forms, plain and deflated, and then a message that has just the type code of
   // a deck, for which all fields take their defaults.
   WriteDeckContent("deck-full", 4, corvid_fuzz::FlattenChecked(*deckMsg()));
   WriteDeckContent("deck-deflated", 4, corvid_fuzz::FlattenChecked(*DeflateMessage(deckMsg, 6, true)()));
   WriteDeckContent("deck-default", 4, corvid_fuzz::FlattenChecked(Message(SUBCUE_TYPE_REELBANK_DECK)));

   const char* const lines[] = {"Recall Cue 12; update cue 12", "go\r\nrecall\tsubcue 3",
                                "say \"a  b\"\\; recall cue 4"};
   for (uint32 i = 0; i < 3; i++)
      WriteDeckContent(("command-line-" + std::to_string(i)).c_str(), 5,
                       std::vector<uint8>(lines[i], lines[i] + strlen(lines[i])));
}

/** One seed of SubcueArchiveFuzz: the options byte (bit 0 compact, bit 1 deflate), then the archive's flat form. */
void WriteSubcueArchive(const char* seedName, uint8 options, const Message& archive)
{
   // The options byte says what the harness is to do with the archive, not what has been done to
   // it. An archive that is deflated already is written with option 0.
   std::vector<uint8> seed(1, options);
   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(archive);
   seed.insert(seed.end(), flat.begin(), flat.end());
   Write("qorvcommon_SubcueArchiveFuzz", seedName, seed.data(), seed.size());
}

void SubcueArchiveSeeds()
{
   using namespace qorvcommon;
   const auto set = [](const char* text)
   {
      IndexedBlockAddressSet s;
      (void)s.FromString(text, true);
      return s;
   };
   // Builds a target from its five parts, so an entry fits on one line in the table below.
   const auto target = [](const ControlPointValue& v, uint32 wait, uint32 fade, uint8 op, bool enabled)
   {
      MixerParameterValueTarget t;
      t.SetValue(v);
      t.SetWaitTime(wait);
      t.SetFadeTime(fade);
      t.SetOperation(op);
      t.SetEnabled(enabled);
      return t;
   };
   ControlPointValue level, text, on, point, big;
   level.SetValueFloat(-6.0f);
   text.SetValueString("Lead vocal");
   on.SetValueBool(true);
   point.SetValuePoint(Point(0.25f, -0.5f));
   big.SetValueInt64(1LL << 40);

   MixerParameterSubcueData mixer;
   // The entries overlap on purpose: channel 3 is in the range 1-8 and has an entry of its own
   // that adds to it, and the star covers the outputs named in the rows after it. The values are
   // of different types, one row is disabled, and one operation subtracts.
   const std::pair<const char*, MixerParameterValueTarget> entries[] = {
       {"Input Level 1-8", target(level, 500, 2000, MIXER_PARAMETER_OPERATION_SET, true)},
       {"Input Level 3", target(level, 0, 0, MIXER_PARAMETER_OPERATION_ADD, true)},
       {"Input Name 1-2", target(text, 0, 0, MIXER_PARAMETER_OPERATION_SET, true)},
       {"Input Mute 1,3,5-7", target(on, 0, 0, MIXER_PARAMETER_OPERATION_SET, true)},
       {"Input Pan 2", target(point, 0, 0, MIXER_PARAMETER_OPERATION_SUBTRACT, true)},
       {"Output Level *", target(level, 0, 1000, MIXER_PARAMETER_OPERATION_SET, true)},
       {"Output Level 4", target(big, 0, 0, MIXER_PARAMETER_OPERATION_SET, true)},
       {"Output Level 5-6", target(level, 0, 0, MIXER_PARAMETER_OPERATION_SET, false)},
       {"Input Parametric Level 1-2 1,3", target(level, 0, 0, MIXER_PARAMETER_OPERATION_SET, true)},
   };
   for (const auto& [text, t] : entries)
      (void)mixer.GetEntries().AddTail(MixerParameterAddressesEntryRef(new MixerParameterAddressesEntry(set(text), t)));
   ControlPointAddress input;
   (void)input.FromString("Input", true);
   (void)mixer.GetAutoSelects().Put(input, Ref<IndexRangeSet>(new IndexRangeSet(0, 3)));
   MessageRef mixerMsg = GetMessageFromPool();
   (void)mixer.SaveToArchive(*mixerMsg());
   // The same archive three times with the options 0, 1 and 3, the last being compact and deflate
   // together. The fourth seed holds it in deflated form, which the harness has to unpack before
   // it can read the entries.
   WriteSubcueArchive("mixer-full", 0, *mixerMsg());
   WriteSubcueArchive("mixer-compact", 1, *mixerMsg());
   WriteSubcueArchive("mixer-deflated-compact", 3, *mixerMsg());
   WriteSubcueArchive("mixer-stored-deflated", 0, *DeflateMessage(mixerMsg, 9, true)());

   CommandSubcueData commands;
   // Two commands: one that waits and one that is switched off and has a comment but no text.
   CommandEntryRef go(new CommandEntry);
   go()->SetCommandText("recall cue 4");
   go()->SetWaitTime(1500);
   (void)commands.GetEntries().AddTail(go);
   CommandEntryRef off(new CommandEntry);
   off()->SetEnabled(false);
   off()->SetComment("later");
   (void)commands.GetEntries().AddTail(off);
   Message commandMsg;
   (void)commands.SaveToArchive(commandMsg);
   WriteSubcueArchive("commands", 0, commandMsg);
   WriteSubcueArchive("commands-deflated", 2, commandMsg);

   ReelbankDeckData deck;
   deck.GetUnits() = IndexRangeSet(1, 2);
   deck.SetOnCompleteCommand("recall cue 4");
   Message deckMsg;
   (void)deck.SaveToArchive(deckMsg);
   WriteSubcueArchive("deck", 0, deckMsg);

   // Archives of about 32 KiB that would inflate to twice the limit: a subcue, and a deck carried by a mixer
   // subcue's one entry.
   WriteSubcueArchive("deflated-bomb", 0, *DeflatedBomb(*mixerMsg(), CUE_BOMB_SIZE)());
   // The deflated deck is wrapped in a value, the value in an entry and the entry in a subcue. The
   // outer archive is not deflated, so the limit has to be applied again where the carried message
   // is opened.
   ControlPointValue carried;
   carried.SetValueMessage(DeflatedBomb(deckMsg, CUE_BOMB_SIZE));
   MixerParameterSubcueData carrier;
   (void)carrier.GetEntries().AddTail(MixerParameterAddressesEntryRef(
       new MixerParameterAddressesEntry(set("Reelbank Deck Media 1 2"), target(carried, 0, 0, 0, true))));
   Message carrierMsg;
   (void)carrier.SaveToArchive(carrierMsg);
   WriteSubcueArchive("deck-in-mixer-deflated-bomb", 0, carrierMsg);

   // A deflated subcue whose block states more than the format allows (0xFF000000 bytes): a broken block, not one
   // over the limit.
   const ByteBufferRef mixerFlat = mixerMsg()->FlattenToByteBuffer();
   const ByteBufferRef overFormat =
       mixerFlat() ? DeflateByteBuffer(mixerFlat()->GetBuffer(), mixerFlat()->GetNumBytes(), 9) : mixerFlat;
   Message overFormatMsg(mixerMsg()->what);
   // The size check comes before the write below, which touches the bytes 4 to 7 of the block.
   // With fewer than 8 bytes it would run past the end.
   if ((overFormat() == nullptr) || (overFormat()->GetNumBytes() < 8) ||
       overFormatMsg.AddFlat(CORVID_ZLIB_FIELD_NAME_STRING, overFormat).IsError())
      exit(1);
   // The four bytes are 0xFF000000 in little endian and replace the inflated size in the block's
   // header. The compressed data behind it stay as they were, so the header and the data no longer
   // agree.
   memcpy(overFormat()->GetBuffer() + 4, "\x00\x00\x00\xff", 4);
   WriteSubcueArchive("deflated-size-beyond-format", 0, overFormatMsg);

   // Addresses with a token past their control point's ([Input, Level, channel] takes three): regrouped, the rows
   // that differ only there become one.
   MixerParameterSubcueData pastTokens;
   for (const char* text : {"Input Level 2", "Input Level 2-3 5", "Input Parametric Level 1-2 1,3"})
      (void)pastTokens.GetEntries().AddTail(MixerParameterAddressesEntryRef(
          new MixerParameterAddressesEntry(set(text), target(level, 0, 0, MIXER_PARAMETER_OPERATION_SET, true))));
   Message pastTokensMsg;
   (void)pastTokens.SaveToArchive(pastTokensMsg);
   WriteSubcueArchive("mixer-tokens-past-control-point", 1, pastTokensMsg);

   // Read compact, 200 entries of a few scattered indices per slot (under 50 KiB) would pack into 150 MiB.
   MixerParameterSubcueData scattered;
   // Seven slots have 4 separate indices and the last has 3, so one entry splits into 4^7 * 3 =
   // 49152 single blocks. For 200 entries that is 9830400, which at 16 bytes each makes the 150
   // MiB.
   for (int i = 0; i < 200; i++)
      (void)scattered.GetEntries().AddTail(MixerParameterAddressesEntryRef(
          new MixerParameterAddressesEntry(set("1,3,5,7 1,3,5,7 1,3,5,7 1,3,5,7 1,3,5,7 1,3,5,7 1,3,5,7 1,3,5"),
                                           target(level, 0, 0, MIXER_PARAMETER_OPERATION_SET, true))));
   Message scatteredMsg;
   (void)scattered.SaveToArchive(scatteredMsg);
   WriteSubcueArchive("compact-scattered-sets", 1, scatteredMsg);
}

/** The packet a writer made. */
std::vector<uint8> PacketBytes(const qorvcommon::OSCbuf_struct& buf)
{
   // Copies the finished packet out of the writer's buffer. The buffer is used again for the next
   // packet, so the copy has to be made before it is initialised anew.
   return std::vector<uint8>(qorvcommon::OSC_getPacket(buf),
                             qorvcommon::OSC_getPacket(buf) + qorvcommon::OSC_packetSize(buf));
}

/** OSC packets made with the library's writer: every argument type, nested value lists and messages, bundles. */
std::vector<std::vector<uint8>> OSCSeedPackets()
{
   using namespace qorvcommon;
   // All packets are built in one storage array, one after the other: initialise, write, copy into
   // the list. Their order fixes the names packet-0, packet-1 and so on, and the command subcue
   // seeds take the first one as their data.
   std::vector<std::vector<uint8>> packets;
   uint8 storage[2048];
   OSCbuf_struct buf;

   OSC_initBuffer(buf, sizeof(storage), storage);
   const uint8 blob[] = {1, 2, 3, 4, 5};
   (void)OSC_writeAddressAndTypes(buf, "/all/types", ",ifhtsbPATFNI");
   (void)OSC_writeIntArg(buf, -7);
   (void)OSC_writeFloatArg(buf, 1.5f);
   (void)OSC_writeInt64Arg(buf, 1LL << 40);
   (void)OSC_writeTimeTagArg(buf, OSCTT_PlusSeconds(2208988800ULL << 32, 1.5f));
   (void)OSC_writeStringArg(buf, "text");
   (void)OSC_writeBlobArg(buf, sizeof(blob), blob, 'b');
   (void)OSC_writePointArg(buf, Point(0.25f, -4.0f));
   (void)OSC_writeAddressArg(buf, qorvcommon::ControlPointAddress(0x8018, 2, 5));
   packets.push_back(PacketBytes(buf));

   // A value list holding a message, and a flattened Message and geometry archive as 'M' and 'C'.
   const std::vector<uint8> inner = packets.back();
   Message msg(1234);
   (void)msg.AddString("s", "x");
   const std::vector<uint8> flatMsg = corvid_fuzz::FlattenChecked(msg);
   Message geometry;
   (void)CoreGeometry().SaveToArchive(geometry);
   const std::vector<uint8> flatGeometry = corvid_fuzz::FlattenChecked(geometry);
   OSC_initBuffer(buf, sizeof(storage), storage);
   (void)OSC_writeAddressAndTypes(buf, "/nested", ",VMC");
   (void)OSC_writeBlobArg(buf, static_cast<int32>(inner.size()), inner.data(), 'V');
   (void)OSC_writeBlobArg(buf, static_cast<int32>(flatMsg.size()), flatMsg.data(), 'M');
   (void)OSC_writeBlobArg(buf, static_cast<int32>(flatGeometry.size()), flatGeometry.data(), 'C');
   packets.push_back(PacketBytes(buf));

   // Bundles: nested, time-tagged, with messages for exact and pattern-matched methods.
   OSC_initBuffer(buf, sizeof(storage), storage);
   (void)OSC_openBundle(buf, OSCTT_Immediately());
   (void)OSC_writeAddressAndTypes(buf, "/a", ",i");
   (void)OSC_writeIntArg(buf, 1);
   (void)OSC_openBundle(buf, 5ULL << 32);
   (void)OSC_writeAddressAndTypes(buf, "/?", ",s");
   (void)OSC_writeStringArg(buf, "x");
   (void)OSC_writeAddress(buf, "/{a,ab}");
   (void)OSC_closeBundle(buf);
   (void)OSC_writeAddress(buf, "/null");
   (void)OSC_writeAddressAndTypes(buf, "/mixer/*", ",f");
   (void)OSC_writeFloatArg(buf, 0.5f);
   (void)OSC_closeAllBundles(buf);
   // The bundle is open until this point: it holds a message for "/a", an inner bundle with two
   // pattern addresses, and two more messages. The inner time tag is 5 in the upper 32 bits, the
   // whole seconds.
   packets.push_back(PacketBytes(buf));

   // This message has an address and then a string where the type string would be, written as an
   // ordinary argument. A reader has to decide whether the comma makes it a type string.
   OSC_initBuffer(buf, sizeof(storage), storage);
   (void)OSC_writeAddress(buf, "/x[a-c]*y");
   (void)OSC_writeStringArg(buf, ",bare");
   packets.push_back(PacketBytes(buf));
   return packets;
}

void OSCSeeds()
{
   // The packets are stored for two harnesses: as they are for the one that reads arguments, and
   // behind a byte 0 for the receiver. In the receiver's seeds, a first byte of 1 means a pattern
   // and an address instead of a packet.
   const std::vector<std::vector<uint8>> packets = OSCSeedPackets();
   for (size_t i = 0; i < packets.size(); i++)
   {
      const std::string name = "packet-" + std::to_string(i);
      Write("qorvcommon_OSCArgsFuzz", name.c_str(), packets[i].data(), packets[i].size());
      std::vector<uint8> received(1, 0);
      received.insert(received.end(), packets[i].begin(), packets[i].end());
      Write("qorvcommon_OSCReceiverFuzz", name.c_str(), received.data(), received.size());
   }
   // Patterns as long as a packet allows, to be read against every method of the harness's address space: one
   // whose stars keep a single state alive, one with a long literal start, one whose alternatives keep hundreds
   // alive, and one that enters its alternatives at every name character (it spends the packet's matching work:
   // dropped, logged).
   std::string alternatives = "/{";
   for (int i = 0; i < 1000; i++) alternatives += "x,";
   alternatives += "m1}";
   std::string everywhere = "/*{";
   for (int i = 0; i < 679; i++) everywhere += "ab,";
   everywhere += "c}";
   // The patterns have 2040, 2041, 2005 and 2042 characters. A string in a packet ends with at
   // least one zero and is filled up to a multiple of four, so 2042 takes 2044 bytes. With 4 for
   // the type string that makes 2048, the size of the storage, and no pattern of more than 2043
   // characters would fit.
   const std::string longPatterns[] = {"/m1" + std::string(2037, '*'), "/" + std::string(2039, 'x') + "*", alternatives,
                                       everywhere};
   for (size_t i = 0; i < sizeof(longPatterns) / sizeof(longPatterns[0]); i++)
   {
      uint8 storage[2048];
      qorvcommon::OSCbuf_struct buf;
      qorvcommon::OSC_initBuffer(buf, sizeof(storage), storage);
      (void)qorvcommon::OSC_writeAddressAndTypes(buf, longPatterns[i].c_str(), ",");
      std::vector<uint8> received(1, 0);
      const std::vector<uint8> packet = PacketBytes(buf);
      received.insert(received.end(), packet.begin(), packet.end());
      Write("qorvcommon_OSCReceiverFuzz", ("long-pattern-" + std::to_string(i)).c_str(), received.data(),
            received.size());
   }

   // Four pairs of a pattern and an address that it fits: a star, a negated range, alternatives
   // and an escaped star. The inner size of 24 has to hold the longest text with its zero.
   const char patterns[][2][24] = {{"/a/*", "/a/b"}, {"/[!a-c]x", "/dx"}, {"/{foo,bar}x", "/barx"}, {"/a\\*", "/a*"}};
   for (size_t i = 0; i < sizeof(patterns) / sizeof(patterns[0]); i++)
   {
      std::vector<uint8> seed(1, 1);
      // The length is one more than strlen, so the pattern's closing zero is copied too and
      // separates it from the address. The address is copied without one.
      seed.insert(seed.end(), patterns[i][0], patterns[i][0] + strlen(patterns[i][0]) + 1);
      seed.insert(seed.end(), patterns[i][1], patterns[i][1] + strlen(patterns[i][1]));
      Write("qorvcommon_OSCReceiverFuzz", ("pattern-" + std::to_string(i)).c_str(), seed.data(), seed.size());
   }
}

// The kinds are 0 for an archived subcue and 1 for the text of a wait time.
void WriteCommandSubcueSeed(const char* seedName, uint8 kind, const std::vector<uint8>& payload)
{
   std::vector<uint8> seed(1, kind);
   seed.insert(seed.end(), payload.begin(), payload.end());
   Write("qorvcommon_CommandSubcueFuzz", seedName, seed.data(), seed.size());
}

void CommandSubcueSeeds()
{
   using namespace qorvcommon;
   CommandSubcueData subcue;
   // Takes the packet with all argument types by copy, so it outlives the temporary list it comes
   // from. It becomes the command data of the three entries below.
   const std::vector<uint8> packet = OSCSeedPackets()[0];
   // The three entries differ through i: the waiting times are 1000, 500 and 0, the middle entry
   // is disabled, and the last has the user flag set. As i is unsigned, 2 - i would wrap to a huge
   // number if the loop went further than three.
   for (uint32 i = 0; i < 3; i++)
   {
      CommandEntryRef e(new CommandEntry);
      e()->SetTypeText((i == 0) ? "External_Control" : "OSC");
      e()->SetCommandText("go");
      e()->SetComment("note %1 [x");
      e()->SetWaitTime(500 * (2 - i));
      e()->SetWaitTimeSubOffset(static_cast<uint16>(i));
      e()->SetEnabled(i != 1);
      e()->SetIcon(static_cast<int32>(i));
      e()->SetTTTMode(static_cast<int32>(i + 1));
      e()->SetTTTKey("key");
      e()->SetTTTUser(i == 2);
      (void)e()->GetGUIMessage().AddInt32("x", 1);
      e()->SetCommandData(GetByteBufferFromPool(static_cast<uint32>(packet.size()), packet.data()));
      (void)e()->GetReferences().GetOrPut("cue")->AddTail(static_cast<int32>(i + 5));
      (void)subcue.GetEntries().AddTail(e);
   }
   Message archive;
   (void)subcue.SaveToArchive(archive);
   WriteCommandSubcueSeed("subcue", 0, corvid_fuzz::FlattenChecked(archive));

   // An entry in the older form.
   Message old(SUBCUE_TYPE_COMMANDS);
   MessageRef entry = GetMessageFromPool(0);
   (void)entry()->AddString("se_type", "External_Control");
   (void)entry()->AddString("se_cmd", "go");
   (void)entry()->AddInt32("se_wt", 250);
   (void)entry()->AddMessage("se_gui", GetMessageFromPool(3));
   (void)old.AddMessage("ssd_ext", entry);
   WriteCommandSubcueSeed("older-names", 0, corvid_fuzz::FlattenChecked(old));

   int n = 0;
   // The first two have the form the library shows, with letters in brackets for the order within
   // one time. The others are a bare number and a time with letters but no brackets. The counter
   // in the name numbers the seeds from 0.
   for (const char* text : {"1.50s (b)", "0.25s (aa)", "5000", "1.5 AB"})
      WriteCommandSubcueSeed(("wait-" + std::to_string(n++)).c_str(), 1, std::vector<uint8>(text, text + strlen(text)));
}

void TextCommandLineSeeds()
{
   using namespace qorvcommon;
   struct Alias
   {
      const char* name;
      std::vector<const char*> values;
   };
   const Alias aliases[] = {{"players", {"1", "2"}}, {"cues", {"players", "7"}}, {"!off", {"x;y"}}};
   // The header starts with the number of alias lines as a raw byte, which has to be equal to the
   // number of rows in the table above. The lines follow as name=values, each closed by a line
   // break, and then the command line runs to the end.
   std::string header(1, static_cast<char>(3));
   for (const Alias& a : aliases)
   {
      // The values pass through the library's own formatter, so a value such as "x;y" is written
      // in a way that does not split it in two when it is read. The alias "cues" names another
      // alias among its values.
      Queue<String> values;
      for (const char* v : a.values) (void)values.AddTail(v);
      header += std::string(a.name) + "=" + CoreAlias::GetAliasValuesString(values).Cstr() + "\n";
   }
   // The lines together touch many commands and their option words, quoted texts, escaped
   // separators and alias names after a dollar sign. Each is put behind the same header, so the
   // aliases are known in all of them.
   const char* lines[] = {
       "go; stop",
       "RECALL SUBCUE 7",
       "prev 2 player 4; top; bottom 3",
       "go $players; recall cue $cues",
       "set Input 1 Level = -6 waittime=2; fade Input 1-3 Level up 3 over 2 seconds",
       "step Input 1 Name = a\\,b,,c bundletime=5",
       "osc /a (int32)5, (float)1.5, (string)\"x, y\", (bool)off, (null), (int64)-7, (point)1 2, (blob)01 02",
       "saveprojecttoflash autostart=no startupcue=3; openprojectfromflash serialnumber=4",
       "print maxdepth=2 a; watch quietly b; wait 1.5; testabc x",
       "heypython 3 print(1); runpython 2 modulenamefilter=io* lib.py x; trigger \"two  words\"",
       "setalias n = a, b; setavbconnection a -> b latency=5; removeavbconnections a; enablemodule m n",
       "get x = Input 1 Level; go a_NULL_IGNORE_b; cancel all; ping a",
   };
   uint32 n = 0;
   for (const char* line : lines)
   {
      const std::string seed = header + line;
      Write("qorvcommon_TextCommandLineFuzz", ("line" + std::to_string(n++)).c_str(), seed.data(), seed.size());
   }

   // Lines that cost work growing with the square of their length before that work was made linear: option words
   // amid long runs of other words, thousands of '$' words (one level of recursion each), an alias of thousands of
   // values and wildcard values that name further aliases. Sized for lines of up to 8 KB and of up to 64 KB.
   auto repeated = [](const std::string& piece, size_t bytes)
   {
      std::string s;
      while (s.size() + piece.size() <= bytes) s += piece;
      return s;
   };
   auto writeLine = [](const char* seedName, const std::string& aliasLines, uint8 numAliases, const std::string& line)
   {
      const std::string seed = std::string(1, static_cast<char>(numAliases)) + aliasLines + line;
      Write("qorvcommon_TextCommandLineFuzz", seedName, seed.data(), seed.size());
   };
   // The two sizes stay a little below 8 KB and 64 KB, which leaves room for the header and the
   // fixed words of a line.
   for (const size_t bytes : {8000u, 65000u})
   {
      const std::string size = (bytes > 8000) ? "-64k" : "-8k";
      // The shortest option words between two equal runs of the shortest other words: each removal moved a run.
      const size_t run = bytes / 4;
      // A quarter of the line is other words, then come the options, then another quarter of other
      // words. The 30 taken off cover "nop" and " bundletime=5", 16 characters together, so the
      // line stays below the chosen size.
      writeLine(("long-options" + size).c_str(), "", 0,
                "nop" + repeated(" x", run) + " bundletime=5" + repeated(" waittime=", bytes - 2 * run - 30) +
                    repeated(" x", run));
      // The short line consists of lone dollar signs. The long one has a half of those and a half
      // of uses of the alias "one", so both kinds of word occur in great number.
      writeLine(("many-dollars" + size).c_str(), "one=v\n", 1,
                (bytes > 8000) ? ("nop" + repeated(" $", bytes / 2) + repeated(" $one", bytes / 2 - 10))
                               : ("nop" + repeated(" $", bytes)));
      Queue<String> values;
      // An eighth of the size gives 1000 values for the short seed and 8125 for the long one. The
      // command line itself is short; the length comes from putting the values in.
      for (uint32 i = 0; i < bytes / 8; i++) (void)values.AddTail(String("v%1").Arg(i));
      writeLine(("many-values" + size).c_str(),
                std::string("many=") + CoreAlias::GetAliasValuesString(values).Cstr() + "\n", 1, "trigger $many");
   }
   std::string wildcards;
   // Each of the seven aliases has the values "a*", its own "b" pattern and "c". The first of
   // these names all seven again, so replacing them has to stop at a name that is already being
   // replaced. The 7 passed below is the number of these lines.
   for (int i = 0; i < 7; i++) wildcards += "a" + std::to_string(i) + "=a*;b" + std::to_string(i) + "*;c\n";
   writeLine("wildcard-values", wildcards, 7, "trigger $a*; go $a0 $A1 $a2");
}

// Tables of name=value lines as a module reports its state. The first is complete and mostly
// regular, the others have units, missing parts, question marks and placeholders in their values.
// The last number of the third one's flags is 2 to the power of 31, one beyond an int32.
void StatusTextSeeds()
{
   const char* tables[] = {
       "modulename=IO 1\nmoduletype=MISC-1-2\ntemperature=/w40/80/50/66\nvoltage=1.0/2.0/1/5.01/1\nxps=232\ncpu=95\n"
       "ram=/c96\nprocesses=450\nreg=10/10\nfanstalled=0/1/0/2\nuptime=90000000\nhbdiff=-150000000\n"
       "fw_version=2.4.1\nfpga_version=2.4.2 beta\ngptp=1\nstatus=booting\nrole=main\niostat=Unlocked\n"
       "iott=two\\nlines\ngflags=1074135043\ncfg_err=x\nacfgerr=y\navb_error=z\nlogp=96/100\nuserp=1/3\nrodbits=3",
       "modulename=a,\"b\"\ntemperature=55\nvoltage=12.5/3.3/9\nhbdiff=???\ngflags=0\niostat=\nrodbits=0",
       "temperature=40/F/50/50\nxps=/c100\nram=79.9\nreg=9\ngflags=2147483648\nlogp=5/0\nrole=%1%3",
   };
   uint32 n = 0;
   for (const char* t : tables)
      Write("qorvcommon_StatusTextFuzz", ("table" + std::to_string(n++)).c_str(), t, strlen(t));

   // 32 000 stalled fans in the 64 KiB the harness takes: every summary of them must stay linear.
   std::string fans = "fanstalled=";
   while (fans.size() + 2 <= 65536) fans += "1/";
   // The key takes 11 characters and each fan 2, so 32762 fans fit and the text has 65535 bytes,
   // just within the limit of 65536.
   Write("qorvcommon_StatusTextFuzz", "fanstalled-64k", fans.data(), fans.size());
}

// Takes the corpus folder as its single argument. The exit status is 2 for a wrong call, 1 when a
// seed could not be made or written, and 0 at the end of the list.
int main(int argc, char** argv)
{
   if (argc != 2)
   {
      fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
      return 2;
   }
   // Must come before the first seed function, as Write builds its paths from it. Only the last
   // folder of the path is made below; the folders above it have to exist.
   _root = argv[1];
   (void)mkdir(_root.c_str(), 0755);
   // The functions do not pass anything to each other, so their order is free. Where two of them
   // write into one harness's folder, as ValueListSeeds and SetArchiveSeeds do, different names
   // keep their seeds apart.
   MessageSeeds();
   TemplateSeeds();
   QueryFilterSeeds();
   AddressSeeds();
   ZLibSeeds();
   MatcherSeeds();
   ArgumentSeeds();
   GatewaySeeds();
   PacketGatewaySeeds();
   TimeSeeds();
   DBObjectSeeds();
   ModuleTextSeeds();
   ControlPointAddressSeeds();
   TimeBaseSeeds();
   QorvcommonSeeds();
   IndexRangeSetSeeds();
   IndexSequenceSeeds();
   ConnectInfoSeeds();
   CoreGeometrySeeds();
   ValueListSeeds();
   ValueTextSeeds();
   AddressInfoSeeds();
   IndexedBlockSeeds();
   SetArchiveSeeds();
   SimSystemSeeds();
   NetworkControlPointReplySeeds();
   TesseraWatcherSeeds();
   TrajectoryWatcherSeeds();
   ReelbankDeckWatcherSeeds();
   DiscoveryReplySeeds();
   ConnectionSeeds();
   LinkMessageSeeds();
   MeterSeeds();
   AutomationReplySeeds();
   HubReplySeeds();
   DatabasePathIdSeeds();
   MeteringGatewayDecodeSeeds();
   ValueTreeStreamCheckSeeds();
   StateChunkCheckSeeds();
   NormalizerSeeds();
   DerivedRecordInputsSeeds();
   DisplayNormalizerSeeds();
   DeckContentSeeds();
   OSCSeeds();
   CommandSubcueSeeds();
   SubcueArchiveSeeds();
   TextCommandLineSeeds();
   StatusTextSeeds();
   return 0;
}
