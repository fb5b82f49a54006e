#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include "Render/RecentlyUsed.h"
#include "Render/TextLayout.h"

// How a text is laid out: everything that changes its lines or where they fall.
struct TextLayoutKey {
    std::string text;
    FontSpec font;
    CGFloat width = 0;   // <= 0: no limit
    int maxLines = 0;    // 0: no limit
    TextAlign align = TextAlign::Left;
    TextBreak mode = TextBreak::WordWrap;
    bool operator==(const TextLayoutKey&) const = default;
};

struct TextLayoutKeyHash {
    size_t operator()(const TextLayoutKey& k) const;
};

// Laid-out texts kept for the next draw or measurement. Shaping a text costs many times more than
// showing it, and every frame draws the same labels again; a kept layout is the very layout a new
// one would be, so what is drawn does not change. The least recently used go past `capacity`;
// long texts (a page, not a label) are laid out anew each time and not kept, so the cache stays
// small. Main thread only, like TextLayout.
class TextLayoutCache {
public:
    static constexpr size_t kLongestKeptText = 1024;  // bytes

    explicit TextLayoutCache(size_t capacity);
    static TextLayoutCache& shared();

    // The layout for `key`: the kept one, else a new one, kept from now on unless its text is long.
    std::shared_ptr<const TextLayout> layout(const TextLayoutKey& key);

    size_t size() const { return kept_.size(); }
    size_t capacity() const { return kept_.capacity(); }
    void clear() { kept_.clear(); }

    // Layouts kept from before the text took another font map over keep that map alive, whole.
    // They go on being used until renewed: laid out anew with the present map, which frees the
    // old one with the last of them. That takes a while, so their owner does it between frames.
    bool holdsLayoutsOfReplacedFontMap();
    void renewLayoutsOfReplacedFontMap();

private:
    RecentlyUsed<TextLayoutKey, std::shared_ptr<const TextLayout>, TextLayoutKeyHash> kept_;
    unsigned fontMapGeneration_ = 0;
};
