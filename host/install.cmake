# cmake --install: the CLI in bin/, the export module and every plug-in in
# lib/sectex/ (where the installed CLI looks for them, relative to itself),
# the manual page and the bash completion,
# the public headers, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS sectex-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/sectex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The plug-ins are defined in folders added after this one, so their rules
# are made once the whole project has been read.
function(sectex_install_modules destination)
  foreach(module sectex docxread odtread htmlread epubread mdread textread pdfread
                 plainemit webemit tagemit mdemit pictbridge)
    if(TARGET ${module})
      install(TARGETS ${module} LIBRARY DESTINATION ${destination})
    endif()
  endforeach()
endfunction()
cmake_language(EVAL CODE
  "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL sectex_install_modules [[${SECTEX_MODULE_INSTALL_DIR}]])")

set(SECTEX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/sectex)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/sectexConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/sectexConfig.cmake
  INSTALL_DESTINATION ${SECTEX_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR SECTEX_MODULE_INSTALL_DIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sectexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sectexConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/sectexConfigVersion.cmake
  DESTINATION ${SECTEX_PACKAGE_DIR})

# The .pc file names its prefix relative to itself, so that it holds under
# whatever prefix cmake --install is given.
file(RELATIVE_PATH SECTEX_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/sectex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/sectex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sectex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The manual page (with this version) and the bash completion, under the
# names that man and bash-completion look for.
configure_file(${PROJECT_SOURCE_DIR}/docs/man/sectex.1.in ${CMAKE_CURRENT_BINARY_DIR}/sectex.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sectex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/sectex.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sectex)
