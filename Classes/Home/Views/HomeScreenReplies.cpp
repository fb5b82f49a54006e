// The home screen's replies, its pull-view paging and its recovery from failed loads.
#include <utility>

#include "Foundation/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/SerialWorker.h"
#include "Home/Views/HomeScreenCore.h"
#include "Kits/StatusOverlay.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Common/Service/SoapEnvelope.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// Kept for the next start: written with the rest of the turn's changes when the turn ends, off the
// main thread.
void keep(const std::string& key, const Json& value) { NSUserDefaults::standardUserDefaults().setObject(value, key); }

// A list that is the page at `path` of the reply being reported, whole: kept through the reading's
// own unchanging copy of it, when it made one, else copied.
void keepPage(const std::string& key, const Json& list, const Json& result, const char* path,
              const NetWebServiceRequest::AnswerReading* reading) {
    if (reading && reading->sharedResult && reading->result && &*reading->result == &result) {
        const Json* page = valueForKeyPath(*reading->sharedResult, path);
        if (page && page->is_array() && page->size() == list.size()) {
            NSUserDefaults::standardUserDefaults().setSharedObject(std::shared_ptr<const Json>(reading->sharedResult, page), key);
            return;
        }
    }
    keep(key, list);
}

// A replaced list may hold thousands of records, made on the network thread: they are freed on a
// thread of their own, so neither the reply's turn nor the main thread's allocator pays for them.
void retire(Json& list) {
    if (list.empty()) return;
    static auto* retirer = new SerialWorker("home-retirer");  // never destroyed: a job may still run at exit
    auto old = std::make_shared<Json>(std::move(list));
    list = Json::array();
    retirer->post([old = std::move(old)]() mutable { old.reset(); });
}

// Requests of the chains start from "a global queue" block: a later turn of the main run loop.
void onGlobalQueue(const std::shared_ptr<HomeScreenCore>& core, std::function<void(HomeScreenCore&)> step) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [core, step = std::move(step)] { step(*core); });
}

std::string messageOf(const Json& result) { return textOrEmpty(valueForKey(result, "message")); }

const Json& listAt(const Json& result, const char* path) {
    static const Json empty = Json::array();
    const Json* list = valueForKeyPath(result, path);
    return list && list->is_array() ? *list : empty;
}

// Appends the records of a reply's list to a screen list. The reply being reported is read once and
// the screen is the last to read its records, so they are moved rather than copied; any other
// result is copied from.
void appendRecords(Json& list, const Json& result, const Json& page, NetWebServiceRequest::AnswerReading* reading) {
    if (page.empty()) return;
    if (!reading || !reading->result || &*reading->result != &result) {
        for (const auto& record : page) list.push_back(record);
        return;
    }
    // `page` lies inside the reading's own result, which is not const.
    Json& taken = const_cast<Json&>(page);
    if (list.empty()) {
        list = std::move(taken);
        taken = Json::array();
        return;
    }
    auto& records = list.get_ref<Json::array_t&>();
    records.reserve(records.size() + taken.size());
    for (auto& record : taken) records.push_back(std::move(record));
    taken = Json::array();
}

bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

void tipsAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<UIAlertView>(title, message, nullptr, "OK");
    alert->show();
}

// The pull views hold their delegate weakly; this one lives with the core and forwards to it.
class PullForwarder : public PullRefreshViewDelegate {
public:
    explicit PullForwarder(std::weak_ptr<HomeScreenCore> core) : core_(std::move(core)) {}
    void refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& view) override {
        if (auto core = core_.lock()) core->refreshViewBeginRefreshing(view);
    }

private:
    std::weak_ptr<HomeScreenCore> core_;
};

}  // namespace

// ---- Senders.

void HomeScreenCore::sendGetProfitRequest() {
    clearRequest();
    const std::string op = "myProfit";
    auto request = serviceRequest(op, SoapEnvelope::startAndEmptyData(op), kBankCardTag, nullptr, kitDelegate());
    request->startAsynchronous();
    setRunningRequest(request);
}

void HomeScreenCore::sendGetSalesOrderRequest() {
    clearRequest();
    // The run loop's clock in the device's time zone, as every date the app shows.
    Json parameters = {{"Countdate", NSDateFormat(NSDateNow() - 86400, "yyyy-MM-dd  HH:mm:ss")}};
    setRunningRequest(makeRequest("GetSalesOrder", kSalesOrderTag, &parameters));
}

