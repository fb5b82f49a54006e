pkg_check_modules(HTTP_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(HTTP_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
plumet_benchmark(http_client ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp PlatformNet PkgConfig::HTTP_BENCH_CURL
  PkgConfig::HTTP_BENCH_HTTPLIB)
