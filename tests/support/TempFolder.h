// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#ifndef TESTS_SUPPORT_TEMPFOLDER_H
#define TESTS_SUPPORT_TEMPFOLDER_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder
{
public:
   TempFolder()
   {
      char pattern[] = "/tmp/corvid_test_XXXXXX";
      const char* made = mkdtemp(pattern);
      _path = made ? made : "";
   }
   ~TempFolder()
   {
      std::error_code ec;
      if (!_path.empty()) std::filesystem::remove_all(_path, ec);
   }
   TempFolder(const TempFolder&) = delete;
   TempFolder& operator=(const TempFolder&) = delete;

   const std::string& Path() const { return _path; }
   std::string operator/(const std::string& name) const { return _path + "/" + name; }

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
   std::string _path;
};

#endif
