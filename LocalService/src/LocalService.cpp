// The service's life: settings, the store, and the server it starts and stops.
#include "LocalService/LocalService.h"

#include "ServiceServer.h"
#include "Store.h"

#include <libxml/parser.h>

#include <iostream>
#include <stdexcept>

namespace plumet::service {

// ---- LocalService ----

LocalService::LocalService(ServiceSettings settings, Options options)
    : settings_(std::move(settings)), options_(std::move(options)) {
    xmlInitParser();
    std::filesystem::create_directories(options_.home);
    store_ = std::make_unique<ServiceStore>(options_.home / "service.sqlite", settings_.demoUser,
                                            settings_.demoPassword);
    store_->smsFixedCode = settings_.smsCode;
    store_->smsCodeSeconds = settings_.smsCodeSeconds;
    store_->tokenRenewalSeconds = std::int64_t{settings_.tokenRenewalDays} * 24 * 3600;
    store_->smsOutbox = outboxFile();
    store_->clock = options_.clock;
    store_->log = [this](const std::string& line) { log(line); };
}

LocalService::~LocalService() { stop(); }

void LocalService::log(const std::string& line) const {
    if (options_.logToStderr) std::cerr << "plumet-service: " << line << std::endl;
}

int LocalService::start(int port) {
    if (server_) throw std::logic_error("the service is already running");
    auto server = std::make_unique<ServiceServer>(*this);
    // Serving from the moment it returns: the workers accept from the listening socket themselves, so
    // there is no thread still to start and nothing to wait for.
    const int bound = server->serve(port);
    if (!options_.webHost.empty())
        server->webHost = options_.webHost;
    else if (bound == settings_.port)
        server->webHost = settings_.webHost;
    else
        server->webHost = "http://127.0.0.1:" + std::to_string(bound);
    server_ = std::move(server);
    log("listening on " + serviceUrl());
    return bound;
}

void LocalService::stop() {
    if (!server_) return;
    {
        std::lock_guard lock(stateMutex_);
        stopping_ = true;
    }
    heldCv_.notify_all();
    server_->stopServing();
    server_.reset();
    std::lock_guard lock(stateMutex_);
    stopping_ = false;
}

bool LocalService::running() const { return server_ != nullptr; }
int LocalService::port() const { return server_ ? server_->port : 0; }
std::string LocalService::serviceUrl() const {
    return "http://127.0.0.1:" + std::to_string(port()) + "/tools/AppService.asmx";
}
std::string LocalService::webHost() const {
    if (server_) return server_->webHost;
    return options_.webHost.empty() ? settings_.webHost : options_.webHost;
}

}  // namespace plumet::service
