// The receiver's debug flags, "disable_receive_meter_packets_cadence" and "debug_meters": read once per process, so
// the receiving part runs in a fresh process of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "MeterTestSupport.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "support/TempFolder.h"

using namespace meter_test;

// Checks how the two flags are read and what they do to a receiver. The cadence parser is tested
// directly in this process. The other tests run a helper in a child process that points HOME at a
// temporary folder, writes the marker file there, then builds a RecordingReceiver and feeds it
// batches. A helper returns its complaints as text, which the test prints to stderr and turns into
// the exit code.
TEST(PacketDropCadenceTest, ValueTexts)
{
   const struct
   {
      const char* text;
      // Positive numbers are taken as they are; zero, negative and non-numeric texts fall back to
      // 2.
      uint32 cadence;
   } cases[] = {{"3", 3}, {"1", 1}, {"17", 17}, {"0", 2}, {"-5", 2}, {"abc", 2}, {"", 2}};
   for (const auto& tc : cases) EXPECT_EQ(ParseMeterPacketDropCadence(tc.text), tc.cadence) << tc.text;
}

namespace
{

// In the child: the marker holds "3"; returns what went wrong, or nothing.
std::string RunWithCadenceThree()
{
   TempFolder home;
   // HOME must change before anything reads a setting, because the values are kept for the life of
   // the process.
   setenv("HOME", home.Path().c_str(), 1);
   const std::string folder = GetSettingsFolderPath().Cstr();
   if (mkdir(folder.c_str(), 0777) != 0) return "cannot make the settings folder";
   TempFolder::WriteFile(folder + "disable_receive_meter_packets_cadence", "3\n");

   std::string failures;
   const auto expect = [&failures](bool ok, const std::string& what)
   {
      if (!ok) failures += what + "\n";
   };
   // The capture starts before the receiver is built so that it catches the warning printed by
   // then.
   testing::internal::CaptureStdout();
   FakeProvider provider;
   RecordingReceiver r(MakeTestGeometry(), provider);
   const std::string out = testing::internal::GetCapturedStdout();
   expect(out == "Warning: Deliberately not receiving 2 of every 3 UDP metering packets due to "
                 "disable_receive_meter_packets_cadence setting.\n",
          "warning: " + out);
   expect(GetMeterPacketDropCadence() == 3, "cadence");

   r.EnsureListenerSetUpdated();
   std::vector<size_t> deliveredAt;
   std::vector<size_t> clockAt;
   for (uint16 batch = 1; batch <= 7; batch++)
   {
      PacketFields s = Seq(batch);
      s.sysClock = batch;
      const size_t before = r.deliveries.size(), clocksBefore = r.clocks.size();
      r.Batch({MakeData(MakePacket(s)), MakeData(MakePacket(Seq(batch, 2, 0)))});
      // A batch holds one packet of each of two stream and role pairs, so it must add either two
      // deliveries or none.
      expect((r.deliveries.size() - before) % 2 == 0, "both kinds keep step");
      if (r.deliveries.size() > before) deliveredAt.push_back(batch);
      if (r.clocks.size() > clocksBefore) clockAt.push_back(batch);
   }
   // Batches 1 to 7 at cadence 3: packets pass at 1, 4 and 7, while clock updates pass at 3 and 6,
   // so the two are counted differently.
   expect(deliveredAt == std::vector<size_t>({1, 4, 7}), "first packet, then one of every three");
   expect(clockAt == std::vector<size_t>({3, 6}), "every third batch's clock");

   // A kind first seen later starts with a delivery of its own.
   const size_t before = r.deliveries.size();
   // Role 3 of the same stream has just delivered in batch 7 and would drop its next packet, so a
   // delivery here shows that role 5 has its own count.
   r.Batch({MakeData(MakePacket(Seq(1, 1, 5)))});
   expect(r.deliveries.size() == before + 1, "a new kind's first packet");
   return failures;
}

// In the child: "debug_meters" is on; every datagram that reaches the receiver is printed, taken or not.
std::string RunWithDebugMeters()
{
   TempFolder home;
   setenv("HOME", home.Path().c_str(), 1);
   const std::string folder = GetSettingsFolderPath().Cstr();
   if (mkdir(folder.c_str(), 0777) != 0) return "cannot make the settings folder";
   TempFolder::WriteFile(folder + "debug_meters", "");

   FakeProvider provider;
   RecordingReceiver r(MakeTestGeometry(), provider);
   r.EnsureListenerSetUpdated();
   PacketFields foreign = Seq(1);
   foreign.systemID = 7;
   const ReceivedMeterData taken = MakeData(MakePacket(Seq(1))), dropped = MakeData(MakePacket(foreign));
   // Capturing starts after the setup, so the exact comparison covers just what the batch prints.
   testing::internal::CaptureStdout();
   r.Batch({taken, dropped});
   const std::string out = testing::internal::GetCapturedStdout();

   char expected[2048];
   snprintf(expected, sizeof(expected), "Receiver %p Received [%s] @ %llu: %s\nReceiver %p Received [%s] @ %llu: %s\n",
            static_cast<void*>(&r), taken.ToString().Cstr(), static_cast<unsigned long long>(r.now),
            taken.header.ToString().Cstr(), static_cast<void*>(&r), dropped.ToString().Cstr(),
            static_cast<unsigned long long>(r.now), dropped.header.ToString().Cstr());
   std::string failures;
   if (!_debugMeters) failures += "the flag was not read\n";
   if (out != expected) failures += "printed:\n" + out + "expected:\n" + expected;
   // The foreign packet has system ID 7 instead of SYSTEM_KEY, so it is printed but not delivered.
   if (r.deliveries.size() != 1) failures += "one of the two is taken\n";
   return failures;
}

} // namespace

TEST(ReceiverSettingsDeathTest, DebugMetersPrintsEveryDatagram)
{
   // The threadsafe style runs the test binary afresh for the child, so settings already read in
   // the parent do not carry over.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   EXPECT_EXIT(
       {
          const std::string failures = RunWithDebugMeters();
          fprintf(stderr, "%s", failures.c_str());
          _exit(failures.empty() ? 0 : 1);
       },
       testing::ExitedWithCode(0), "");
}

TEST(ReceiverSettingsDeathTest, OneOfEveryCadencePacketsGetsThrough)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   EXPECT_EXIT(
       {
          const std::string failures = RunWithCadenceThree();
          fprintf(stderr, "%s", failures.c_str());
          _exit(failures.empty() ? 0 : 1);
       },
       testing::ExitedWithCode(0), "");
}
