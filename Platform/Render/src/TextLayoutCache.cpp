#include "Render/TextLayoutCache.h"

#include <functional>

namespace {

void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Enough for every label of a few screens of a list and the bars around it, a few MB at most.
constexpr size_t kSharedCapacity = 512;

}  // namespace

size_t TextLayoutKeyHash::operator()(const TextLayoutKey& k) const {
    size_t h = std::hash<std::string>{}(k.text);
    mix(h, std::hash<std::string>{}(k.font.family));
    mix(h, std::hash<double>{}(k.font.size));
    mix(h, k.font.bold);
    mix(h, std::hash<double>{}(k.width));
    mix(h, static_cast<size_t>(k.maxLines));
    mix(h, static_cast<size_t>(k.align));
    mix(h, static_cast<size_t>(k.mode));
    return h;
}

TextLayoutCache::TextLayoutCache(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

TextLayoutCache& TextLayoutCache::shared() {
    static TextLayoutCache cache(kSharedCapacity);
    return cache;
}

std::shared_ptr<const TextLayout> TextLayoutCache::layout(const TextLayoutKey& key) {
    if (auto it = index_.find(key); it != index_.end()) {
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }
    auto made = std::make_shared<TextLayout>(key.text, key.font);
    made->setWidth(key.width);
    made->setMaxLines(key.maxLines);
    made->setAlignment(key.align);
    made->setBreakMode(key.mode);
    if (key.text.size() > kLongestKeptText) return made;
    if (order_.size() >= capacity_) {
        index_.erase(order_.back().first);
        order_.pop_back();
    }
    order_.emplace_front(key, made);
    index_.emplace(key, order_.begin());
    return made;
}

void TextLayoutCache::clear() {
    index_.clear();
    order_.clear();
}