void HomeScreenCore::sendParentCateGoryRequest(int32_t type) {
    clearRequest();
    Json parameters = {{"type", std::to_string(type)}};
    setRunningRequest(makeRequest("GetParentCateGory", kCategoryTag, &parameters));
}

// Held apart from runningRequest: a list request must not cancel an add whose reply the button waits for.
void HomeScreenCore::sendAddProductsRequest(const std::string& productIds) {
    if (addRequest_ || productIds.empty()) return;
    addingProductIds_ = productIds;
    Json parameters = {{"productIds", productIds}};
    addRequest_ = makeRequest("AddProducts", kAddProductsTag, &parameters);
}

void HomeScreenCore::sendDeleteRequest(const std::string& productId) {
    clearRequest();
    Json parameters = {{"productId", productId}};
    setRunningRequest(makeRequest("DeleteProduct", kDeleteProductTag, &parameters));
}

// ---- Replies.

void HomeScreenCore::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    const int64_t tag = request->tag();
    static const Json noData = Json::object();
    const Json* data = valueForKey(result, "data");
    const Json& dataObject = data && data->is_object() ? *data : noData;
    switch (tag) {
    case kGetStoreTag: {
        auto record = StoreInfo::fromGetStoreData(dataObject);
        if (!record) {
            // A reply without a store is a failed load; the store list waits for the next one.
            isFirstMyStore = true;
            return;
        }
        storeInfo = record;
        if (storeLogoView) setRemoteImage(storeLogoView, record->storeLogo(), UIImage::imageNamed("icon.png"));
        if (config_.logsStoreRecord) NSLogValue("storeInfo = ", record->json());
        if (config_.storeRecordSetsShareLink) discountUrl = record->storeUrl();
        if (onStoreRecord) onStoreRecord();
        _pageIndex = 1;
        onGlobalQueue(self(), [](HomeScreenCore& c) { c.sendStoreListRequest("1"); });
        return;
    }
    case kMyProfitTag: {
        m_profitArr = Json::array({dataObject});
        m_isBank = ProfitSummary(dataObject).isBank();
        if (onProfit) onProfit();
        onGlobalQueue(self(), [](HomeScreenCore& c) { c.sendGetProfitRequest(); });
        return;
    }
    case kBankCardTag:
        NSLogValue("rootTVisits1 is ", result);
        _dictBank = BankInfo(dataObject);
        onGlobalQueue(self(), [](HomeScreenCore& c) { c.sendGetSalesOrderRequest(); });
        return;
    case kSalesOrderTag:
        NSLogValue("jsonDictTVisits is ", result);
        salesRank = SalesRankSummary(dataObject);
        defeatText = salesRank->beatenShareText();
        if (onSalesRank) onSalesRank();
        return;
    case kCategoryTag: {
        if (messageOf(result) == "暂时没有分类信息") {
            showMessageAlert(messageOf(result));
            return;
        }
        Json categories = Json::array({CategoryRecord::allTypes(UserSqlList::shareUserSqlList()->m_language()).json()});
        for (const auto& entry : listAt(result, "data.category")) categories.push_back(entry);
        m_sortArr = std::move(categories);
        if (onCategories) onCategories();
        return;
    }
    case kStoreListTag:
    case kSpecialsListTag:
        storeListReplied(request, result);
        return;
    case kRecommendTag:
        recommendReplied(result);
        return;
    case kAddProductsTag:
        addProductReplied(true);
        return;
    case kDeleteProductTag:
        // The recommend list shows the product as not added the next time it is shown.
        keep("refresh_recommend", "1");
        _pageIndex = 1;
        onGlobalQueue(self(), [](HomeScreenCore& c) { c.sendStoreListRequest("1"); });
        return;
    default:
        if (auto handler = replyHandlers.find(tag); handler != replyHandlers.end()) handler->second(200, result);
        return;
    }
}

void HomeScreenCore::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    switch (request->tag()) {
    case kGetStoreTag:
    case kMyProfitTag:
    case kBankCardTag:
    case kSalesOrderTag:
        showMessageAlert(messageOf(result));
        return;
    case kCategoryTag:
    case kDeleteProductTag:
        return;
    default:
        requestOtherCode(request, result);
        return;
    }
}

