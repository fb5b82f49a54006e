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
    // Where the kind bar stays once the store list has scrolled past it: at the top of the
    // screen's view, which is always shown, else at the store page's place in the panel scroller
    // (visible only where the scroller holds the list and is shown with it).
    bool pinsKindBarOnView = true;
    // The title and bar items follow the panel shown; a tab has one title, set once.
    bool titlePerPanel = true;
    std::string fixedTitle;
    // Choosing the store panel loads its first page (the store tab leaves that to its GetStore reply).
    bool storePanelLoadsOnShow = true;
    // Shown again: the recommend list reloads when a product page asked for it.
    bool reloadsRecommendOnAppear = true;
    // Placeholder of the recommend panel's search field.
    std::string recommendSearchPlaceholder = "请输入商品关键字";
    // The share panel's layer and holder lie on the window, over the navigation and tab bars.
    bool sharesOnWindow = false;
    // A refused recommend list is asked for again a second later.
    bool retriesRecommendList = true;
    // An empty first recommend page hides the list until the panel is chosen again; a tab keeps it,
    // with its pull-down, as it has no other way back to it.
    bool hidesEmptyRecommendList = true;
    // The specials list's answer shows the service's message for an empty page, and for a refusal.
    bool specialsEmptyPageAlert = true;
    bool specialsRefusalAlert = true;
    // The own-products list is kept under my_stroe_datas.
    bool cachesOwnProductList = true;
    // The store record's answer is written to the log; it also sets the store link for sharing.
    bool logsStoreRecord = true;
    bool storeRecordSetsShareLink = false;
    // The store list lies in the panel scroller, which the store panel then shows; its rows are
    // reused, emptied first, rather than made anew for every row.
    bool storeListInScroller = false;
    bool reusesStoreRows = false;
    // A store-list pull-down also asks for the store record while none is held.
    bool pullDownAsksForStoreRecord = false;
    // A failed exchange also dismisses the status overlay.
    bool failureDismissesStatusOverlay = false;
    // A tile's tap tells the product page that the product is in the store.
    bool tileTapMarksInStore = false;
    // The settings menu hangs right under the navigation bar (else below it by system version).
    bool settingsMenuUnderBar = false;
    // A logout answered with 200 shows the service's message.
    bool logoutSuccessAlert = true;
    // A me page whose chain stopped on a failed exchange or a renewed token asks again when shown again.
    bool resumesMeChainOnAppear = false;

    static HomeTabConfig fullHome() { return {}; }
    static HomeTabConfig recommendTab() {
        HomeTabConfig c = tab("商品推荐");
        c.buildsStorePanel = c.buildsMePanel = false;
        c.recommendSearchPlaceholder = "添加商品";
        c.retriesRecommendList = false;
        c.hidesEmptyRecommendList = false;
        c.specialsEmptyPageAlert = false;
        return c;
    }
    static HomeTabConfig myStoreTab() {
        HomeTabConfig c = tab("我的店铺");
        c.buildsRecommendPanel = c.buildsMePanel = false;
        c.startPanel = 1;
        c.storePanelLoadsOnShow = false;
        c.specialsEmptyPageAlert = c.specialsRefusalAlert = false;
        c.cachesOwnProductList = false;
        c.logsStoreRecord = false;
        c.storeRecordSetsShareLink = true;
        c.storeListInScroller = c.reusesStoreRows = true;
        c.pinsKindBarOnView = false;
        c.pullDownAsksForStoreRecord = true;
        c.failureDismissesStatusOverlay = true;
        c.tileTapMarksInStore = true;
        return c;
    }
    static HomeTabConfig meTab() {
        HomeTabConfig c = tab("我");
        c.buildsRecommendPanel = c.buildsStorePanel = false;
        c.startPanel = 2;
        c.fixedPanel = true;
        c.reloadsRecommendOnAppear = false;
        c.settingsMenuUnderBar = true;
        c.logoutSuccessAlert = false;
        c.resumesMeChainOnAppear = true;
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
        c.sharesOnWindow = true;
        return c;
    }
};
