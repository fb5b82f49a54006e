/*
 * Shows, hides and counts down the code box and the buttons handed over by setViews. Each step
 * checks for a null view, since the first-send button may be left out.
 */
#include "Account/SmsCountdown.h"
#include <algorithm>
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

void SmsCountdown::setViews(std::shared_ptr<UIView> box, std::shared_ptr<UILabel> label,
                            std::shared_ptr<UIButton> resend, std::shared_ptr<UIButton> firstSend) {
    timeOutView = std::move(box);
    timeOutLabel1 = std::move(label);
    resetSend = std::move(resend);
    getCodeBtn = std::move(firstSend);
}

void SmsCountdown::showBox() {
    if (timeOutView) timeOutView->setHidden(false);
    if (resetSend) resetSend->setHidden(true);
    if (getCodeBtn) getCodeBtn->setHidden(true);
}

void SmsCountdown::tick() {
    --num;
    // With num at 1, this tick makes it 0, sets it back to 60 and ends the count, so the label
    // then reads 60.
    if (num <= 0) {
        num = kSeconds;
        resetBtn();
    }
    if (timeOutLabel1) timeOutLabel1->setText(std::to_string(num));
}

void SmsCountdown::resetBtn() {
    invalidate();
    if (timeOutView) timeOutView->setHidden(true);
    // Only the resend button comes back; the first-send button stays hidden.
    if (resetSend) resetSend->setHidden(false);
}

void SmsCountdown::invalidate() {
    if (timer) timer->invalidate();
    timer.reset();
}

bool SmsCountdown::screenIsGone(const UIViewController& screen) {
    auto nav = screen.navigationController();
    if (!nav) return true;
    const auto& stack = nav->viewControllers();
    const bool inStack = std::any_of(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == &screen; });
    // A screen still in the stack counts as gone when the stack's view is unloaded or is not on
    // any window.
    return !inStack || !nav->isViewLoaded() || !nav->view()->window();
}
