#include "Kits/QQClient.h"

namespace {
struct QQState {
    bool installed = true;
    bool supported = true;
};
QQState& state() {
    static QQState s;
    return s;
}
}  // namespace

bool QQClient::isInstalled() { return state().installed; }
// An absent QQ supports nothing, whatever was set for the interface.
bool QQClient::supportsApi() { return state().installed && state().supported; }
void QQClient::setInstalled(bool installed) { state().installed = installed; }
void QQClient::setSupportsApi(bool supported) { state().supported = supported; }
void QQClient::reset() { state() = QQState{}; }
