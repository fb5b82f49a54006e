/*
 * Builds the customer list screen: a paging scroll area holding a placeholder view and a hidden
 * table, and a request for the customer list as soon as the view loads. The reply fills
 * clientArr_. applyVisibility then shows the table or the placeholder, depending on whether that
 * array is empty, and it runs again on each appearance. Each row gets a new ClientCell filled from
 * one record, and tapping a row pushes a ClientViewController that carries that record's id.
 */
#include "Orders/GuestViewController.h"

#include "Orders/ClientViewController.h"
#include "Orders/OrdersCommon.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

using namespace orders;

// Uses fixed frames for a 320-point-wide, 76-point-tall row. The name and phone sit on one line,
// with a two-line grey address below, a right arrow image and a half-point separator at the
// bottom.
ClientCell::ClientCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
    auto content = contentView();
    ClientName = addLabel(content, CGRectMake(32, 10, 51, 21), "", 17);
    ClientPhone = addLabel(content, CGRectMake(113, 10, 122, 21), "", 17);
    clientAddress = addLabel(content, CGRectMake(32, 35, 247, 41), "", 12);
    clientAddress->setTextColor(UIColor::lightGrayColor());
    clientAddress->setNumberOfLines(2);
    auto arrow = std::make_shared<UIImageView>(CGRectMake(297, 34, 9, 15));
    arrow->setImage(UIImage::imageNamed("设置_07.png"));
    content->addSubview(arrow);
    auto line = std::make_shared<UIView>(CGRectMake(0, 75.5, 320, 0.5));
    line->setBackgroundColor(colorFromHexString("#7f7f7f"));
    content->addSubview(line);
}

void GuestViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    const bool zh = chinese();
    setTitle("客户管理");
    backButtonWithSelector(&GuestViewController::btnBackAction);
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    contentView = addContentView(view());
    my_scroll = addPagingHolder(contentView);

    // The placeholder fills the area under the bars: 504 points tall on a 568-point screen, 416 on
    // any other height.
    oneView = std::make_shared<UIView>(CGRectMake(0, 0, 320, screen.height == 568 ? 504 : 416));
    oneView->setBackgroundColor(UIColor::colorWithRed(228 / 255.0, 228 / 255.0, 228 / 255.0, 1));
    my_scroll->addSubview(oneView);
    auto picture = std::make_shared<UIImageView>(CGRectMake(95, 120, 130, 130));
    picture->setImage(UIImage::imageNamed("客户_03.png"));
    oneView->addSubview(picture);
    auto headline = addLabel(oneView, CGRectMake(54, 294, 213, 35), zh ? "您还没有客户" : "You have no customers yet", 35);
    headline->setTextColor(UIColor::colorWithRed(202 / 255.0, 200 / 255.0, 205 / 255.0, 1));
    auto hint = addLabel(oneView, CGRectMake(15, 340, 300, 30),
                         zh ? "当您有订单后，客户资料会自动添加进来." : "When you have new PPs, customer profiles will be added automatically",
                         16);
    hint->setTextColor(UIColor::colorWithRed(114 / 255.0, 112 / 255.0, 116 / 255.0, 1));

    // The table starts hidden; applyVisibility shows it only once the list holds at least one
    // customer.
    myTable = std::make_shared<UITableView>(CGRectMake(0, 0, screen.width, my_scroll->bounds().size.height),
                                            UITableViewStylePlain);
    myTable->setBackgroundColor(UIColor::colorWithRed(226 / 255.0, 227 / 255.0, 226 / 255.0, 1));
    myTable->setSeparatorColor(UIColor::clearColor());
    // The table's data source and delegate are this controller itself, taken as a shared pointer.
    auto self = sharedAs<GuestViewController>();
    myTable->setDataSource(self);
    myTable->setDelegate(self);
    myTable->setHidden(true);
    my_scroll->addSubview(myTable);

    // The list is asked for only here, once per view load; appearing again just re-applies
    // visibility to whatever list is already held.
    sendClientListRequest();
}

void GuestViewController::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    applyVisibility();
}

void GuestViewController::applyVisibility() {
    // Before viewDidLoad the table and placeholder don't exist yet, so there is nothing to toggle.
    if (!myTable) return;
    const bool empty = clientArr_.empty();
    myTable->setHidden(empty);
    oneView->setHidden(!empty);
}

// Sends tag 0 with no parameters and stores the request as the running one.
void GuestViewController::sendClientListRequest() { setRunningRequest(startServiceRequest("GetCustomerList", 0, nullptr)); }

void GuestViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    // A missing data.customer, or one that isn't an array such as null, becomes an empty list,
    // which then shows the placeholder instead of the table.
    const Json* customers = valueForKeyPath(result, "data.customer");
    clientArr_ = customers && customers->is_array() ? *customers : Json::array();
    applyVisibility();
    // Visibility is set before the reload, so the table being revealed already shows the new rows.
    myTable->reloadData();
}

void GuestViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    requestFailed();
}

const Json* GuestViewController::recordAt(int64_t row) const {
    // Checks both ends. With 3 customers, rows 0 to 2 return a record, while row 3 or -1 returns
    // null.
    if (row < 0 || row >= static_cast<int64_t>(clientArr_.size())) return nullptr;
    return &clientArr_[static_cast<size_t>(row)];
}

int64_t GuestViewController::numberOfRowsInSection(UITableView*, int64_t) { return static_cast<int64_t>(clientArr_.size()); }

std::shared_ptr<UITableViewCell> GuestViewController::cellForRowAtIndexPath(UITableView* tableView,
                                                                           const NSIndexPathRef& indexPath) {
    // A fresh cell for every row; whatever the reuse queue hands back is dropped.
    if (auto reused = tableView->dequeueReusableCellWithIdentifier("ClientCell")) reused->removeFromSuperview();
    auto cell = std::make_shared<ClientCell>(UITableViewCellStyleDefault, "ClientCell");
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::whiteColor());
    // A row with no record keeps blank labels instead of failing.
    if (const Json* record = recordAt(indexPath->row())) {
        cell->ClientName->setText(textOrEmpty(valueForKey(*record, "consignee")));
        cell->ClientPhone->setText(textOrEmpty(valueForKey(*record, "phoneNumber")));
        cell->clientAddress->setText(textOrEmpty(valueForKey(*record, "deliveryAddress")));
    }
    return cell;
}

void GuestViewController::didSelectRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) {
    const Json* record = recordAt(indexPath->row());
    if (!record) return;
    // The id is kept on this controller as well as handed to the detail screen, which is pushed
    // only when a navigation controller exists.
    clientId_ = intValue(valueForKey(*record, "id"));
    auto detail = std::make_shared<ClientViewController>();
    detail->setClientId(clientId_);
    detail->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void GuestViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
