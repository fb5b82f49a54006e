/*
 * Caches text layouts keyed by text, font, width, line limit, alignment and break mode, so that
 * repeated labels share one built layout. layout() returns a kept layout or builds a new one, and
 * keeps it when the text is short enough. After the font map is replaced,
 * holdsLayoutsOfReplacedFontMap reports it, and renewLayoutsOfReplacedFontMap rebuilds every kept
 * layout made against an older map.
 */
#include "Render/TextLayoutCache.h"

#include "Render/FontWarming.h"

#include <functional>
#include <utility>

namespace {

// Enough for every label of a few screens of a list and the bars around it, a few MB at most.
constexpr size_t kSharedCapacity = 512;

}  // namespace

// Every key field feeds the hash through hashMix, so keys that differ only in width or break mode
// land in separate entries.
size_t TextLayoutKeyHash::operator()(const TextLayoutKey& k) const {
    size_t h = std::hash<std::string>{}(k.text);
    hashMix(h, std::hash<std::string>{}(k.font.family));
    hashMix(h, std::hash<double>{}(k.font.size));
    hashMix(h, k.font.bold);
    hashMix(h, std::hash<double>{}(k.width));
    hashMix(h, static_cast<size_t>(k.maxLines));
    hashMix(h, static_cast<size_t>(k.align));
    hashMix(h, static_cast<size_t>(k.mode));
    return h;
}

TextLayoutCache::TextLayoutCache(size_t capacity) : kept_(capacity) {}

TextLayoutCache& TextLayoutCache::shared() {
    // A function-local static is built on the first call and lives for the whole program; the
    // language runs its initialisation once, even if first calls race.
    static TextLayoutCache cache(kSharedCapacity);
    return cache;
}

namespace {

std::shared_ptr<TextLayout> makeLayout(const TextLayoutKey& key) {
    auto made = std::make_shared<TextLayout>(key.text, key.font);
    made->setWidth(key.width);
    made->setMaxLines(key.maxLines);
    made->setAlignment(key.align);
    made->setBreakMode(key.mode);
    return made;
}

}  // namespace

bool TextLayoutCache::holdsLayoutsOfReplacedFontMap() { return textFontMapGeneration() != fontMapGeneration_; }

void TextLayoutCache::renewLayoutsOfReplacedFontMap() {
    const unsigned generation = textFontMapGeneration();
    // If the generation is unchanged, nothing was replaced and nothing is walked; the stored
    // generation is updated only after the walk has replaced each stale layout.
    if (generation == fontMapGeneration_) return;
    kept_.forEach([](const TextLayoutKey& key, std::shared_ptr<const TextLayout>& layout) {
        // Layouts already built against the current font map are left as they are.
        if (layout->usesCurrentFontMap()) return;
        auto renewed = makeLayout(key);
        // Shaped now, between frames, rather than by the next frame that shows it.
        (void)renewed->size();
        // Only the kept pointer is swapped, so a caller still holding the old layout keeps its own
        // copy alive.
        layout = std::move(renewed);
    });
    fontMapGeneration_ = generation;
}

std::shared_ptr<const TextLayout> TextLayoutCache::layout(const TextLayoutKey& key) {
    if (auto kept = kept_.find(key)) return *kept;
    auto made = makeLayout(key);
    // Text longer than kLongestKeptText is returned without being kept, so each call for it builds
    // a fresh layout.
    if (key.text.size() <= kLongestKeptText) kept_.keep(key, made);
    return made;
}
