// The service's HTTP side: httplib reads each whole request the connection engine hands it and routes
// it to the SOAP dispatch or the web host; pictures are drawn on a queue of their own.
#pragma once

#include "Connections.h"
#include "LocalService/LocalService.h"
#include "Soap.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace plumet::service {

class PictureQueue;

// How long a kept-alive connection may wait for its next request. httplib announces a second less in
// its Keep-Alive header, so a client never sends on a connection the service is about to end.
inline constexpr int kKeepAliveSeconds = 5;

class ServiceServer : public httplib::Server {
public:
    explicit ServiceServer(LocalService& owner);
    ~ServiceServer() override;

    // Binds and listens on 127.0.0.1 (port 0: any) and serves from then on; returns the port. Throws.
    int serve(int port);
    // Lets waits in progress go (a scripted delay, a picture), then ends every connection.
    void stopServing();

    int port = 0;
    std::string webHost;

    // The request being answered on this thread.
    struct Exchange {
        std::string_view headerBlock;   // as it came, request line and header lines
        bool drop = false;              // end the connection with no answer
        bool cutOff = false;            // answer with a header whose body never comes
        bool outOfMemory = false;       // writing the answer fails for want of memory
    };

private:
    friend class LocalService;

    void install();
    Outcome answerRequest(Connection& c, RequestBytes request);
    // Waits, another worker standing in (or not); false when the service stops meanwhile.
    bool waitFor(double seconds, bool standIn = true);
    bool awaitRelease(std::uint64_t ticket);

    // SOAP dispatch.
    void handleSoap(const httplib::Request& req, httplib::Response& res);
    void answer(const httplib::Request& req, const SoapRequest& soap, bool pretty, httplib::Response& res);
    void fault(httplib::Response& res, const std::string& why, const char* code = "soap:Client");
    void illegal(httplib::Response& res, const SoapRequest& soap, const std::string& why);

    // Web host.
    void handleGet(const httplib::Request& req, httplib::Response& res);
    void servePicture(const std::string& kind, const std::string& id, httplib::Response& res);

    RecordedRequest recordOf(const httplib::Request& req) const;
    static Exchange* exchange();

    LocalService& owner_;
    std::unique_ptr<Connections> connections_;
    std::unique_ptr<PictureQueue> pictures_;
    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
};

}  // namespace plumet::service