void HomeScreenCore::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    const int64_t tag = request->tag();
    switch (tag) {
    case kStoreListTag:
    case kSpecialsListTag:
        listFailed(tag, result);
        return;
    case kRecommendTag:
        recommendFailed();
        return;
    case kAddProductsTag:
        addProductReplied(false);
        return;
    default:
        if (auto handler = replyHandlers.find(tag); handler != replyHandlers.end())
            handler->second(resultCode(result), result);
        return;
    }
}

void HomeScreenCore::storeListReplied(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    const Json& page = listAt(result, "data.product");
    const bool specials = request->tag() == kSpecialsListTag;
    if (specials && page.empty() && config_.specialsEmptyPageAlert) showMessageAlert(messageOf(result));
    if (_pageIndex == 1) retire(comArr);
    if (!page.empty()) {
        if (page.size() == kStorePageSize) ++_pageIndex;
        endRefreshing();
        const bool whole = comArr.empty();
        appendRecords(comArr, result, page, answerBeingRead_);
        if (specials || config_.cachesOwnProductList) {
            if (whole) keepPage("my_stroe_datas", comArr, result, "data.product", answerBeingRead_);
            else keep("my_stroe_datas", comArr);
        }
    } else {
        if (!comArr.empty()) showMessageAlert("已经显示所有商品");
        endRefreshing();
    }
    refreshMyTable();
    if (!myTable) return;
    if (auto old = myTable->viewWithTag(985)) old->removeFromSuperview();
    if (comArr.empty()) {
        auto label = std::make_shared<UILabel>(CGRectMake(0, 350, 320, 17));
        label->setBackgroundColor(UIColor::clearColor());
        label->setFont(UIFont::boldSystemFontOfSize(16));
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setTextColor(UIColor::grayColor());
        label->setText("没有相关数据");
        label->setTag(985);
        label->setUserInteractionEnabled(true);
        myTable->addSubview(label);
    }
}

// Both kinds of list treat a refusal alike: the message, the pull view ends, the list loads again
// the next time the panel is chosen.
void HomeScreenCore::listFailed(int64_t tag, const Json& result) {
    if (tag != kSpecialsListTag || config_.specialsRefusalAlert) showMessageAlert(messageOf(result));
    endRefreshing();
    refreshMyTable();
    isFirstMyStore = true;
}

void HomeScreenCore::recommendReplied(const Json& result) {
    recommendFailures_ = 0;
    cancelRecommendRetry();
    integralListAfterRecommend();
    const bool firstPage = recommend_pageIndex == 1;
    // Only the first page's answer replaces the carousel, whatever later pages carry.
    if (firstPage) {
        recommend_activities = listAt(result, "data.activities");
        keep("recommend_Ads_datas", recommend_activities);
        if (onActivities) onActivities();
        recommend_pageIndex = 2;
        retire(recommend_arr);
    }
    const Json& page = listAt(result, "data.product");
    if (!page.empty()) {
        endRefreshing();
        const bool whole = recommend_arr.empty();
        appendRecords(recommend_arr, result, page, answerBeingRead_);
        if (whole) keepPage("recommend_datas", recommend_arr, result, "data.product", answerBeingRead_);
        else keep("recommend_datas", recommend_arr);
        if (tableRecommend_) {
            tableRecommend_->setHidden(m_indexSegment != 0);
            tableRecommend_->reloadData();
        }
        return;
    }
    if (!recommend_arr.empty()) {
        showMessageAlert("已经显示所有商品");
    } else if (tableRecommend_) {
        tableRecommend_->reloadData();
        // The full screen shows the list again when panel 0 is chosen; a tab keeps it, with its
        // pull-down, so the list can still be loaded again.
        if (config_.hidesEmptyRecommendList) tableRecommend_->setHidden(true);
    }
    endRefreshing();
}

void HomeScreenCore::addProductReplied(bool added) {
    const bool zh = chinese();
    if (!added) {
        tipsAlert("提示", zh ? "添加商品失败!" : "Add item failed!");
        return;
    }
    tipsAlert(zh ? "提示" : "tips", zh ? "添加商品成功!" : "Add item succeeded!");
    // The row is found by the id that was added, so a list refreshed meanwhile is still right.
    for (auto& entry : recommend_arr) {
        ProductRecord product(entry);
        if (product.productId() != addingProductIds_) continue;
        product.markAddedToStore();
        entry = product.json();
    }
    if (tableRecommend_) tableRecommend_->reloadData();
    isFirstMyStore = true;
}

