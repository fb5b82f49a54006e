/*
 * Builds a multipart/form-data body from named fields and posts a picture with a message to the
 * service's upload URL. uploading makes the body with generateFormDataFromPostParam, then takes
 * the Content-Type boundary from the same kBoundary and the Content-Length from the finished body,
 * so both headers match the bytes sent.
 */
#include "Common/Service/UploadNSRequest.h"

#include "Foundation/NSLog.h"
#include "Common/Service/WebServiceHelper.h"

// Each field becomes one part that opens with "--" plus the boundary, in vector order. A final
// "--boundary--" line closes the body, even when there are no fields.
std::string UploadNSRequest::generateFormDataFromPostParam(const FormFields& fields) {
    const std::string boundary = kBoundary;
    std::string body;
    for (const auto& [name, field] : fields) {
        body += "--" + boundary + "\r\n";
        if (field.isData) {
            body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"image.jpg\"\r\n";
            body += "Content-Type: image/jpeg\r\n\r\n";
        } else {
            body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        }
        body += field.value + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

std::shared_ptr<HTTPExchange> UploadNSRequest::uploading(const std::string& jpegBytes, const std::string& message) {
    if (jpegBytes.empty()) {
        NSLog("Please set image before uploading.");
        return nullptr;
    }
    std::string url = WebServiceHelper::getUploadURL();
    // Only a URL with a scheme separator is used: an empty base URL gives
    // "AppService.asmx/upload", which fails here.
    if (url.find("://") == std::string::npos) {
        NSLog("Error creating the URL Request");
        return nullptr;
    }
    std::string body = generateFormDataFromPostParam({{"message", {message, false}}, {"photo", {jpegBytes, true}}});
    auto ex = HTTPExchange::requestWithURL(url);
    ex->setRequestMethod("POST");
    // A redirect would carry the picture to whatever host it names.
    ex->setFollowsRedirects(false);
    ex->addRequestHeader("Content-Type", std::string("multipart/form-data; boundary=") + kBoundary);
    ex->addRequestHeader("Content-Length", std::to_string(body.size()));
    ex->appendPostData(body);
    ex->startAsynchronous();
    return ex;
}
