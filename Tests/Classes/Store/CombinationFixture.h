/*
 * Gives the group list and detail tests scripted service answers, screens that are opened and then
 * waited on, and readers for the tiles in their tables. The static builders produce the JSON the
 * service writes: product(id) feeds group(id, count), and groupList numbers its groups from 1 in
 * the order of its counts. openList and openDetail push a screen and then wait until each of its
 * requests is finished, cancelled or absent, so assertions only see answered state. SetUp and
 * TearDown both reset the sharing, QQ and message kits and set language 1, so each test starts the
 * same whatever the previous one left behind.
 */
#pragma once
// The product group list and detail over a plain first screen, against the in-process local service.
#include <string>
#include <vector>
#include "Store/CombinationDetailViewController.h"
#include "Store/CombinationViewController.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Kits/QQClient.h"
#include "Kits/SocialSharing.h"
#include "StoreScreensFixture.h"
#include "UIKit/UITableViewCell.h"
#include "Common/Service/Settings/UserSqlList.h"

class CombinationTest : public StoreScreensTest {
protected:
    // The base set-up runs first and the base tear-down runs last, so the kit resets and the
    // language setting happen inside the shared screen setup.
    void SetUp() override {
        StoreScreensTest::SetUp();
        SocialSharing::reset();
        QQClient::reset();
        MFMessageComposeViewController::reset();
        UserSqlList::shareUserSqlList()->setM_language(1);
    }
    void TearDown() override {
        UserSqlList::shareUserSqlList()->setM_language(1);
        SocialSharing::reset();
        QQClient::reset();
        MFMessageComposeViewController::reset();
        StoreScreensTest::TearDown();
    }

    // A product record as the service writes one; its picture is nowhere, so the placeholder stays.
    static Json product(int id) {
        const std::string n = std::to_string(id);
        // For id 21 this gives name "商品21", price "121.00" and rebates "3.21"; the id is written
        // as text.
        return Json{{"id", n},
                    {"productName", "商品" + n},
                    {"productPrice", "1" + n + ".00"},
                    {"rebates", "3." + n},
                    {"productImage", "http://127.0.0.1:9/none/" + n + ".png"},
                    {"url", "http://127.0.0.1:9/p/" + n + ".html"}};
    }
    // A group of `count` products with ids from id * 10 + 1.
    static Json group(int id, int count) {
        Json products = Json::array();
        // group(2, 3) holds products 21, 22 and 23; ids from different groups stay apart only
        // while count is at most 10.
        for (int i = 1; i <= count; ++i) products.push_back(product(id * 10 + i));
        // The group id goes in as a number, unlike the product ids; id 2 gets the title "组合2".
        return Json{{"id", id}, {"title", "组合" + std::to_string(id)}, {"share_url", "http://127.0.0.1:9/g/" + std::to_string(id)},
                    {"product", products}};
    }
    static std::string groupList(const std::vector<int>& counts) {
        Json groups = Json::array();
        // Groups are numbered from 1: counts {2, 3, 5} give group 1 with products 11 and 12, group
        // 2 with 21 to 23, and group 3 with 31 to 35; an empty vector gives an empty productGroup
        // array.
        for (size_t i = 0; i < counts.size(); ++i) groups.push_back(group(static_cast<int>(i) + 1, counts[i]));
        return Json{{"code", 200}, {"message", "成功"}, {"data", {{"productGroup", groups}}}}.dump();
    }
    static std::string limits(int groups, int products) {
        return Json{{"code", 200}, {"message", "成功"},
                    {"data", {{"max_product_group_count", groups}, {"max_product_in_group", products}}}}.dump();
    }

    // A null request counts as answered, so a screen that never sent one does not hold up the
    // wait.
    static bool answered(const std::shared_ptr<NetWebServiceRequest>& r) { return !r || r->isFinished() || r->isCancelled(); }
    // The list shown, its limit and its groups answered.
    std::shared_ptr<CombinationViewController> openList() {
        auto list = open(CombinationViewController::init());
        waitForList(list);
        return list;
    }
    void waitForList(const std::shared_ptr<CombinationViewController>& list) {
        driver->runUntil([&] { return answered(list->runningRequest()) && answered(list->limitRequest()); }, 60);
        driver->settle();
    }
    void waitForDetail(const std::shared_ptr<CombinationDetailViewController>& detail) {
        driver->runUntil([&] {
            // The detail also waits on its change request, the edit that deleting a product sends.
            return answered(detail->runningRequest()) && answered(detail->limitRequest()) && answered(detail->changeRequest());
        }, 60);
        driver->settle();
    }
    // A detail of `record` pushed over the plain first screen.
    std::shared_ptr<CombinationDetailViewController> openDetail(const Json& record) {
        auto detail = CombinationDetailViewController::init();
        // The record is kept in held so it outlives this call; the title, id, product list and the
        // record itself are set before open, so the screen has them when it is shown.
        held = ProductGroupRecord(record);
        detail->setM_title(held->title());
        detail->setM_comGroupId(held->groupIdValue());
        detail->setComArr(held->product());
        detail->setDic_share(*held);
        open(detail);
        waitForDetail(detail);
        return detail;
    }

    // The tiles of every row as the table's data source builds them, in entry order.
    template <class Item, class Screen>
    static std::vector<std::shared_ptr<Item>> tilesOf(const std::shared_ptr<Screen>& screen) {
        std::vector<std::shared_ptr<Item>> out;
        // The screen is asked as its own data source, not the table, so rows that are off screen
        // are built too.
        UITableView* table = screen->myTable.get();
        for (int64_t r = 0; r < screen->numberOfRowsInSection(table, 0); ++r) {
            auto cell = screen->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, 0));
            for (const auto& v : cell->contentView()->subviews())
                if (auto item = std::dynamic_pointer_cast<Item>(v)) out.push_back(item);
        }
        return out;
    }
    // A tile the table shows now, by its entry.
    template <class Item, class Screen>
    static std::shared_ptr<Item> shownTile(const std::shared_ptr<Screen>& screen, int64_t entry) {
        // Each row holds two tiles, so entry 3 lives in row 1; the table returns no cell for a row
        // it does not show, which is why null is returned.
        auto cell = screen->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(entry / 2, 0));
        if (!cell) return nullptr;
        for (const auto& v : cell->contentView()->subviews())
            if (auto item = std::dynamic_pointer_cast<Item>(v); item && item->cellTag == entry) return item;
        return nullptr;
    }
    // The ids of a product list, the add marker as "+".
    static std::vector<std::string> idsOf(const ProductList& list) {
        std::vector<std::string> out;
        for (const Json& entry : *list) out.push_back(isAddMarker(entry) ? std::string("+") : productText(entry, "id"));
        return out;
    }

    // Replaced on each openDetail.
    std::optional<ProductGroupRecord> held;
};
