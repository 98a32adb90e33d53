/*
 * Checks how DLL names become shared-object paths and how the entries of a loaded module are
 * reached. The first test asks ModuleLoader for paths alone, while the others take load, entry and
 * unload from the HostServices table and call them through it. A load fills a handle, the handle
 * serves entry lookups and finally goes to unload, and the count of live modules follows.
 */
#include <gtest/gtest.h>

#include "service_table.h"

namespace sectex::test {
namespace {

host::ServiceSettings PluginSettings() {
  host::ServiceSettings settings;
  settings.moduleDirectory = HOST_TEST_PLUGIN_DIR;
  settings.moduleAliases = {{"webemit", "testplug"}};
  return settings;
}

using EntryFn = int32_t (*)(sx_word *);

TEST(ModuleLoader, MapsDllNamesIntoTheModuleDirectory) {
  host::ModuleLoader loader("/opt/sx/modules", {{"webemit", "plainemit"}});
  EXPECT_EQ(loader.Resolve("tagemit.dll"), "/opt/sx/modules/tagemit.so");
  EXPECT_EQ(loader.Resolve("PICTBRIDGE.DLL"), "/opt/sx/modules/PICTBRIDGE.so");
  EXPECT_EQ(loader.Resolve("webemit.dll"), "/opt/sx/modules/plainemit.so");
  EXPECT_EQ(loader.Resolve("docxread.so"), "/opt/sx/modules/docxread.so");
  // A name that already carries a directory is kept as it is, outside the module directory.
  EXPECT_EQ(loader.Resolve("/elsewhere/docxread.so"), "/elsewhere/docxread.so");
}

TEST(ModuleLoader, LoadsARealModuleAndFindsEntriesByNameAndOrdinal) {
  host::HostServices services(PluginSettings());
  auto load = Entry<SxLoadModuleFn>(services, SX_HOST_LOAD_MODULE);
  auto entry = Entry<SxGetModuleEntryFn>(services, SX_HOST_GET_MODULE_ENTRY);
  auto unload = Entry<SxUnloadModuleFn>(services, SX_HOST_UNLOAD_MODULE);

  void *module = nullptr;
  ASSERT_EQ(load(services.table(), "testplug.dll", &module), 1) << services.modules().lastError();
  ASSERT_TRUE(module);
  EXPECT_EQ(services.modules().liveModules(), 1);
  // An ordinal travels in the name parameter, wrapped by SX_ORDINAL. Each plugin function returns
  // its own number (26, 3 or 7), which proves that the right one was found.
  auto ordinal26 = reinterpret_cast<EntryFn>(entry(services.table(), module, SX_ORDINAL(26)));
  auto ordinal3 = reinterpret_cast<EntryFn>(entry(services.table(), module, SX_ORDINAL(3)));
  auto named = reinterpret_cast<EntryFn>(entry(services.table(), module, "sx_reader_interface"));
  ASSERT_TRUE(ordinal26 && ordinal3 && named);
  EXPECT_EQ(ordinal26(nullptr), 26);
  EXPECT_EQ(ordinal3(nullptr), 3);
  EXPECT_EQ(named(nullptr), 7);
  EXPECT_EQ(entry(services.table(), module, SX_ORDINAL(4)), nullptr);
  EXPECT_EQ(entry(services.table(), module, "no_such_entry"), nullptr);
  EXPECT_EQ(entry(services.table(), module, nullptr), nullptr);

  // The alias: the module asks for the HTML converter and gets the one mapped.
  void *aliased = nullptr;
  ASSERT_EQ(load(services.table(), "webemit.dll", &aliased), 1);
  // Both names lead to testplug.so, yet the count is 2: each successful load counts for itself and
  // needs its own unload.
  EXPECT_EQ(services.modules().liveModules(), 2);
  unload(services.table(), aliased);
  unload(services.table(), module);
  EXPECT_EQ(services.modules().liveModules(), 0);
}

TEST(ModuleLoader, MissingModuleAnswersZeroAndSaysWhy) {
  host::HostServices services(PluginSettings());
  auto load = Entry<SxLoadModuleFn>(services, SX_HOST_LOAD_MODULE);
  // Starts as a non-null value, so the check below proves that a failed load clears the handle.
  void *module = reinterpret_cast<void *>(1);
  EXPECT_EQ(load(services.table(), "tagemit.dll", &module), 0);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(load(services.table(), nullptr, &module), 0);
  // Two loads failed but one message was kept: a null name is refused without a diagnostic.
  ASSERT_EQ(services.diagnostics().size(), 1u);
  EXPECT_NE(services.diagnostics()[0].find("tagemit.so"), std::string::npos) << services.diagnostics()[0];
  EXPECT_EQ(services.modules().liveModules(), 0);
}

}  // namespace
}  // namespace sectex::test
