plumet_benchmark(service_load ${CMAKE_CURRENT_LIST_DIR}/service_load.cpp LocalServiceLib OpenSSL::Crypto)
