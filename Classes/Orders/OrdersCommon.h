#pragma once
// What the order and customer screens share: the language test, the time-out alert of a failed
// exchange, the labels they lay out, and the call to a recipient's number.
#include <memory>
#include <string>
#include <vector>
#include "Foundation/NSObject.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"

namespace orders {

bool chinese();
// A failed exchange: the overlay goes, and "提示" / "您的网络请求超时!" with the one button "OK", in
// either language.
void requestFailed();
// A clear label with the text, in the system font of `size` (0: the label's default font).
std::shared_ptr<UILabel> addLabel(const std::shared_ptr<UIView>& parent, CGRect frame, const std::string& text,
                                  CGFloat size = 16);
// A 1-point separator in RGB(205, 205, 205).
void addLine(const std::shared_ptr<UIView>& parent, CGRect frame);
// The red header bar of a block: an icon and a white 16-point title.
void addHeaderBar(const std::shared_ptr<UIView>& block, CGFloat y, const std::string& icon, CGFloat iconY,
                  const std::string& title, CGRect titleFrame);

// The customer screens' content area: a view over `parent`'s bounds in "#efefef"...
std::shared_ptr<UIView> addContentView(const std::shared_ptr<UIView>& parent);
// ...and in it a clear paging holder, the screen's width and its height less the bars, that does not scroll.
std::shared_ptr<UIScrollView> addPagingHolder(const std::shared_ptr<UIView>& contentView);

// The call to a recipient's number, for the order detail and the customer detail. A device that
// cannot call refuses; a text of several numbers joined by "," offers each of them; the chosen
// number goes to the telephone prompt, escaped for the address.
class CallRoutine : public NSObject, public UIAlertViewDelegate {
public:
    static constexpr long kChooserTag = 556;

    void callSomeBody(const std::string& numberText);
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;

    static bool deviceCanCall();
    // The numbers of a text, split at ",", blanks trimmed, empty pieces left out.
    static std::vector<std::string> numbersOf(const std::string& text);
    // "telprompt://" and the number, every character but letters, digits and "+-._~" percent-escaped.
    static std::string telpromptURL(const std::string& number);

private:
    std::vector<std::string> offered_;
};

}  // namespace orders
