/*
 * Objects with identity are owned by shared pointers, made through alloc, so each can hand out
 * shared or weak pointers to itself cast to a derived type.
 */
#pragma once
#include <memory>

// Base of every object with identity (views, controllers, requests, timers).
class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    virtual ~NSObject() = default;

    // Null when the object is not a T; shared_from_this throws std::bad_weak_ptr when no
    // shared_ptr owns the object.
    template <class T>
    std::shared_ptr<T> sharedAs() { return std::dynamic_pointer_cast<T>(shared_from_this()); }
    // Empty when no shared_ptr owns the object or it is not a T.
    template <class T>
    std::weak_ptr<T> weakAs() { return std::dynamic_pointer_cast<T>(weak_from_this().lock()); }
};

template <class T, class... Args>
std::shared_ptr<T> alloc(Args&&... args) { return std::make_shared<T>(std::forward<Args>(args)...); }
