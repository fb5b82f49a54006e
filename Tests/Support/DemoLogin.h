#pragma once
// A storekeeper logged in without the login page: VerifyAccount sent as the page sends it, and the
// token it answers kept where every later request reads it. Shared by tests and benchmarks.
#include <memory>
#include <string>
#include "Foundation/NSUserDefaults.h"
#include "Common/Service/NetWebServiceRequest.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Common/Service/SoapEnvelope.h"

class DemoLogin : public NSObject, public ServiceRequestKit {
public:
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) override {
        NSUserDefaults::standardUserDefaults().setObject(textOrEmpty(valueForKeyPath(result, "data.access_token")),
                                                         "received_token");
    }
    void send(const std::string& user, const std::string& password) {
        Json params = {{"username", user}, {"password", password}};
        auto request = NetWebServiceRequest::serviceRequestUrl(
            SoapEnvelope::serviceURL(), SoapEnvelope::soapAction("VerifyAccount"), "VerifyAccount",
            SoapEnvelope::parameters("VerifyAccount", compactJSONText(params)));
        request->setUserInfo(params);
        request->setDelegate(kitDelegate());
        request->startAsynchronous();
        setRunningRequest(request);
    }
    static bool tokenKept() { return NSUserDefaults::standardUserDefaults().stringForKey("received_token").has_value(); }
};
