// The service's reading of a request body: the SOAP envelope, its operation and <data>.
#include <cstddef>
#include <cstdint>
#include <string>
#include "Soap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    plumet::service::SoapRequest request = plumet::service::parseSoapRequest(body);
    (void)request;
    return 0;
}
