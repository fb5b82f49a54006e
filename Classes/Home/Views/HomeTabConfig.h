#pragma once
#include <string>

// What tells the full home screen and the three tab roots apart. They share one core; each
// difference between them is one setting here, so the same tests run against all four.
struct HomeTabConfig {
    // Panels: 0 recommend, 1 store, 2 me.
    bool buildsRecommendPanel = true;
    bool buildsStorePanel = true;
    bool buildsMePanel = true;
    // The panel shown first; the me tab never leaves its panel.
    int startPanel = 0;
    bool fixedPanel = false;

    // The full home screen has a bottom bar of its own; the tabs have the root tab bar.
    bool ownBottomBar = true;
    // The full home screen asks for the store record before it builds anything, styles the
    // navigation bar itself and keeps `store_id` (removed when it was handed no record).
    bool fetchesStoreAtLoad = true;
    bool stylesNavigationBar = true;
    bool keepsStoreId = true;
    // The panel scroller pages over three screen widths; in a tab it is one screen, still.
    bool pagingScroller = true;
    // The title and bar items follow the panel shown; a tab has one title, set once.
    bool titlePerPanel = true;
    std::string fixedTitle;
    // Choosing the store panel loads its first page (the store tab leaves that to its GetStore reply).
    bool storePanelLoadsOnShow = true;
    // Shown again: the recommend list reloads when a product page asked for it.
    bool reloadsRecommendOnAppear = true;
    // Placeholder of the recommend panel's search field.
    std::string recommendSearchPlaceholder = "请输入商品关键字";

    static HomeTabConfig fullHome() { return {}; }
    static HomeTabConfig recommendTab() {
        HomeTabConfig c = tab("商品推荐");
        c.buildsStorePanel = c.buildsMePanel = false;
        c.recommendSearchPlaceholder = "添加商品";
        return c;
    }
    static HomeTabConfig myStoreTab() {
        HomeTabConfig c = tab("我的店铺");
        c.buildsRecommendPanel = c.buildsMePanel = false;
        c.startPanel = 1;
        c.storePanelLoadsOnShow = false;
        return c;
    }
    static HomeTabConfig meTab() {
        HomeTabConfig c = tab("我");
        c.buildsRecommendPanel = c.buildsStorePanel = false;
        c.startPanel = 2;
        c.fixedPanel = true;
        c.reloadsRecommendOnAppear = false;
        return c;
    }

private:
    static HomeTabConfig tab(const std::string& title) {
        HomeTabConfig c;
        c.ownBottomBar = false;
        c.fetchesStoreAtLoad = false;
        c.stylesNavigationBar = false;
        c.keepsStoreId = false;
        c.pagingScroller = false;
        c.titlePerPanel = false;
        c.fixedTitle = title;
        return c;
    }
};
