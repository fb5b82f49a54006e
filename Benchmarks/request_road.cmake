pkg_check_modules(NET_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
plumet_benchmark(request_road ${CMAKE_CURRENT_SOURCE_DIR}/request_road.cpp AppCommonService PkgConfig::NET_BENCH_HTTPLIB)
