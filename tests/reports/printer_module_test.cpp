// Loading the printer modules: where they are looked for, what is refused
// (a module missing, one that needs a missing library, a file that is no
// module, one of another version), and that a printer port loads its module
// only when its status is first asked.
#include "reports/printer_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "report_fixture.h"
#include "reports/pdf_port.h"

namespace kavorin {
namespace {

namespace fs = std::filesystem;

const fs::path kTestModules = KAVORIN_TEST_MODULES;

struct LoadCase {
    const char* name;
    std::vector<fs::path> directories;  // under the test's own directory when relative
    bool loads;
    const char* errorHas;  // in the error when it does not load
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class ModuleLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ModuleLoading, LoadsOnlyAModuleOfThisVersionWithAllItNeeds) {
    const LoadCase& c = GetParam();
    test::TempDir dir;
    fs::create_directory(dir.path() / "empty");
    fs::create_directory(dir.path() / "text");
    std::ofstream(dir.path() / "text" / "pdf.so") << "not a shared object\n";
    fs::create_directory(dir.path() / "folder");
    fs::create_directory(dir.path() / "folder" / "pdf.so");
    std::vector<fs::path> directories;
    for (const fs::path& d : c.directories)
        directories.push_back(d.is_absolute() ? d : dir.path() / d);

    std::string error;
    const void* table =
        loadPrinterModule(directories, kPdfModuleFile, kPdfModuleEntry, sizeof(PdfModule), &error);
    ASSERT_EQ(table != nullptr, c.loads) << error;
    if (!c.loads) {
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
        return;
    }
    // The table works: its drawing reaches the writer.
    const auto* pdf = static_cast<const PdfModule*>(table);
    std::string written;
    auto collect = [](void* closure, const unsigned char* data, std::size_t length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return 1;
    };
    const char* lines[] = {"line", "line"};
    const std::size_t lineCounts[] = {1, 1};
    ASSERT_TRUE(pdf->drawPdf(lines, lineCounts, 2, collect, &written));
    EXPECT_EQ(written, "test module: 2 sheets");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleLoading,
    ::testing::Values(
        LoadCase{"of_this_version", {kTestModules / "current"}, true, ""},
        LoadCase{"the_first_directory_that_has_it",
                 {"empty", kTestModules / "current", kTestModules / "other-version"},
                 true,
                 ""},
        LoadCase{"in_no_directory", {"empty"}, false, "not installed"},
        LoadCase{"no_directories_at_all", {}, false, "not installed"},
        LoadCase{"a_directory_of_that_name", {"folder"}, false, "not installed"},
        LoadCase{"of_another_version", {kTestModules / "other-version"}, false, "another version"},
        LoadCase{"needing_a_missing_library",
                 {kTestModules / "missing-library"},
                 false,
                 "kavorin_test_needed"},
        LoadCase{"not_a_shared_object", {"text"}, false, "pdf.so"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleLoading, AModuleIsAskedForItsOwnEntryPoint) {
    std::string error;
    EXPECT_EQ(loadPrinterModule({kTestModules / "current"}, kPdfModuleFile, kCupsModuleEntry,
                                sizeof(CupsModule), &error),
              nullptr);
    EXPECT_NE(error.find("not a module of this program"), std::string::npos) << error;
}

// A module runs with the user's rights: one that someone else may have
// changed, or put in place of the one installed, is refused, like one of
// another version. Each case: the module's mode and owner, its directory's
// mode and owner, and the refusal (empty: it loads).
struct TrustCase {
    const char* name;
    unsigned fileMode;
    uid_t fileOwner;  // kSelf: the user the tests run as
    unsigned dirMode;
    uid_t dirOwner;
    const char* refusal;
};

constexpr uid_t kSelf = static_cast<uid_t>(-1);
constexpr uid_t kSomeoneElse = 12345;
constexpr uid_t kOverflow = 65534;

void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

class ModuleTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(ModuleTrust, OnlyAModuleNoOneElseMayChangeInADirectoryNoOneElseMayChangeLoads) {
    const TrustCase& c = GetParam();
    const bool givesAway = c.fileOwner != kSelf || c.dirOwner != kSelf;
    if (givesAway && ::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file away";
    test::TempDir dir;
    const fs::path modules = dir.path() / "modules";
    fs::create_directory(modules);
    const fs::path copy = modules / kPdfModuleFile;
    fs::copy_file(kTestModules / "current" / kPdfModuleFile, copy);
    fs::permissions(copy, fs::perms(c.fileMode));
    if (c.fileOwner != kSelf) {
        ASSERT_EQ(::chown(copy.c_str(), c.fileOwner, c.fileOwner), 0);
    }
    fs::permissions(modules, fs::perms(c.dirMode));
    if (c.dirOwner != kSelf) {
        ASSERT_EQ(::chown(modules.c_str(), c.dirOwner, c.dirOwner), 0);
    }
    std::string error;
    const void* table =
        loadPrinterModule({modules}, kPdfModuleFile, kPdfModuleEntry, sizeof(PdfModule), &error);
    fs::permissions(modules, fs::perms(0755));
    EXPECT_EQ(table != nullptr, *c.refusal == '\0') << error;
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleTrust,
    ::testing::Values(TrustCase{"owner_alone", 0755, kSelf, 0755, kSelf, ""},
                      TrustCase{"read_only", 0444, kSelf, 0555, kSelf, ""},
                      TrustCase{"the_group_may_change_it", 0775, kSelf, 0755, kSelf,
                                "pdf.so: its group may change it"},
                      TrustCase{"the_group_may_write_it", 0664, kSelf, 0755, kSelf,
                                "pdf.so: its group may change it"},
                      TrustCase{"anyone_may_change_it", 0757, kSelf, 0755, kSelf,
                                "pdf.so: anyone may change it"},
                      TrustCase{"its_group_may_change_the_directory", 0755, kSelf, 0775, kSelf,
                                "modules: its group may change it"},
                      TrustCase{"anyone_may_change_the_directory", 0755, kSelf, 0757, kSelf,
                                "modules: anyone may change it"},
                      TrustCase{"a_directory_like_tmp", 0755, kSelf, 01777, kSelf,
                                "modules: anyone may change it"},
                      TrustCase{"owned_by_someone_else", 0755, kSomeoneElse, 0755, kSelf,
                                "pdf.so: not owned by root or by the user"},
                      TrustCase{"in_a_directory_of_someone_else", 0755, kSelf, 0755, kSomeoneElse,
                                "modules: not owned by root or by the user"},
                      // The overflow user, as the system's files show in a user namespace,
                      // is taken only on a read-only mount: the temporary directory is not
                      // one.
                      TrustCase{"owned_by_the_overflow_user_on_a_writable_mount", 0755, kOverflow,
                                0755, kSelf, "pdf.so: not owned by root or by the user"},
                      TrustCase{"owned_by_root", 0755, 0, 0755, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A link to a module is followed to the directory that holds the module,
// which must be one that no one else may change either.
TEST(ModuleLoading, ALinkIsFollowedToTheModulesOwnDirectory) {
    test::TempDir dir;
    const fs::path real = dir.path() / "real";
    const fs::path linked = dir.path() / "linked";
    fs::create_directory(real);
    fs::create_directory(linked);
    fs::copy_file(kTestModules / "current" / kPdfModuleFile, real / kPdfModuleFile);
    fs::permissions(real / kPdfModuleFile, fs::perms(0755));
    fs::create_symlink(real / kPdfModuleFile, linked / kPdfModuleFile);
    fs::permissions(real, fs::perms(0777));
    std::string error;
    EXPECT_EQ(
        loadPrinterModule({linked}, kPdfModuleFile, kPdfModuleEntry, sizeof(PdfModule), &error),
        nullptr);
    EXPECT_NE(error.find("real: anyone may change it"), std::string::npos) << error;
    fs::permissions(real, fs::perms(0755));
}

// The loader's reason is what the port says when asked why it is not ready.
TEST(ModuleLoading, APortWithoutItsModuleSaysWhy) {
    test::TempDir dir;
    ::setenv("KAVORIN_MODULE_DIR", dir.path().c_str(), 1);
    const auto pdf = makePrinterPort("pdf:pages.pdf", dir.path());
    const auto cups = makePrinterPort("cups:", dir.path());
    const bool pdfReady = pdf->status() == statusWord(printer_status::kReady);
    const bool cupsReady = cups->status() == statusWord(printer_status::kReady);
    ::unsetenv("KAVORIN_MODULE_DIR");
    if (!pdfReady) {
        EXPECT_EQ(pdf->notReadyReason(), "pdf.so: not installed");
    }
    if (!cupsReady) {
        EXPECT_EQ(cups->notReadyReason(), "cups.so: not installed");
    }
    if (pdfReady || cupsReady) GTEST_SKIP() << "a module was loaded earlier in this process";
}

TEST(ModuleDirectories, BesideTheProgramUnlessTheEnvironmentNamesOne) {
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    ::unsetenv("KAVORIN_MODULE_DIR");
    EXPECT_EQ(moduleDirectories(),
              (std::vector<fs::path>{(self / "../lib/kavorin").lexically_normal(),
                                     self / "lib/kavorin"}));
    ::setenv("KAVORIN_MODULE_DIR", "/somewhere/else", 1);
    EXPECT_EQ(moduleDirectories(), std::vector<fs::path>{"/somewhere/else"});
    ::setenv("KAVORIN_MODULE_DIR", "", 1);
    EXPECT_EQ(moduleDirectories().size(), 2u) << "set but empty counts as unset";
    ::unsetenv("KAVORIN_MODULE_DIR");
}

#ifdef KAVORIN_PDF_MODULE
bool loaded(const char* module) {
    void* handle = ::dlopen(module, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// The modules of the build tree, found from this test program's place as
// the program finds its own: a port loads nothing until its status.
TEST(PrinterModules, APortLoadsItsModuleAtItsFirstStatus) {
    if (loaded(KAVORIN_PDF_MODULE)) GTEST_SKIP() << "an earlier test in this process loaded it";
    ::unsetenv("KAVORIN_MODULE_DIR");
    test::TempDir dir;
    const auto pdf = makePrinterPort("pdf:pages.pdf", dir.path());
    EXPECT_FALSE(loaded(KAVORIN_PDF_MODULE)) << "made, not asked";
    EXPECT_EQ(pdf->status(), statusWord(printer_status::kReady));
    EXPECT_TRUE(loaded(KAVORIN_PDF_MODULE));
#ifdef KAVORIN_CUPS_MODULE
    EXPECT_FALSE(loaded(KAVORIN_CUPS_MODULE)) << "a PDF printer loads nothing of CUPS";
    const auto cups = makePrinterPort("cups:some-queue", dir.path());
    EXPECT_FALSE(loaded(KAVORIN_CUPS_MODULE)) << "made, not asked";
    ::setenv("CUPS_SERVER", (dir.path() / "no-server.sock").c_str(), 1);
    EXPECT_EQ(cups->status(), statusWord(printer_status::kOffline)) << "no server";
    ::unsetenv("CUPS_SERVER");
    EXPECT_TRUE(loaded(KAVORIN_CUPS_MODULE));
#endif
}
#endif

}  // namespace
}  // namespace kavorin
