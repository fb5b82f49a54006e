/*
 * Helpers that read a group's product list while skipping the "+" add marker, and the record that
 * moves the reply's product array out of its JSON into a shared list. After the constructor, json_
 * holds the group's other fields and product_ holds the products.
 */
#include "Store/ProductGroupRecord.h"

bool isAddMarker(const Json& entry) { return entry.is_string() && entry.get<std::string>() == kAddMarker; }

std::string productText(const Json& product, const std::string& key) {
    // An entry that is not an object, such as the add marker, gives the empty text.
    return product.is_object() ? textOrEmpty(valueForKey(product, key)) : std::string();
}

size_t productCount(const ProductList& list) {
    // A null list or one that is not an array counts as 0.
    if (!list || !list->is_array()) return 0;
    size_t n = 0;
    for (const Json& entry : *list)
        if (!isAddMarker(entry)) ++n;
    return n;
}

std::string productIds(const ProductList& list) {
    std::string ids;
    if (!list || !list->is_array()) return ids;
    for (const Json& entry : *list) {
        if (isAddMarker(entry)) continue;
        if (!ids.empty()) ids += ",";
        ids += productText(entry, "id");
    }
    return ids;
}

ProductGroupRecord::ProductGroupRecord(const Json& json) : json_(json.is_object() ? json : Json::object()) {
    const Json* products = valueForKey(json_, "product");
    // A missing or non-array product value becomes an empty array, so product_ is never null and
    // firstProduct can iterate it unchecked.
    product_ = std::make_shared<Json>(products && products->is_array() ? *products : Json::array());
    json_.erase("product");
}

const Json* ProductGroupRecord::firstProduct() const {
    for (const Json& entry : *product_)
        if (!isAddMarker(entry)) return &entry;
    return nullptr;
}
