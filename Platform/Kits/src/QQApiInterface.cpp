#include "Kits/QQApiInterface.h"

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

bool QQApiInterface::isQQInstalled() { return state().installed; }
// An absent QQ supports nothing, whatever was set for the interface.
bool QQApiInterface::isQQSupportApi() { return state().installed && state().supported; }
void QQApiInterface::setQQInstalled(bool installed) { state().installed = installed; }
void QQApiInterface::setQQSupportApi(bool supported) { state().supported = supported; }
void QQApiInterface::reset() { state() = QQState{}; }