void HomeScreenCore::refreshMyTable() {
    if (myTable) myTable->reloadData();
}

// ---- Failure recovery.

void HomeScreenCore::recommendFailed() {
    isFirstRecommend = true;
    endRefreshing();
    // A tab has no other panel to come back from, so it waits for the storekeeper.
    if (!config_.retriesRecommendList || m_indexSegment != 0) return;
    if (recommendFailures_ >= kRecommendRetryLimit) {
        showCachedRecommendLists();
        return;
    }
    ++recommendFailures_;
    if (recommendRetry_) recommendRetry_->invalidate();
    std::weak_ptr<HomeScreenCore> weak = self();
    recommendRetry_ = NSTimer::scheduledTimerWithTimeInterval(1.0, false, [weak](const std::shared_ptr<NSTimer>&) {
        auto core = weak.lock();
        if (!core) return;
        core->recommendRetry_.reset();
        // Only while the list is still shown: the retry never brings a panel back by itself.
        if (core->m_indexSegment == 0 && core->isFirstRecommend) core->updateGroup();
    });
}

void HomeScreenCore::cancelRecommendRetry() {
    if (recommendRetry_) recommendRetry_->invalidate();
    recommendRetry_.reset();
}

void HomeScreenCore::showCachedRecommendLists() {
    recommendFailures_ = 0;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    auto ads = defaults.objectForKey("recommend_Ads_datas");
    auto products = defaults.objectForKey("recommend_datas");
    if (recommend_arr.empty() && products && products->is_array()) {
        recommend_arr = std::move(*products);
        if (ads && ads->is_array()) {
            recommend_activities = std::move(*ads);
            if (onActivities) onActivities();
        }
    }
    if (tableRecommend_) {
        tableRecommend_->setHidden(m_indexSegment != 0);
        tableRecommend_->reloadData();
    }
}

void HomeScreenCore::endRefreshing() {
    if (refreshBaseView) refreshBaseView->endRefreshing();
}

// ---- Pull views.

void HomeScreenCore::attachPullViews() {
    pullDelegate_ = std::make_shared<PullForwarder>(self());
    const std::shared_ptr<UITableView> tables[2] = {myTable, tableRecommend_};
    for (int i = 0; i < 2; ++i) {
        if (!tables[i]) continue;
        _header[i] = PullRefreshHeader::make();
        _header[i]->setScrollView(tables[i]);
        _header[i]->setDelegate(pullDelegate_);
        _footer[i] = PullRefreshFooter::make();
        _footer[i]->setScrollView(tables[i]);
        _footer[i]->setDelegate(pullDelegate_);
    }
}

void HomeScreenCore::refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& view) {
    refreshBaseView = view;
    auto core = self();
    if (view == _footer[0]) {
        const size_t n = comArr.size();
        if (n % kStorePageSize != 0) {
            showMessageAlert("已显示所有商品");
            view->endRefreshing();
            return;
        }
        const std::string page = std::to_string(n / kStorePageSize + 1);
        onGlobalQueue(core, [page](HomeScreenCore& c) { c.sendStoreListRequest(page); });
    } else if (view == _header[0]) {
        _pageIndex = 1;
        onGlobalQueue(core, [](HomeScreenCore& c) { c.sendStoreListRequest("1"); });
        if (config_.pullDownAsksForStoreRecord && !storeInfo) getStore();
    } else if (view == _header[1]) {
        recommend_pageIndex = 1;
        recommendFailures_ = 0;
        onGlobalQueue(core, [](HomeScreenCore& c) { c.sendRecommendProductListRequest("1"); });
    } else if (view == _footer[1]) {
        const size_t n = recommend_arr.size();
        if (n % kRecommendPageSize != 0) {
            showMessageAlert("已加载所有商品");
            view->endRefreshing();
            return;
        }
        const std::string page = std::to_string(n / kRecommendPageSize + 1);
        onGlobalQueue(core, [page](HomeScreenCore& c) { c.sendRecommendProductListRequest(page); });
    }
}
