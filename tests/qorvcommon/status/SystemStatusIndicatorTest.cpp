/*
 * Checks the text that lists the state of all modules, one line for each key that has something to
 * show, headed by the level and the module's name. The level comes from the module's "sev" field,
 * and the caller's minimum is lowered to the most severe one met.
 */
#include <gtest/gtest.h>

#include <string>

#include "qorvcommon/status/SystemStatusIndicator.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{
// The default -100 stands for no "sev" field at all; such a module is listed as "(info)".
MessageRef Module(std::initializer_list<std::pair<const char*, const char*>> fields, int32 sev = -100)
{
   MessageRef m = GetMessageFromPool();
   for (const auto& f : fields) (void)m()->AddString(f.first, f.second);
   if (sev != -100) (void)m()->AddInt32("sev", sev);
   return m;
}
} // namespace

TEST(SystemStatusIndicatorTest, LinesPerKeyWithLevelsAndNames)
{
   Message status;
   (void)status.AddMessage("M", Module({{"temperature", "45/50/40/40"}}, 3));
   int32 minLevel = 6;
   EXPECT_EQ(GenerateSystemStatusIndicatorText(status, &minLevel), String("(warnings) M: Temperature is 45/50/40/40"));
   EXPECT_EQ(minLevel, 3);

   Message several;
   (void)several.AddMessage("A", Module({{"xps", "12"}, {"fw_version", "2.1"}}, 1));
   (void)several.AddMessage("A", Module({{"gptp", "0"}, {"gptp2", "x"}}));
   (void)several.AddMessage("B", Module({{"gptp", "1"}, {"gflags", "2147483649"}, {"acfgerr", "bad"}}, 9));
   (void)several.AddString("notamodule", "x");
   minLevel = 6;
   EXPECT_EQ(GenerateSystemStatusIndicatorText(several, &minLevel),
             String("(critical) A: Matrix Crosspoints is 12\n(critical) A: Fw_Version is 2.1\n(info) A: Gptp2 is x\n"
                    "(?\?\?) B: gPTP UNLOCKED!\n(?\?\?) B: bad"));
   EXPECT_EQ(minLevel, 1);

   Message empty;
   (void)empty.AddString("x", "y");
   minLevel = 5;
   // With no module in the message, the caller's minimum stays as it was.
   EXPECT_EQ(GenerateSystemStatusIndicatorText(empty, &minLevel), String(""));
   EXPECT_EQ(minLevel, 5);
   EXPECT_EQ(GenerateSystemStatusIndicatorText(several, nullptr).HasChars(), true);
}

TEST(SystemStatusIndicatorTest, OutsideTextIsNotSubstitutedAgain)
{
   // A module name or value holding "%3" or "%4" is shown as it was sent.
   Message status;
   (void)status.AddMessage("mod%3", Module({{"role", "%4 and %1"}}, 2));
   (void)status.AddMessage("x%2", Module({{"acfgerr", "%1%2%3"}}, 2));
   EXPECT_EQ(GenerateSystemStatusIndicatorText(status, nullptr),
             String("(errors) mod%3: Role is %4 and %1\n(errors) x%2: %1%2%3"));
}
