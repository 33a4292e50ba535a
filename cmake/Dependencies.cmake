# Every outside library the tree uses, found once here so each layer only links targets.
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(Threads REQUIRED)
find_package(pugixml REQUIRED)
# Debian 12's libsimdjson-dev ships both a CMake package and a pkg-config file; the package
# gives the imported target simdjson::simdjson.
find_package(simdjson REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

# Local servers: libmicrohttpd under the sandbox and the host's preview (loopback/); cpp-httplib
# for the loopback peers and clients of tests and benchmarks.
# A game that only builds the libraries needs neither.
if(TOVRA_BUILD_TOOLS OR TOVRA_BUILD_TESTS OR TOVRA_BUILD_BENCH)
  pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(TOVRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TOVRA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
