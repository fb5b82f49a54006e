/*
 * Declares the SOAP caller and the interface it reports to. WebServiceHelper is an HTTPExchange
 * delegate, receiving requestFinished and requestFailed from the exchange. It in turn calls a
 * WebServiceHelperDelegate that it holds weakly, so a delegate that has been destroyed simply
 * receives nothing.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/NSObject.h"
#include "Net/HTTPExchange.h"

class WebServiceHelper;

class WebServiceHelperDelegate {
public:
    virtual ~WebServiceHelperDelegate() = default;
    // Both callbacks do nothing by default, so a delegate overrides only the ones it needs.
    virtual void requestFinished(WebServiceHelper& helper) {}
    virtual void responseFail(WebServiceHelper& helper) {}
};

// A general SOAP caller against the test server (settings "service.test_base_url").
class WebServiceHelper : public NSObject, public HTTPExchangeDelegate {
public:
    // Returns a shared_ptr, which prepare's shared_from_this depends on; parameters added later go
    // into funpars_.
    static std::shared_ptr<WebServiceHelper> initWebService(const std::string& funName);
    ~WebServiceHelper() override;

    void addParameterForString(const std::string& value, const std::string& name);
    void addParameterForInt(int value, const std::string& name);
    void addParameterForFloat(float value, const std::string& name);
    void addParameterForBool(bool value, const std::string& name);

    static std::string getWSDLURL();
    static std::string getUploadURL();
    // One line, no line feeds.
    static std::string getSoapBody(const std::string& funName, const std::string& parameters);
    static std::shared_ptr<HTTPExchange> getRequest(const std::string& funName, const std::string& parameters);

    void setDelegate(std::weak_ptr<WebServiceHelperDelegate> delegate) { delegate_ = std::move(delegate); }
    void startSynchronous();
    void startASynchronous();

    // The first child of the first child of the first child of the answer's document element.
    std::optional<std::string> getSimpleResult();
    // The full text of each child of the result element, in document order; empty when there is no
    // result element.
    std::vector<std::string> getArrayResult();

    std::shared_ptr<HTTPExchange> uploadWithPath(const std::string& path);
    std::shared_ptr<HTTPExchange> uploadWithImage(const std::string& jpegBytes);

    const std::string& funName() const { return funName_; }
    const std::string& funpars() const { return funpars_; }
    const std::string& responseData() const { return responseData_; }
    // Set only by a failed request and cleared when the next request starts.
    const std::optional<NetError>& error() const { return error_; }
    bool isRequesting() const { return isRequesting_; }

    void requestFinished(const std::shared_ptr<HTTPExchange>& exchange) override;
    void requestFailed(const std::shared_ptr<HTTPExchange>& exchange) override;

private:
    void addParameter(const std::string& name, const std::string& value);
    std::shared_ptr<HTTPExchange> prepare();

    std::string funName_;
    std::string funpars_;
    std::weak_ptr<WebServiceHelperDelegate> delegate_;
    std::optional<NetError> error_;
    // True from a start until the exchange reports finishing or failing; while it is true, further
    // starts do nothing.
    bool isRequesting_ = false;
    std::string responseData_;
    // Kept so that the destructor can clear the exchange's delegates and cancel it while it is
    // still running.
    std::shared_ptr<HTTPExchange> exchange_;
};
