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

using namespace corvid;

namespace
{

std::string _root;

void Write(const char* harness, const char* seedName, const void* bytes, size_t size)
{
   const std::string dir = _root + "/" + harness;
   (void)mkdir(dir.c_str(), 0755);
   const std::string path = dir + "/" + seedName;
   FILE* f = fopen(path.c_str(), "wb");
   if ((f == nullptr) || (fwrite(bytes, 1, size, f) != size))
   {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      exit(1);
   }
   fclose(f);
}

void WriteText(const char* harness, const char* seedName, const String& text)
{
   Write(harness, seedName, text.Cstr(), text.Length());
}

void WriteMessage(const char* harness, const char* seedName, const Message& msg)
{
   const std::vector<uint8> flat = corvid_fuzz::FlattenChecked(msg);
   Write(harness, seedName, flat.data(), flat.size());
}

/** One field of every flattenable kind, each once as a single value and once as several. */
MessageRef AllKinds()
{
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
         const uint8 raw[] = {1, 2, 3, static_cast<uint8>(i)};
         (void)m()->AddData("raw" + suffix, B_RAW_TYPE, raw, sizeof(raw));
         MessageRef child = GetMessageFromPool(MakeTypeCode("chld"));
         (void)child()->AddInt32("x", i);
         (void)m()->AddMessage("m" + suffix, child);
      }
   }
   return m;
}

void MessageSeeds()
{
   const char* h = "corvid_MessageUnflattenFuzz";
   WriteMessage(h, "empty", Message());

   Message small(MakeTypeCode("qnt4"));
   (void)small.AddInt32("a", 1);
   WriteMessage(h, "one-int", small);

   WriteMessage(h, "all-kinds", *AllKinds()());

   MessageRef deep = GetMessageFromPool(1);
   for (int level = 0; level < 5; level++)
   {
      MessageRef outer = GetMessageFromPool(static_cast<uint32>(level + 2));
      (void)outer()->AddMessage("in", deep);
      (void)outer()->AddString("level", "x");
      deep = outer;
   }
   WriteMessage(h, "nested", *deep());
}

/** A length-prefixed message's flat form, followed by tail: the layout of the two-part seeds. */
std::vector<uint8> Prefixed(const Message& first, const std::vector<uint8>& tail)
{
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
   const MessageRef tmpl = msg.CreateMessageTemplate();
   std::vector<uint8> payload(msg.TemplatedFlattenedSize(*tmpl()));
   msg.TemplatedFlatten(*tmpl(), payload.data());
   const std::vector<uint8> seed = Prefixed(*tmpl(), payload);
   Write("corvid_MessageTemplateFuzz", seedName, seed.data(), seed.size());
}

void TemplateSeeds()
{
   Message small(MakeTypeCode("qnt4"));
   (void)small.AddInt32("a", 1);
   (void)small.AddString("name", "x");
   WriteTemplated("small", small);
   WriteTemplated("all-kinds", *AllKinds()());
}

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
   const MessageRef target = AllKinds();
   // Every kind in its empty state.
   const ConstRef<QueryFilterFactory> factory = GetGlobalQueryFilterFactory();
   for (uint32 code = QUERY_FILTER_TYPE_WHATCODE; code < QUERY_FILTER_TYPE_AFTER_LAST; code++)
   {
      const ConstRef<QueryFilter> f = factory()->CreateQueryFilter(code);
      if (f() == nullptr) continue;
      char name[32];
      snprintf(name, sizeof(name), "empty-%c", static_cast<char>(code & 0xFF));
      WriteFilter(name, *f(), *target());
   }
   // A few filled ones that look at the target's fields.
   WriteFilter("int32-equal", Int32QueryFilter("i321", Int32QueryFilter::OP_EQUAL_TO, 70000), *target());
   WriteFilter("string-wildcard", StringQueryFilter("s1", StringQueryFilter::OP_SIMPLE_WILDCARD_MATCH, "h*o"),
               *target());
   Ref<OrQueryFilter> any(new OrQueryFilter());
   (void)any()->GetChildren().AddTail(
       ConstRef<QueryFilter>(new Int32QueryFilter("x", Int32QueryFilter::OP_LESS_THAN, 5)));
   (void)any()->GetChildren().AddTail(
       ConstRef<QueryFilter>(new StringQueryFilter("s1", StringQueryFilter::OP_CONTAINS, "ell")));
   WriteFilter("or-nested", MessageQueryFilter("m1", ConstRef<QueryFilter>(any)), *target());
}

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

