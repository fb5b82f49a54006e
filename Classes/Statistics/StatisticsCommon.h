#pragma once
// What the statistics, ranking and rebate screens share: the language test, the alerts, the
// labels and grid cells they lay out.
#include <memory>
#include <string>
#include "Foundation/NSValues.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace statistics {

bool chinese();
// A failed exchange: the overlay goes and, when an error was given, "提示" / "您的网络请求超时!"
// with the one button "OK", in either language.
void requestFailed(bool errorGiven = true);
// An alert without delegate: "提示" with `message` and "确定" ("tips", `english`, "OK").
void tipsAlert(const std::string& message, const std::string& english);
// A clear label in the system font of `size`.
std::shared_ptr<UILabel> addLabel(const std::shared_ptr<UIView>& parent, CGRect frame, const std::string& text,
                                  CGFloat size, const std::shared_ptr<UIColor>& color,
                                  NSTextAlignment alignment = NSTextAlignmentLeft);

// A row of a four-column ranking grid: rank, name, volume and amount, with its grid lines.
class RankGridCell : public UITableViewCell {
public:
    RankGridCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
    std::shared_ptr<UILabel> rankNum, storeName, sellNu, money;
    std::shared_ptr<UIView> firstCellGap;
};

// The grid's header: "排名", "店铺", "销量" and "金额" over the four columns.
std::shared_ptr<UIView> rankGridHeader(CGFloat width);

// The tables' clear 16-point section header, and a new clear row that shows no selection.
std::shared_ptr<UIView> clearSectionHeader();
std::shared_ptr<UITableViewCell> plainCell();

// The rebate screens' table: one entry of `rows()` a row, each on a white bordered card of
// `cardHeight()` points in a row of `rowHeight()`, under the clear header. The screen fills a card and
// answers a tap; a row outside the entries gets a bare cell and does nothing.
class RebateTable : public UITableViewDataSource, public UITableViewDelegate {
public:
    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) override { return rowHeight(); }
    CGFloat heightForHeaderInSection(UITableView*, int64_t section) override { return section == 0 ? 16 : 0; }
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView*, int64_t) override { return clearSectionHeader(); }
    void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;

protected:
    virtual const Json& rows() const = 0;
    virtual CGFloat cardHeight() const = 0;
    virtual CGFloat rowHeight() const = 0;
    virtual void fillCard(const std::shared_ptr<UIView>& card, const Json& entry) = 0;
    virtual void openRow(const Json& entry) = 0;

private:
    const Json* entryAt(const NSIndexPathRef& indexPath) const;
};

}  // namespace statistics
