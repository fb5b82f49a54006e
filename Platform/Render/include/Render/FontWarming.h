#pragma once
#include <exception>
#include <functional>
#include <string>
#include <vector>
#include "Render/TextLayout.h"

// Readies `fonts` for the main thread's text before it first uses them, without ever making it wait:
// on a thread of its own, a font map of that thread's own finds and loads each face, takes its
// metrics and shapes and draws `sample` with it at `scale` pixels per point (and does the same for
// every font the main thread has used meanwhile). Once all is done, the main thread's next text
// layout takes that font map over whole, as its own from then on; until then it goes on with the
// one it has. Text measures and draws the same either way. The first call of a process only.
void warmFontsAhead(std::vector<FontSpec> fonts, std::string sample, CGFloat scale);
// For tests, set before warmFontsAhead: told of each of its steps as it is taken, on the thread that
// takes it: "shaping set up", "exit wait registered" (by the registration, from what atexit answered),
// "thread started" (once it is made; "thread not made" instead when making it throws), and at the
// process's exit "exit wait ran".
void setFontWarmingStepObserver(std::function<void(const char* step)> observer);
// For tests, set before warmFontsAhead: making its thread throws `failure`, as it does when the system
// gives no more threads or memory runs out; null makes it again.
void failFontWarmingThread(std::exception_ptr failure);

// True once the main thread lays out its text with the font map warmed by warmFontsAhead.
bool warmedFontsTakenOver();

// Changes when the main thread's text takes another font map over: layouts kept from before hold
// the old map (and its fonts) alive.
unsigned textFontMapGeneration();
