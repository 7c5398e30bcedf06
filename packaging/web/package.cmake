# make deb-web: the second Debian package, kavorin-web (the office web
# gateway, its Node modules, the systemd unit), of the same version as
# kavorin. Its files are laid out by stage.sh (which runs npm ci and so needs
# Node.js and npm); CPack makes the .deb from that tree with its own
# configuration, build/CPackWebConfig.cmake, written here only where Node.js
# 18 or newer and npm are found. Without them the C++ build is the same and
# make deb makes kavorin's package alone.
find_program(KAVORIN_NODE NAMES node nodejs)
find_program(KAVORIN_NPM npm)
set(node_version "")
if(KAVORIN_NODE)
  execute_process(COMMAND ${KAVORIN_NODE} --version OUTPUT_VARIABLE node_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX REPLACE "^v" "" node_version "${node_version}")
endif()
if(KAVORIN_NPM AND node_version VERSION_GREATER_EQUAL 18)
  set(web_package ON)
else()
  set(web_package OFF)
endif()
kavorin_optional_part("web package" "${web_package}" "nodejs (>= 18), npm: make deb-web")

set(web_config ${PROJECT_BINARY_DIR}/CPackWebConfig.cmake)
if(web_package)
  set(KAVORIN_WEB_STAGE ${PROJECT_BINARY_DIR}/web-package)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackWebConfig.cmake.in ${web_config} @ONLY)
else()
  file(REMOVE ${web_config})
endif()
