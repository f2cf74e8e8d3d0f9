// The test folders of tests/support/TempFolder.h: where none can be made, the test that asked for one fails there and
// then, rather than going on with a path that names no folder (whose files would land under "/").
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/TempFolder.h"

namespace
{

/** TMPDIR as given for one scope; the earlier value (or none) comes back after it. */
class TemporaryFolderVariable
{
public:
   explicit TemporaryFolderVariable(const char* value)
   {
      if (const char* old = std::getenv("TMPDIR")) _old = old;
      setenv("TMPDIR", value, 1);
   }
   ~TemporaryFolderVariable()
   {
      if (_old)
         setenv("TMPDIR", _old->c_str(), 1);
      else
         unsetenv("TMPDIR");
   }
   TemporaryFolderVariable(const TemporaryFolderVariable&) = delete;
   TemporaryFolderVariable& operator=(const TemporaryFolderVariable&) = delete;

private:
   std::optional<std::string> _old;
};

} // namespace

TEST(TempFolderTest, AFolderThatCannotBeMadeFailsTheTestThatAskedForIt)
{
   // A folder in which nobody, root included, can make a folder.
   const TemporaryFolderVariable unwritable("/proc");
   ASSERT_EQ(TempFolder::Root(), "/proc");
   try
   {
      const TempFolder folder;
      ADD_FAILURE() << "a test folder without a folder: \"" << folder.Path() << "\"";
   }
   catch (const std::runtime_error& failure)
   {
      EXPECT_NE(std::string(failure.what()).find("no test folder could be made in /proc (mkdtemp: "), std::string::npos)
          << failure.what();
   }
}
