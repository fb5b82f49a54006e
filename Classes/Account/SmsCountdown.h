#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSTimer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class UIViewController;

// The 60-second text-message code countdown of the code screens: the box with the seconds left
// stands where the code buttons are while a count runs. The screen builds the views and owns this;
// the timer calls the screen's timerFireMethod, which hands the tick on here. Like the phone's
// timer it keeps the screen alive while counting; the screen stops it when it leaves for good.
class SmsCountdown {
public:
    static constexpr int kSeconds = 60;

    void setViews(std::shared_ptr<UIView> timeOutView, std::shared_ptr<UILabel> timeOutLabel1,
                  std::shared_ptr<UIButton> resetSend, std::shared_ptr<UIButton> getCodeBtn = nullptr);

    // Schedules a new count on `screen` (T has `void timerFireMethod(const std::shared_ptr<NSTimer>&)`):
    // the box shows, both buttons hide.
    template <class T>
    void start(const std::shared_ptr<T>& screen) {
        invalidate();
        timer = NSTimer::scheduledTimerWithTimeInterval(1.0, screen, &T::timerFireMethod, nullptr, true);
        showBox();
    }
    // One second: the number goes down; the tick that reaches 0 sets it back to 60 and offers the resend.
    void tick();
    // The count ran out: timer gone, box hidden, resend button shown.
    void resetBtn();
    // The code was accepted: the timer stops and the box stays at its number.
    void invalidate();
    bool isCounting() const { return timer && timer->isValid(); }

    // Whether `screen` has left its stack for good: popped, its stack dismissed or taken off the window.
    static bool screenIsGone(const UIViewController& screen);

    int32_t num = kSeconds;
    std::shared_ptr<NSTimer> timer;
    std::shared_ptr<UIView> timeOutView;
    std::shared_ptr<UILabel> timeOutLabel1;
    std::shared_ptr<UIButton> resetSend;
    std::shared_ptr<UIButton> getCodeBtn;

private:
    void showBox();
};
