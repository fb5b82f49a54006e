#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "Foundation/NSObject.h"

struct NSNotification {
    std::string name;
    nlohmann::json object;                 // a value object ("1", "0", a record), null when none
    std::shared_ptr<NSObject> sender;       // an object with identity, when the poster passes one
    nlohmann::json userInfo;
};

// Observers are held weakly: a gone observer is simply not called. Delivery is synchronous,
// on the posting thread, in the order observers were added.
class NSNotificationCenter {
public:
    static NSNotificationCenter& defaultCenter();

    template <class T>
    void addObserver(const std::shared_ptr<T>& observer, void (T::*selector)(const NSNotification&), const std::string& name) {
        std::weak_ptr<T> weak = observer;
        add(observer.get(), observer, name, [weak, selector](const NSNotification& n) {
            if (auto strong = weak.lock()) ((*strong).*selector)(n);
        });
    }
    template <class T>
    void addObserver(const std::shared_ptr<T>& observer, void (T::*selector)(), const std::string& name) {
        std::weak_ptr<T> weak = observer;
        add(observer.get(), observer, name, [weak, selector](const NSNotification&) {
            if (auto strong = weak.lock()) ((*strong).*selector)();
        });
    }
    // For platform parts without a shared owner: `key` identifies the registration for removal.
    void addObserverBlock(const void* key, const std::string& name, std::function<void(const NSNotification&)> block);

    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);
    size_t observerCount(const std::string& name) const;

    void postNotificationName(const std::string& name, nlohmann::json object = nullptr, nlohmann::json userInfo = nullptr);
    void postNotification(const NSNotification& note);

    void reset();

private:
    struct Entry {
        const void* key;
        std::weak_ptr<void> life;
        bool weakLife;
        std::string name;
        std::function<void(const NSNotification&)> call;
    };
    void add(const void* key, std::weak_ptr<void> life, const std::string& name, std::function<void(const NSNotification&)> call);
    mutable std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};
