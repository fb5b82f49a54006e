#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIResponder.h"

// How a text input (a field, a text view) takes and gives up the typing; `asks` is its delegate's
// question, asked only when the answer changes something.
template <class Input, class Delegate>
using TypingQuestion = bool (Delegate::*)(const std::shared_ptr<Input>&);

// The keyboard is handed over from the input before rather than hidden and shown again, and editing
// given up again as it began (an action that leads elsewhere) leaves no keyboard behind.
template <class Input, class Delegate>
bool beginTyping(Input& input, const std::weak_ptr<Delegate>& delegate, TypingQuestion<Input, Delegate> asks) {
    if (input.isFirstResponder()) return true;
    if (auto d = delegate.lock(); d && !((*d).*asks)(std::static_pointer_cast<Input>(input.shared_from_this()))) return false;
    const bool was = UIKeyboard::shared().setHandingOver(true);
    const bool ok = input.UIResponder::becomeFirstResponder();
    UIKeyboard::shared().setHandingOver(was);
    if (ok && !UIResponder::currentFirstResponder()) UIKeyboard::shared().hide();
    return ok;
}

template <class Input, class Delegate>
bool endTyping(Input& input, const std::weak_ptr<Delegate>& delegate, TypingQuestion<Input, Delegate> asks) {
    if (!input.isFirstResponder()) return true;
    if (auto d = delegate.lock(); d && !((*d).*asks)(std::static_pointer_cast<Input>(input.shared_from_this()))) return false;
    return input.UIResponder::resignFirstResponder();
}

// Where the last character of UTF-8 `text` begins (0 when it is empty): what Backspace takes.
inline size_t lastCharacterStart(const std::string& text) {
    size_t i = text.size();
    while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
    return i > 0 ? i - 1 : 0;
}