void ZLibSeeds()
{
   const char* h = "corvid_ZLibInflateFuzz";
   const char text[] = "a text that says a text that says a text again and again and again";
   for (int mode = 0; mode < 2; mode++)
   {
      ZLibCodec codec;
      std::vector<uint8> seed(1, static_cast<uint8>(mode));
      for (int block = 0; block < 1 + mode; block++) // the stream seed holds a dependent second block
      {
         ByteBuffer out;
         if (codec.Deflate(reinterpret_cast<const uint8*>(text), sizeof(text), (block == 0), out).IsError()) exit(1);
         seed.insert(seed.end(), out.GetBuffer(), out.GetBuffer() + out.GetNumBytes());
      }
      Write(h, (mode == 0) ? "block" : "stream", seed.data(), seed.size());
   }
   const MessageRef deflated = DeflateMessage(AllKinds(), 6, true);
   const ByteBufferRef block = deflated()->GetFlat("_zlib");
   if (block() == nullptr) exit(1);
   std::vector<uint8> seed(1, 2);
   seed.insert(seed.end(), block()->GetBuffer(), block()->GetBuffer() + block()->GetNumBytes());
   Write(h, "message", seed.data(), seed.size());
}

void MatcherSeeds()
{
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
}

void ArgumentSeeds()
{
   const char* h = "corvid_ArgumentParsingFuzz";
   Message args;
   (void)args.AddString("port", "2960");
   (void)args.AddString("name", "Input 12 # not a comment");
   (void)args.AddString("name", "say \"hi\"");
   (void)args.AddString("verbose", "");
   WriteText(h, "line", UnparseArgs(args));
   MessageRef section = GetMessageFromPool();
   (void)section()->AddString("host", "[fe80::1]:9999");
   (void)section()->AddString("enabled", "yes");
   (void)args.AddMessage("server", section);
   WriteText(h, "file", UnparseFile(args));
   WriteText(h, "connect", "localhost:80");
}

void GatewaySeeds()
{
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
      while (gw.HasBytesToOutput())
         if (gw.DoOutput() <= 0) exit(1);
      std::vector<uint8> seed(1, static_cast<uint8>(7 + 10 * (encoding - MESSAGE_IO_GATEWAY_ENCODING_DEFAULT)));
      seed.insert(seed.end(), out()->GetBuffer(), out()->GetBuffer() + out()->GetNumBytes());
      char name[16];
      snprintf(name, sizeof(name), "enc%u", encoding - MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
      Write("corvid_MessageIOGatewayFuzz", name, seed.data(), seed.size());
   }
}

void TimeSeeds()
{
   const char* h = "corvid_HumanReadableTimeFuzz";
   WriteText(h, "time", GetHumanReadableTimeString(1700000000ULL * 1000000, TIME_TYPE_LOCAL));
   WriteText(h, "interval", GetHumanReadableTimeIntervalString(93784005006ULL));
   WriteText(h, "signed", GetHumanReadableSignedTimeIntervalString(-1500000));
   WriteText(h, "decimal", "1.5 hours, 2 weeks 3ms");
   WriteText(h, "forever", GetHumanReadableTimeIntervalString(CORVID_TIME_NEVER));
   WriteText(h, "pattern", "%T %t %f %q %W %r %x %%");
}

} // namespace

int main(int argc, char** argv)
{
   if (argc != 2)
   {
      fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
      return 2;
   }
   _root = argv[1];
   (void)mkdir(_root.c_str(), 0755);
   MessageSeeds();
   TemplateSeeds();
   QueryFilterSeeds();
   AddressSeeds();
   ZLibSeeds();
   MatcherSeeds();
   ArgumentSeeds();
   GatewaySeeds();
   TimeSeeds();
   return 0;
}
