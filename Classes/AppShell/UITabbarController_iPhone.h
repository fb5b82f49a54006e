/*
 * Declares the custom tab bar controller. Three parallel string lists drive a row of buttons that
 * takes the hidden platform bar's place, and selection and the slide animations act on that row.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIButton.h"
#include "UIKit/UITabBarController.h"

// The root tab bar: the platform's bar hidden, its own row of picture-and-title buttons in its place.
class UITabbarController_iPhone : public UITabBarController {
public:
    void setIconNameList(const std::vector<std::string>& list);
    void setSelectedIconNameList(const std::vector<std::string>& list);
    void setTitleList(const std::vector<std::string>& list);
    const std::vector<std::string>& iconNameList() const { return iconNameList_; }
    const std::vector<std::string>& selectedIconNameList() const { return selectedIconNameList_; }
    const std::vector<std::string>& titleList() const { return titleList_; }

    void reloadTabbarItems();
    void setSelectedIndex(size_t index) override;
    void tabBarItemAction(const std::shared_ptr<UIButton>& button);
    void showTabbarAnimated(bool animated);
    void hideTabbarAnimated(bool animated);

    const std::shared_ptr<UIView>& tabbarContainer() const { return tabbarContainer_; }

private:
    void listsChanged();

    // Stays null until the first rebuild; while it is null, selection marking and the slide calls
    // leave it alone.
    std::shared_ptr<UIView> tabbarContainer_;
    std::vector<std::string> iconNameList_;
    std::vector<std::string> selectedIconNameList_;
    std::vector<std::string> titleList_;
};
