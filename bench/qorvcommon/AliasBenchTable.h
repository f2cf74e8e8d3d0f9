// A table of aliases for the alias benchmarks: each alias added as the automation database hands it to the resolver,
// the console log silenced.
#ifndef QORVCOMMON_BENCH_ALIASBENCHTABLE_H
#define QORVCOMMON_BENCH_ALIASBENCHTABLE_H

#include <string>
#include <vector>

#include "corvid/util/SysLog.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/osc/AliasResolver.h"

class AliasBenchTable
{
public:
   AliasBenchTable() { (void)corvid::SetConsoleLogLevel(corvid::LOG_LEVEL_NONE); }

   void Add(const std::string& name, const std::vector<std::string>& values)
   {
      corvid::Ref<qorvcommon::CoreAlias> alias(newnothrow qorvcommon::CoreAlias);
      alias()->SetName(name.c_str());
      for (const std::string& v : values) (void)alias()->GetValues().AddTail(v.c_str());
      alias()->SetPermissionWord(0x3F);
      corvid::MessageRef archive = corvid::GetMessageFromPool();
      (void)alias()->SaveToArchive(*archive());
      resolver.AutomationEntryUpdated(
          corvid::String("default/msetup/venues/10000/ipaliases/") + std::to_string(_id++).c_str(), archive);
   }

   /** The alias of that id leaves the table, as the database says so. */
   void Remove(int id)
   {
      resolver.AutomationEntryUpdated(
          corvid::String("default/msetup/venues/10000/ipaliases/") + std::to_string(id).c_str(), corvid::MessageRef());
   }

   /** The alias of that id takes a new name (and values). */
   void Rename(int id, const std::string& name, const std::vector<std::string>& values)
   {
      const int next = _id;
      _id = id;
      Add(name, values);
      _id = next;
   }

   qorvcommon::AliasResolver resolver{nullptr, nullptr};

protected:
   int _id = 0;
};

#endif
