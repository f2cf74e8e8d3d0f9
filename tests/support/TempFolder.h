// A fresh folder in the temporary folder (TMPDIR, else /tmp) for one test, removed with everything in it afterwards.
// When no folder can be made there, the test fails at once (an exception that the test framework reports), so that
// it never goes on to write under a path that names no folder of its own.
// A child process that ends with _exit() runs no destructor: one that made folders of its own (a death-test child
// that runs its test again from the start) ends through ExitRemovingOwnFolders(), which removes them first.
#ifndef TESTS_SUPPORT_TEMPFOLDER_H
#define TESTS_SUPPORT_TEMPFOLDER_H

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class TempFolder
{
public:
   TempFolder()
   {
      const std::string root = Root();
      std::string pattern = root + "/corvid_test_XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr)
         throw std::runtime_error("TempFolder: no test folder could be made in " + root +
                                  " (mkdtemp: " + std::strerror(errno) + ")");
      _path = pattern;
      const std::lock_guard<std::mutex> lock(LiveLock());
      Live().push_back(this);
   }
   ~TempFolder()
   {
      {
         const std::lock_guard<std::mutex> lock(LiveLock());
         Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
      }
      Remove();
   }
   TempFolder(const TempFolder&) = delete;
   TempFolder& operator=(const TempFolder&) = delete;

   const std::string& Path() const { return _path; }
   std::string operator/(const std::string& name) const { return _path + "/" + name; }

   /** The folder that holds the test folders: TMPDIR when it names a folder, else /tmp. */
   static std::string Root()
   {
      std::error_code ec;
      const std::filesystem::path root = std::filesystem::temp_directory_path(ec);
      return ec || root.empty() ? std::string("/tmp") : root.string();
   }

   /** Ends the process with _exit(code), after removing every folder that this process made and still holds; the
    *  folders of a parent whose memory a forked child shares are its parent's, and stay. */
   [[noreturn]] static void ExitRemovingOwnFolders(int code)
   {
      {
         const std::lock_guard<std::mutex> lock(LiveLock());
         for (TempFolder* folder : Live()) folder->Remove();
      }
      _exit(code);
   }

   static void WriteFile(const std::string& path, const std::string& contents)
   {
      std::ofstream(path, std::ios::binary) << contents;
   }
   static std::string ReadFile(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   }

private:
   void Remove()
   {
      std::error_code ec;
      if (_maker == getpid()) std::filesystem::remove_all(_path, ec);
   }

   static std::vector<TempFolder*>& Live()
   {
      static std::vector<TempFolder*> live;
      return live;
   }
   static std::mutex& LiveLock()
   {
      static std::mutex lock;
      return lock;
   }

   std::string _path;
   const pid_t _maker = getpid();
};

#endif
