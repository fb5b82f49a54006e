#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Foundation/NSValues.h"

// The add tile's stand-in: the text "+" as the last entry of a group screen's list.
inline constexpr const char* kAddMarker = "+";
bool isAddMarker(const Json& entry);

// A group's products (a JSON array of product records, perhaps followed by the add marker), held
// by the group list and handed to the group's detail as the same list: what the detail removes
// is gone from the list's tile when it is drawn again, without a fetch.
using ProductList = std::shared_ptr<Json>;

// Reads of one product entry; a missing value is the empty text.
std::string productText(const Json& product, const std::string& key);
// The products of a list, the add marker left out.
size_t productCount(const ProductList& list);
// The product ids as the service wrote them, in list order, joined with ",".
std::string productIds(const ProductList& list);

// One product group of GetStoreProductGroupList: id, title, share_url and its product list.
class ProductGroupRecord {
public:
    // The record's `product` array becomes the group's own shared list.
    explicit ProductGroupRecord(const Json& json);

    // The id as the service wrote it, and its integer value.
    std::string groupId() const { return textOrEmpty(valueForKey(json_, "id")); }
    int32_t groupIdValue() const { return intValue(valueForKey(json_, "id")); }
    std::string title() const { return textOrEmpty(valueForKey(json_, "title")); }
    std::string shareUrl() const { return textOrEmpty(valueForKey(json_, "share_url")); }
    const ProductList& product() const { return product_; }
    // The first product (the add marker does not count), or nullptr.
    const Json* firstProduct() const;

private:
    Json json_;
    ProductList product_;
};
