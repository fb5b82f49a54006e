#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Net/HTTPExchange.h"

// Multipart picture uploads to the test server.
class UploadNSRequest {
public:
    static constexpr const char* kBoundary = "------------0x0x0x0x0x0x0x0x";

    struct FormValue {
        std::string value;
        bool isData = false;  // bytes are sent as the file "image.jpg" of type image/jpeg
    };
    using FormFields = std::vector<std::pair<std::string, FormValue>>;

    static std::string generateFormDataFromPostParam(const FormFields& fields);
    // Posts the fields "message" and "photo" (JPEG bytes) to the upload URL; nullptr when there is
    // no picture or no request can be made.
    static std::shared_ptr<HTTPExchange> uploading(const std::string& jpegBytes, const std::string& message);
};
