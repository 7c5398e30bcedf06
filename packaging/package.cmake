# make deb: one Debian package of everything the targets install (the program,
# its print modules, the man page and the documentation), built by CPack.
set(KAVORIN_MAINTAINER "kavorin developers <kavorin@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kavorin developers")
set(CPACK_PACKAGE_CONTACT "${KAVORIN_MAINTAINER}")
# Installed under /usr (the DEB generator's own default prefix), stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVORIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "home-loan qualification worksheet on an 80x25 text screen")
set(CPACK_PACKAGE_DESCRIPTION [[
A full-screen terminal program with which a loan officer prepares a
home-loan qualification worksheet for one client: funds for the down
payment, monthly income and expenses, ownership costs, term and rate go in;
the loan amount, the sale price to consider and the two qualification
ratios come out. It saves and opens worksheet files, prints three report
pages to a printer, a file, a CUPS queue or a PDF, and has a small
calculator and a set-up screen.]])

# Printing to a CUPS queue and to a PDF is optional: the program starts and
# works without those libraries, and a print to such a target is "not ready".
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2, libcairo2, fonts-dejavu-core")

# Depends: what dpkg-shlibdeps finds for the program itself. CPack's own
# CPACK_DEBIAN_PACKAGE_SHLIBDEPS would run it over every ELF file in the
# package, the print modules too, and so turn the Recommends above into
# Depends; the script below runs it over the staged files outside
# lib/kavorin/ instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_KAVORIN_MODULE_DIR lib/kavorin)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/shlibdeps.cmake)

# cmake --build build --target package_source: the tracked sources only.
set(CPACK_SOURCE_GENERATOR TGZ)
# (Each backslash doubled: CPack writes these into its own configuration file.)
set(CPACK_SOURCE_IGNORE_FILES [[/\\.git/]] [[/\\.git$]] [[/build/]] [[/build-[^/]*/]]
    "^${PROJECT_SOURCE_DIR}/[^/]*[.][kK][vV][rR]$" "^${PROJECT_SOURCE_DIR}/kavorin[.]ini$"
    "^${PROJECT_SOURCE_DIR}/[.]kavorin-")

include(CPack)
include(${CMAKE_CURRENT_LIST_DIR}/web/package.cmake)
