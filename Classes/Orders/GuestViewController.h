/*
 * Declares the customer list screen and its row cell. GuestViewController is its own table data
 * source and delegate. The customer array from the list reply drives the row count, each row's
 * labels and the id passed on a tap, and an empty array swaps the table for a placeholder view.
 * ClientCell only lays out three labels that the controller fills.
 */
#pragma once
#include <cstdint>
#include <memory>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

class UILabel;

// One customer row: name, mobile number and delivery address.
class ClientCell : public UITableViewCell {
public:
    ClientCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
    std::shared_ptr<UILabel> ClientName, ClientPhone, clientAddress;
};

// The storekeeper's customers, asked for once when the view loads; a row opens the customer detail.
class GuestViewController : public BaseViewController_iPhone,
                            public ServiceRequestKit,
                            public UITableViewDataSource,
                            public UITableViewDelegate {
public:
    // Every row gets this height; it matches the cell layout, whose separator sits at y 75.5.
    static constexpr CGFloat kRowHeight = 76;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btnBackAction();
    void sendClientListRequest();

    // Read-only access to the last list; it stays an empty array until a reply brings
    // data.customer as an array.
    const Json& clientArr() const { return clientArr_; }
    int32_t clientId() const { return clientId_; }

    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    bool hidesOverlayOnReply(int64_t tag) const override { return false; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override { return kRowHeight; }
    void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;

    std::shared_ptr<UIView> contentView, oneView;
    std::shared_ptr<UIScrollView> my_scroll;
    std::shared_ptr<UITableView> myTable;

private:
    void applyVisibility();
    const Json* recordAt(int64_t row) const;

    // Kept as a JSON array: requestSucceeded puts an empty array in place of any unusable reply,
    // so recordAt and the row count can index it directly.
    Json clientArr_ = Json::array();
    // Id of the last tapped customer; 0 until a row is selected.
    int32_t clientId_ = 0;
};
