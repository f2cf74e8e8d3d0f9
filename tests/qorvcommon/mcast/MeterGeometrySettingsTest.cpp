// The settings-folder switches of stream locations, read once per process: each case runs in a fresh process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "qorvcommon/mcast/MeterGeometry.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "support/TempFolder.h"

using namespace qorvcommon;

namespace
{

// In the child: the feature marker and the print flag exist; returns what went wrong, or nothing.
std::string RunWithSharedAddressAndPrinting()
{
   // HOME is pointed at a temporary folder before the settings path is first asked for, so the
   // switches below are set there and not in the settings of whoever runs the test.
   TempFolder home;
   setenv("HOME", home.Path().c_str(), 1);
   const std::string folder = GetSettingsFolderPath().Cstr();
   if (mkdir(folder.c_str(), 0777) != 0) return "cannot make the settings folder";
   // Both switches must be in place before the first stream location is computed, since a later
   // change would go unseen in this process.
   TempFolder::WriteFile(folder + GetConditionalFeatureMarkerName(0, 10390, false).Cstr(), "");
   TempFolder::WriteFile(folder + "print_meter_multicast_addresses", "");

   std::string failures;
   // The low half of the target is all ones, so adding even stream 1 to it would wrap to 0. An
   // unchanged address below therefore shows that no stream number was added.
   const MeterGeometry g(IPAddressAndPort(IPAddress(0xFFFFFFFFFFFFFFFFULL, 0xff00, 2), 38000), 1);
   testing::internal::CaptureStdout();
   const IPAddressAndPort s1 = g.GetMulticastStreamLocation(1);
   const IPAddressAndPort s255 = g.GetMulticastStreamLocation(255);
   const IPAddressAndPort none = MeterGeometry().GetMulticastStreamLocation(1);
   const std::string out = testing::internal::GetCapturedStdout();

   if (s1.GetIPAddress() != g.GetMulticastTarget().GetIPAddress()) failures += "stream 1 keeps the target address\n";
   if (s255.GetIPAddress() != g.GetMulticastTarget().GetIPAddress()) failures += "so does stream 255\n";
   // The port still follows the stream: (38000 + 1) mod 45536 + 20000 = 58001, and 38255 + 20000 =
   // 58255 for stream 255.
   if ((s1.GetPort() != 58001) || (s255.GetPort() != 58255)) failures += "the ports still tell streams apart\n";
   if (none.GetPort() != 0) failures += "an invalid target stays invalid\n";
   const std::string target = g.GetMulticastTarget().ToString().Cstr();
   // The whole output is compared, so this also proves that the invalid target prints no line of
   // its own.
   const std::string expected = "Note:  Enabling fogbugz #10390\n" // the feature notes its switch once
                                "MeterGeometry::GetMulticastStreamLocation(target=[" +
                                target + "] meterStream=1) -> ret=[" + s1.ToString().Cstr() + "]\n" +
                                "MeterGeometry::GetMulticastStreamLocation(target=[" + target +
                                "] meterStream=255) -> ret=[" + s255.ToString().Cstr() + "]\n";
   if (out != expected) failures += "printed:\n" + out + "expected:\n" + expected;
   return failures;
}

} // namespace

TEST(MeterGeometrySettingsDeathTest, SharedAddressFeatureAndPrintedLocations)
{
   // In this style the child runs the test binary anew instead of going on from a fork, so no
   // switch has been read yet when the body starts.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   EXPECT_EXIT(
       {
          const std::string failures = RunWithSharedAddressAndPrinting();
          fprintf(stderr, "%s", failures.c_str());
          _exit(failures.empty() ? 0 : 1);
       },
       testing::ExitedWithCode(0), "");
}
