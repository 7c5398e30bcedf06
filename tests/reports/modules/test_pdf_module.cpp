// A stand-in for pdf.so, to test the loading of modules: built once for the
// program's module version, once for another, and once needing a library
// that is not there. Its "PDF" is one line naming the sheets it was given.
#include <string>

#include "reports/printer_module.h"

#ifdef KAVORIN_TEST_NEEDS_LIBRARY
extern "C" int kavorin_test_needed();
#endif

namespace {

int drawPdf(const char* const*, const std::size_t*, std::size_t sheetCount,
            kavorin::PdfWriter write, void* closure) noexcept {
#ifdef KAVORIN_TEST_NEEDS_LIBRARY
    if (kavorin_test_needed() != 1) return false;
#endif
    const std::string text = "test module: " + std::to_string(sheetCount) + " sheets";
    return write(closure, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

constexpr kavorin::PdfModule kModule = {{KAVORIN_TEST_MODULE_VERSION, sizeof(kavorin::PdfModule)},
                                        drawPdf};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* kavorin_pdf_module() {
    return &kModule;
}
