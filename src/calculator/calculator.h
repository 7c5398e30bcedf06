#pragma once
// The four-function calculator of the main worksheet screen: two numbers and
// an operator typed on row 22, the result shown beside them.
#include <string>
#include <string_view>

namespace kavorin {
struct Context;

// Asks for a first number, an operator and a second number on rows 22 and 23,
// shows the result on row 22 and returns without waiting for a key. The
// worksheet is neither read nor changed.
void calculator(Context& ctx);

// The characters of source that occur anywhere in allowed, in the order they
// stand in source; compared by exact byte.
std::string keepChars(std::string_view source, std::string_view allowed);

}  // namespace kavorin
