/*
 * A table position as an immutable pair of section and row, compared by value for equality and
 * ordered section first.
 */
#pragma once
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include "Foundation/NSObject.h"

// A row of a table: section and row. Compared by value, as the platform's isEqual does.
class NSIndexPath : public NSObject {
public:
    NSIndexPath(int64_t section, int64_t row) : section_(section), row_(row) {}
    // The factory takes row before section, the reverse of the constructor's order.
    static std::shared_ptr<NSIndexPath> indexPathForRow(int64_t row, int64_t section) {
        return std::make_shared<NSIndexPath>(section, row);
    }
    int64_t section() const { return section_; }
    int64_t row() const { return row_; }
    // item is another name for row.
    int64_t item() const { return row_; }

    bool isEqual(const NSIndexPath& other) const { return *this == other; }
    bool operator==(const NSIndexPath& other) const { return section_ == other.section_ && row_ == other.row_; }
    // Sections are compared first and rows only to break a tie, so (section 0, row 9) sorts before
    // (section 1, row 0).
    std::strong_ordering operator<=>(const NSIndexPath& other) const {
        if (auto c = section_ <=> other.section_; c != 0) return c;
        return row_ <=> other.row_;
    }
    std::string description() const;

private:
    int64_t section_;
    int64_t row_;
};
using NSIndexPathRef = std::shared_ptr<NSIndexPath>;

// Value comparison of two possibly-nil index paths.
inline bool NSIndexPathEqual(const NSIndexPathRef& a, const NSIndexPathRef& b) {
    // When either path is nil, the pointers are compared: two nils are equal, and nil never equals
    // a real path.
    if (!a || !b) return a == b;
    return *a == *b;
}
