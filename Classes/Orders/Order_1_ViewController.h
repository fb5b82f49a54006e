/*
 * Declares the order-management screen. One table per status tab sits in a scroll view, each with
 * its own pull header and footer, and is filled by paged order-list requests. Replies come back
 * through the request-kit callbacks, and the request-tag constants tell list, delete and
 * send-message replies apart. An order cell's button leads to the payment reminder: either the
 * share sheet's targets or a text view with cancel and confirm buttons, with the keyboard
 * notifications as the hooks for the keyboard. The selected tab index picks the table that
 * currentTable returns, and so the one the row callbacks serve.
 */
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSValues.h"
#include "Kits/PullRefreshView.h"
#include "Home/Share/MySheetView.h"
#include "Orders/OrderCell.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextView.h"

// The storekeeper's orders under five status tabs, twenty a page, with the payment reminder for
// unpaid orders (share panel or an edited text message) and their deletion.
class Order_1_ViewController : public BaseViewController_iPhone,
                               public ServiceRequestKit,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public PullRefreshViewDelegate,
                               public MyOrderCellDelegate,
                               public MySheetViewDelegate,
                               public UIAlertViewDelegate {
public:
    // Sizes the three per-tab arrays below; every tab index must stay below this.
    static constexpr int kTabCount = 5;
    // Orders asked for per page.
    static constexpr int kPageSize = 20;
    static constexpr long kFirstTabTag = 709;
    static constexpr long kDeleteAlertTag = 467;
    // Request tags: list, delete and send-message replies are told apart by these values in the
    // reply callbacks.
    static constexpr int64_t kOrderListTag = 3000;
    static constexpr int64_t kDeleteOrderTag = 3020;
    static constexpr int64_t kSendMsgTag = 301;
    // Rows are taller when unpaid orders are shown (127 against 96).
    static constexpr CGFloat kUnpaidRowHeight = 127;
    static constexpr CGFloat kRowHeight = 96;

    Order_1_ViewController();
    ~Order_1_ViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btnBackAction();

    // Tabs and pages.
    void goLeft(const std::shared_ptr<UIButton>& sender);
    void updateGroup();
    void sendOrderListRequest(int status, int page);
    void sendDeleteOrderRequest(const Json& orderId);
    void sendMessageRequest(const std::string& content);

    // The payment reminder.
    void onClickOrderBtn(int index) override;
    void deleteOrderClick(int index) override;
    void onClickShare();
    void onClickShareHide();
    void openWenxinView() override;
    void openSinaWeiBoView() override;
    void openFirendsView() override;
    void openQQZoneView() override;
    void openQQView() override;
    void openQQWeiBoView() override;
    void openMessageView() override;
    void openRenRenView() override;
    void cancelBtnClicked();
    void confirmBtnClicked();
    void keyBoardWillShow(const NSNotification& notification);
    void keyBoardWillHide(const NSNotification& notification);

    // Replies.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    // Reports true only for order-list replies; delete and send-message replies answer false.
    bool hidesOverlayOnReply(int64_t tag) const override { return tag == kOrderListTag; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;

    // Pulls, rows.
    void refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) override;
    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;

    // State.
    const Json& orderArr() const { return orderArr_; }
    const std::string& payState() const { return payState_; }
    int m_indexSegment() const { return m_indexSegment_; }
    int menuIndex() const { return _menuIndex; }
    int pageIndex() const { return _pageIndex; }
    const std::shared_ptr<PullRefreshView>& refreshBaseView() const { return refreshBaseView_; }
    // Indexes myTable with the current segment cast to size_t, so the segment must lie in 0 to 4
    // or the access leaves the array.
    std::shared_ptr<UITableView> currentTable() const { return myTable[static_cast<size_t>(m_indexSegment_)]; }
    std::shared_ptr<MySheetView> m_sheetView() const { return shareViews.m_sheetView; }

    // The reminder's fields, set anew for each reminder.
    std::string phoneNumber, payerName, discountUrl, discountPicPath, discountContent;
    std::shared_ptr<UIImage> discountImg;
    int32_t shareType = 0;

    // One entry per tab, in tab order.
    std::array<std::shared_ptr<UITableView>, kTabCount> myTable;
    std::array<std::shared_ptr<PullRefreshHeader>, kTabCount> _header;
    std::array<std::shared_ptr<PullRefreshFooter>, kTabCount> _footer;
    std::shared_ptr<UIScrollView> my_scroll;
    std::shared_ptr<UIImageView> m_line;
    std::shared_ptr<UIView> oneView;
    MySheetShareViews shareViews;
    std::shared_ptr<UIView> screenView, middleView;
    std::shared_ptr<UITextView> oneTextView;
    std::shared_ptr<UIButton> cancelBtn, confirmBtn;

    // The reminder text: the payer, the product, price, quantity and the payment link.
    static std::string reminderText(const Json& order, const std::string& serviceTelephone);

private:
    void addOnePayView();
    void applyVisibility();
    bool unpaidShown() const;
    const Json* recordAt(int64_t row) const;
    // The pull view that asked for a page stops, whatever becomes of its request.
    void endRefreshing();
    void startRequest(const std::string& operation, int64_t tag, const Json& parameters);
    // Target `index` of the screens' numbering, with the order's text for its payer.
    void post(int32_t index);
    void addProtocolAlertView();
    void imageViewControllerBigAnimation();
    void imageViewControllerSmallAnimation();

    // Starts as an empty JSON array rather than null, so the list has a defined size before any
    // reply.
    Json orderArr_ = Json::array();
    std::string payState_;
    int m_indexSegment_ = 0;
    // Menu and page counters both start at 1.
    int _menuIndex = 1;
    int _pageIndex = 1;
    // Starts at -1, which is no valid row index.
    int nOrderIndex = -1;
    std::shared_ptr<PullRefreshView> refreshBaseView_;
};
