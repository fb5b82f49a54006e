#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
class CGImage;

// Pictures resampled once per drawn size, so a scrolled list does not filter every picture on
// every frame. Bounded in bytes; the least recently drawn go first. Entries of a picture go when
// the picture goes or is drawn into.
class ImageScaleCache {
public:
    static ImageScaleCache& shared();

    // `image` resampled by (sx, sy) pixels per picture pixel into a pw x ph bitmap, exactly as
    // drawing it with that scale at the origin would. A new reference for the caller to destroy;
    // nullptr when it may not be kept (too large, or the picture is being drawn into). An opaque
    // result has no alpha channel (RGB24), which draws the same pixels without blending. A copy
    // another thread is making is waited for, not made twice: the rest of its work is shorter.
    cairo_surface_t* scaled(const CGImage& image, double sx, double sy, int pw, int ph);
    // Whether that copy is kept now, without drawing it (it does not count as drawn).
    bool contains(const CGImage& image, double sx, double sy, int pw, int ph) const;
    void forget(uint64_t imageSerial);
    void clear();

    void setByteLimit(size_t bytes);
    size_t byteLimit() const;

    struct Stats {
        size_t entries = 0, bytes = 0, hits = 0, misses = 0;
    };
    Stats stats() const;

private:
    ImageScaleCache() = default;
    struct Key {
        uint64_t serial;
        double sx, sy;
        int pw, ph;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        cairo_surface_t* surface;
        size_t bytes;
    };
    void evictTo(size_t bytes);
    void drop(std::list<Entry>::iterator it);

    mutable std::mutex mutex_;
    std::condition_variable made_;
    // The copies being made now, outside the lock.
    std::vector<Key> making_;
    std::list<Entry> lru_;  // most recently drawn first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    // The entries of each picture, so that a picture that goes finds its own without a walk.
    std::unordered_map<uint64_t, std::vector<std::list<Entry>::iterator>> byPicture_;
    size_t bytes_ = 0;
    size_t limit_ = 32u << 20;
    size_t hits_ = 0, misses_ = 0;
};
