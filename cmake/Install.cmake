# Install rules and the CMake package: a game does find_package(TovraSDK) and links Tovra::SDK,
# Tovra::Popup for the in-app card, and Tovra::Desktop for the desktop and test stand-ins.
# Only the include/ roots are installed; the internal/ roots serve this tree alone.
include(CMakePackageConfigHelpers)

install(TARGETS tovra_engine tovra_desktop tovra_sdk tovra_popup EXPORT TovraSDKTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY engine/include/ engine/desktop/include/ sdk/include/ popup/include/ ${PROJECT_BINARY_DIR}/sdk/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

set(TOVRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TovraSDK)
install(EXPORT TovraSDKTargets NAMESPACE Tovra:: DESTINATION ${TOVRA_CMAKE_DIR})
configure_package_config_file(cmake/TovraSDKConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/TovraSDKConfig.cmake
  INSTALL_DESTINATION ${TOVRA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TovraSDKConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TovraSDKConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/TovraSDKConfigVersion.cmake
  DESTINATION ${TOVRA_CMAKE_DIR})
# pkg-config: the prefix is found from the file's own place, so `cmake --install --prefix` works.
set(TOVRA_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TOVRA_PC_PREFIX_FROM_PC_DIR /prefix/${TOVRA_PC_DIR} /prefix)
configure_file(cmake/tovra-sdk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tovra-sdk.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tovra-sdk.pc DESTINATION ${TOVRA_PC_DIR})
install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A release build installs its libraries without debug information (RelWithDebInfo's 100 MB
# shrink to a few), unless TOVRA_INSTALL_DEBUG_INFO asks to keep it; a Debug build keeps it.
if(NOT TOVRA_INSTALL_DEBUG_INFO AND CMAKE_STRIP)
  set(tovra_installed_archives)
  foreach(target tovra_engine tovra_desktop tovra_sdk tovra_popup)
    list(APPEND tovra_installed_archives "${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${target}>")
  endforeach()
  install(CODE "
    if(NOT CMAKE_INSTALL_CONFIG_NAME STREQUAL \"Debug\")
      foreach(archive ${tovra_installed_archives})
        set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${archive}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug \"\${path}\" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
          message(FATAL_ERROR \"could not strip \${path}\")
        endif()
      endforeach()
    endif()")
endif()

foreach(tool tovra-sandbox tovra-cli)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
