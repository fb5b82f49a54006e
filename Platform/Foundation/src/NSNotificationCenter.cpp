/*
 * Keeps a list of observer entries, each with a key, a notification name and a callback, guarded
 * by a recursive mutex. `add` ties an entry to a `weak_ptr`, and once that expires the entry is
 * ignored in counts and removed by the next post. `addObserverBlock` entries stay until removed by
 * key or `reset`. A post first copies the matching entries, then calls each one outside the lock
 * after checking that it is still registered. Because of that, callbacks may add or remove
 * observers, or post, while a post is running.
 */
#include "Foundation/NSNotificationCenter.h"

#include <algorithm>

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    // The center is allocated once and never deleted, so its destructor never runs at process
    // exit.
    static NSNotificationCenter* center = new NSNotificationCenter();
    return *center;
}

void NSNotificationCenter::add(const void* key, std::weak_ptr<void> life, const std::string& name,
                               std::function<void(const NSNotification&)> call) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.push_back(std::make_shared<Entry>(Entry{key, std::move(life), true, name, std::move(call)}));
}

void NSNotificationCenter::addObserverBlock(const void* key, const std::string& name,
                                            std::function<void(const NSNotification&)> block) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.push_back(std::make_shared<Entry>(Entry{key, {}, false, name, std::move(block)}));
}

void NSNotificationCenter::removeObserver(const void* observer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Removes every entry with this key, whatever its name.
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) { return e->key == observer; });
}

void NSNotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) { return e->key == observer && e->name == name; });
}

size_t NSNotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
        // Expired entries are not counted, though they stay in the list until the next post
        // removes them.
        return e->name == name && (!e->weakLife || !e->life.expired());
    });
}

void NSNotificationCenter::postNotificationName(const std::string& name, nlohmann::json object, nlohmann::json userInfo) {
    postNotification(NSNotification{name, std::move(object), nullptr, std::move(userInfo)});
}

void NSNotificationCenter::postNotification(const NSNotification& note) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Observers that have gone are dropped here, so a reused address never receives another's notes.
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return e->weakLife && e->life.expired(); });
        // The copy fixes the recipients: an observer added by a callback during this post is not
        // called by it.
        for (auto& e : entries_)
            if (e->name == note.name) targets.push_back(e);
    }
    for (auto& e : targets) {
        bool stillThere;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            // Entries are compared by pointer, so one removed by an earlier callback is skipped,
            // and re-adding the same key creates a new entry that this post does not call.
            stillThere = std::find(entries_.begin(), entries_.end(), e) != entries_.end();
        }
        if (stillThere) e->call(note);
    }
}

void NSNotificationCenter::reset() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.clear();
}
