// Writes the seed corpora of the fuzz harnesses, made with the library's own writers, into fuzz/corpus/.
// Run from the fuzz build: fuzz_seeds <repository>/fuzz/corpus
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "FuzzSupport.h"
#include "corvid/util/HumanReadableTime.h"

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

/** A template seed: the template's flat length and form, then the message written against it. */
void WriteTemplated(const char* seedName, const Message& msg)
{
   const MessageRef tmpl = msg.CreateMessageTemplate();
   const std::vector<uint8> flatTemplate = corvid_fuzz::FlattenChecked(*tmpl());
   std::vector<uint8> seed(sizeof(uint32));
   StoreLittleEndian<uint32>(seed.data(), static_cast<uint32>(flatTemplate.size()));
   seed.insert(seed.end(), flatTemplate.begin(), flatTemplate.end());
   const size_t at = seed.size();
   seed.resize(at + msg.TemplatedFlattenedSize(*tmpl()));
   msg.TemplatedFlatten(*tmpl(), seed.data() + at);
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
   TimeSeeds();
   return 0;
}
