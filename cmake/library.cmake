# liblumivert: the C API of include/lumivert.h, shared (liblumivert.so.2) and static
# (liblumivert.a), from the engine's objects: none of the program's own parts. Installed with
# its header, a pkg-config file and a CMake package: find_package(lumivert 2) gives
# lumivert::lumivert and lumivert::static.
#
# The library has a version of its own, the header's LUMIVERT_VERSION_STRING: the shared
# library's file name, pkg-config and the CMake package carry it, and its major number is the
# soname's. A change that breaks callers built against an earlier header (a struct's layout, a
# function's signature, a symbol removed) raises the major number, and with it the soname, the
# exported symbols' version (LUMIVERT_N) and the runtime package's name (liblumivertN).
file(STRINGS include/lumivert.h LUMIVERT_LIBRARY_VERSION
     REGEX "^#define LUMIVERT_VERSION_STRING \"[0-9.]+\"$")
string(REGEX REPLACE ".*\"([0-9.]+)\"$" "\\1" LUMIVERT_LIBRARY_VERSION "${LUMIVERT_LIBRARY_VERSION}")
string(REGEX REPLACE "\\..*" "" LUMIVERT_SOVERSION "${LUMIVERT_LIBRARY_VERSION}")

add_library(lumivert_shared SHARED src/lib/lumivert.cc $<TARGET_OBJECTS:lumivert_engine>)
add_library(lumivert_static STATIC src/lib/lumivert.cc $<TARGET_OBJECTS:lumivert_engine>)
foreach(library lumivert_shared lumivert_static)
  target_include_directories(${library} PRIVATE src)
  target_include_directories(${library} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
                                               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_options(${library} PRIVATE ${LUMIVERT_WARNINGS})
  target_link_libraries(${library} PRIVATE Threads::Threads)
  set_target_properties(${library} PROPERTIES OUTPUT_NAME lumivert POSITION_INDEPENDENT_CODE ON)
endforeach()
# Only the C API leaves the shared library, under a symbol version of its own; the C++ modules
# and the C++ runtime stay inside it.
set(LUMIVERT_SYMBOLS ${CMAKE_CURRENT_BINARY_DIR}/lumivert.map)
configure_file(src/lib/lumivert.map.in ${LUMIVERT_SYMBOLS} @ONLY)
set_target_properties(lumivert_shared PROPERTIES
    VERSION ${LUMIVERT_LIBRARY_VERSION} SOVERSION ${LUMIVERT_SOVERSION} EXPORT_NAME lumivert
    LINK_DEPENDS ${LUMIVERT_SYMBOLS})
target_link_options(lumivert_shared PRIVATE -Wl,--version-script=${LUMIVERT_SYMBOLS})
set_target_properties(lumivert_static PROPERTIES EXPORT_NAME static)
# A C program linking liblumivert.a also needs the C++ runtime, which pkg-config's Libs.private
# and the CMake package name.
target_link_libraries(lumivert_static INTERFACE $<INSTALL_INTERFACE:stdc++> $<INSTALL_INTERFACE:m>)

install(TARGETS lumivert_shared EXPORT lumivertTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development)
install(TARGETS lumivert_static EXPORT lumivertTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/lumivert.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES man/lumivert.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)

# The pkg-config file finds the prefix from where it lies, so that an install moved with
# --prefix or DESTDIR still finds its own header and library.
file(RELATIVE_PATH LUMIVERT_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" LUMIVERT_PC_TO_PREFIX "${LUMIVERT_PC_TO_PREFIX}")
configure_file(cmake/lumivert.pc.in lumivert.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lumivert.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

include(CMakePackageConfigHelpers)
set(LUMIVERT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lumivert)
install(EXPORT lumivertTargets NAMESPACE lumivert:: DESTINATION ${LUMIVERT_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(cmake/lumivertConfig.cmake.in lumivertConfig.cmake
                              INSTALL_DESTINATION ${LUMIVERT_CMAKE_DIR})
# find_package(lumivert 2.0) takes any 2.x at or above 2.0, and no other major version.
write_basic_package_version_file(lumivertConfigVersion.cmake VERSION ${LUMIVERT_LIBRARY_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lumivertConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/lumivertConfigVersion.cmake
        DESTINATION ${LUMIVERT_CMAKE_DIR} COMPONENT development)
