# Run by CPack once the package's files are staged, before the .deb is made:
# sets Depends from dpkg-shlibdeps over the ELF files of the program itself.
# The print modules under lib/kavorin/ are left out: the libraries they need
# are in Recommends, so that the program installs and starts without them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(FILE_COMMAND file)
if(NOT DPKG_SHLIBDEPS OR NOT FILE_COMMAND)
  message(FATAL_ERROR "make deb needs dpkg-shlibdeps and file: install dpkg-dev and file")
endif()

set(staged "${CPACK_TEMPORARY_DIRECTORY}")
string(REGEX REPLACE "^/" "" modules "${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_KAVORIN_MODULE_DIR}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staged}" "${staged}/*")
set(program_files)
foreach(file IN LISTS files)
  if(file MATCHES "^${modules}/")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${FILE_COMMAND} -b "${staged}/${file}"
                  OUTPUT_VARIABLE type COMMAND_ERROR_IS_FATAL ANY)
  if(type MATCHES "^ELF.*dynamically linked")
    list(APPEND program_files "${staged}/${file}")
  endif()
endforeach()
if(NOT program_files)
  message(FATAL_ERROR "no program in the staged package ${staged}")
endif()

# dpkg-shlibdeps wants to be run in a source package: give it an empty one.
set(scratch "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${scratch}")
file(WRITE "${scratch}/debian/control" "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${DPKG_SHLIBDEPS} -O ${program_files}
                WORKING_DIRECTORY "${scratch}" RESULT_VARIABLE status
                OUTPUT_VARIABLE substvars ERROR_VARIABLE complaints)
file(REMOVE_RECURSE "${scratch}")
if(NOT status EQUAL 0 OR NOT substvars MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps ${program_files} failed:\n${complaints}${substvars}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
