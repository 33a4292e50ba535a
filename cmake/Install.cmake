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
foreach(tool tovra-sandbox tovra-cli)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
