pkg_check_modules(HOME_REPLY_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
plumet_benchmark(home_reply ${CMAKE_CURRENT_LIST_DIR}/home_reply.cpp PlumetApp PlumetResources
  PkgConfig::HOME_REPLY_LIBXML2)
